"""The NSIS example of the setup authors' guide (docs/examples/LibrantoContent.nsi), compiled with
makensis and run silently under Wine against the development server: it installs Libranto and
the archives, runs Libranto quietly with a run log of its own, explains Libranto's exit status
and result code in its log, and ends with 0 only when the result code is 0 or 24.

This Wine runs 64-bit programs only (Debian's wine64, no wine32), so the setup run here is the
64-bit one (-DAMD64); the example's default, a 32-bit setup, is compiled but cannot run here.
The setup's wizard (an attended run) is not driven: every run is silent (/S)."""

import filecmp
import os
import shutil
import subprocess
import sys

from e2e_support import ARCHIVES, LIBRARY_NAMES, FAILURE, SUCCESS, LibrantoScenario
from libranto_harness import HarnessError, main

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import pe_compare  # noqa: E402


class NsisExample(LibrantoScenario):

    scenario_timeout = 300

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.nsis_script = os.path.join(cls.env.source_dir, "docs", "examples", "LibrantoContent.nsi")
        cls.setup = os.path.join(cls.work, "LibrantoContent-setup64.exe")
        result = cls.makensis(cls.setup, "-DAMD64")
        if result.returncode != 0:
            raise HarnessError(f"makensis failed:\n{result.stdout}{result.stderr}")
        cls.install_folder = os.path.join(cls.drive_c, "Program Files", "Velmora", "Content Libraries")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.install_folder, ignore_errors=True)
        super().tearDownClass()

    @classmethod
    def makensis(cls, output, *defines):
        # -WX: a warning is an error, so the example stays clean.
        return subprocess.run(["makensis", "-WX", "-V2", "-DLIBRANTO_BIN=" + cls.env.bin_dir, "-DOUTFILE=" + output,
                               *defines, cls.nsis_script], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=300)

    def setUp(self):
        super().setUp()
        shutil.rmtree(self.install_folder, ignore_errors=True)
        self.setup_log = os.path.join(self.work, f"setup-{self._testMethodName}.log")
        self.libranto_log = os.path.join(self.temp_folder(), "Libranto-setup.log")
        for path in (self.setup_log, self.libranto_log):
            if os.path.exists(path):
                os.unlink(path)

    def run_setup(self):
        """The setup run silently; its full exit status."""
        pid = self.start_program(self.setup, ["/S", "/LOG=" + self.env.windows_path(self.setup_log)])
        return self.finish(pid, timeout=240)

    def read(self, path):
        self.assertTrue(os.path.exists(path), f"{path} was not written")
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.check_no_secret_in_logs(text)
        return text

    def test_every_import_succeeds_and_the_setup_ends_with_0(self):
        self.assertEqual(self.run_setup(), SUCCESS)
        for name in ["Libranto.exe", *ARCHIVES]:
            installed = os.path.join(self.install_folder, name)
            self.assertTrue(os.path.exists(installed), f"{name} was not installed")
            self.assertTrue(filecmp.cmp(installed, self.env.bin(name), shallow=False), f"{name} differs")
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(sorted(self.store_libraries()), sorted(LIBRARY_NAMES))
        shows = [call["show"] for call in self.journal()]
        self.assertEqual(shows, [0] * len(shows), "Libranto ran quiet: every console hidden")

        log = self.read(self.setup_log).splitlines()
        running = next(line for line in log if line.startswith("Running "))
        self.assertIn('Content Libraries\\Libranto.exe" QUIET=1 "LOGFILE=', running)
        self.assertIn("Libranto exit status 0: success", log)
        self.assertIn("Libranto result code 0: every library imported or already present", log)
        self.assertEqual(log[-1], "The content libraries are loaded.")
        self.assertNotIn("Setup aborted", "\n".join(log))
        libranto_log = self.read(self.libranto_log)
        self.assertIn("[QUIET=1]", libranto_log)
        self.assertIn("exit status 0", libranto_log)

    def test_a_failed_import_aborts_the_setup_with_librantos_exit_status(self):
        cases = [# Stored as 4294967294: read back signed.
                 ("importlibrary#1=-2", -2, "the migrations gave up, an import answered -2, or the run was cancelled"),
                 ("importlibrary#3=15", 15, "an import failed with the server console's answer 15")]
        for answer, code, meaning in cases:
            with self.subTest(answer=answer):
                self.reset(answers=[answer])
                for path in (self.setup_log, self.libranto_log):
                    if os.path.exists(path):
                        os.unlink(path)
                self.assertEqual(self.run_setup(), FAILURE, "Libranto's 1603 is the setup's exit status")
                self.assertEqual(self.return_code(), code)
                log = self.read(self.setup_log).splitlines()
                self.assertIn("Libranto exit status 1603: failure", log)
                self.assertIn(f"Libranto result code {code}: {meaning}", log)
                self.assertIn("Setup aborted with exit status 1603: the content libraries are not all loaded.", log)
                self.assertNotIn("The content libraries are loaded.", log)
                self.assertIn(f"answered {code}", self.read(self.libranto_log))

    def test_result_code_24_counts_as_success(self):
        self.reset(answers=["importlibrary#13=24"])
        self.assertEqual(self.run_setup(), SUCCESS)
        self.assertEqual(self.return_code(), 24)
        log = self.read(self.setup_log).splitlines()
        self.assertIn("Libranto result code 24: the last import answered 24 (success)", log)
        self.assertEqual(log[-1], "The content libraries are loaded.")

    def test_the_default_32_bit_setup_compiles(self):
        output = os.path.join(self.work, "LibrantoContent-setup32.exe")
        result = self.makensis(output)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(output, "rb") as f:
            self.assertEqual(pe_compare.PeFile(f.read()).magic, 0x10B, "not a 32-bit program")


if __name__ == "__main__":
    main()
