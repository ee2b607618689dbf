"""A msi.dll planted beside Libranto.exe is never loaded: Windows Installer comes from the system
folder alone. Wine is told to search for msi.dll as Windows does (msi=n,b: a native file first)
in the environment of a UI driver of this scenario's own, which every program it starts
inherits."""

import os
import shutil

from e2e_support import FAILURE, PRODUCT_CAPTION, LibrantoScenario
from libranto_harness import UiDriver, WineEnv, main

NO_SERVER_TEXT = ("Catalix Libraries for Kintra 2020 installation requires you to already have Velmora Data "
                  "Management Server installed.\n\nPlease first install Velmora Data Management Server.")
FIRST_SERVER_PRODUCT = "{382C1236-75BC-45A9-B3ED-9116CE8DC5A4}"


class NativeMsiFirstEnv(WineEnv):
    def environ(self):
        env = super().environ()
        env["WINEDLLOVERRIDES"] = env["WINEDLLOVERRIDES"] + ";msi=n,b"
        return env


class PlantedWindowsInstaller(LibrantoScenario):
    """No server product in the prefix; stand-ins say every product is installed."""

    install_server = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.env
        cls.ui = UiDriver(NativeMsiFirstEnv(env.prefix, env.display, env.build_dir, env.bin_dir, env.source_dir,
                                            env.artifacts_dir))
        cls.standin = os.path.join(env.build_dir, "tests", "e2e", "standin", "msi.dll")
        cls.standin_without_query = os.path.join(env.build_dir, "tests", "e2e", "standin-noquery", "msi.dll")
        cls.system_msi = os.path.join(cls.drive_c, "windows", "system32", "msi.dll")

    def setUp(self):
        super().setUp()
        # Libranto.exe alone in a folder of its own, as a setup's extracted files lie.
        self.program_folder = os.path.join(self.work, "program-" + self._testMethodName)
        shutil.rmtree(self.program_folder, ignore_errors=True)
        os.makedirs(self.program_folder)
        self.libranto = os.path.join(self.program_folder, "Libranto.exe")
        shutil.copy2(self.env.bin("Libranto.exe"), self.libranto)

    def replace_system_msi(self, dll):
        """Puts dll in place of the system folder's msi.dll until the test ends."""
        saved = os.path.join(self.work, "system32-msi.dll")
        shutil.copy2(self.system_msi, saved)
        self.addCleanup(self.restore_system_msi, saved)
        shutil.copy2(dll, self.system_msi)

    def restore_system_msi(self, saved):
        shutil.copy2(saved, self.system_msi)
        os.unlink(saved)
        calls = self.system_msi + ".calls"
        if os.path.exists(calls):
            os.unlink(calls)

    @staticmethod
    def calls(dll):
        path = dll + ".calls"
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f if line.strip()]

    def test_a_msi_dll_beside_the_program_is_not_loaded(self):
        planted = os.path.join(self.program_folder, "msi.dll")
        shutil.copy2(self.standin, planted)
        pid = self.start_libranto()
        text, _ = self.answer_box(PRODUCT_CAPTION)
        self.assertEqual(text, NO_SERVER_TEXT)
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), 2)
        self.assertEqual(self.calls(planted), [], "the planted msi.dll was loaded")
        log = self.run_log()
        self.assertIn("No server product is installed.", log)
        self.assertNotIn("Windows Installer could not be loaded", log)
        self.assertNotIn("SetDefaultDllDirectories", log, "the library search was limited")

    def test_the_system_folders_windows_installer_is_the_one_asked(self):
        # The same stand-in in the system folder is loaded and believed: the check passes and
        # the run goes on to look for the server's keys, which are not there.
        self.replace_system_msi(self.standin)
        pid = self.start_libranto()
        text, _ = self.answer_box("Libranto")
        self.assertEqual(text, "Unable to open registry REGKEY_ORVIS_PLM")
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), -1)
        self.assertEqual(self.calls(self.system_msi),
                         ["loaded-by " + self.env.windows_path(self.libranto),
                          "MsiQueryProductStateW " + FIRST_SERVER_PRODUCT])
        self.assertIn("A server product is installed.", self.run_log())

    def test_a_windows_installer_without_the_query_counts_no_product_installed(self):
        self.replace_system_msi(self.standin_without_query)
        pid = self.start_libranto()
        text, _ = self.answer_box(PRODUCT_CAPTION)
        self.assertEqual(text, NO_SERVER_TEXT)
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), 2)
        self.assertEqual(self.calls(self.system_msi), ["loaded-by " + self.env.windows_path(self.libranto)])
        log = self.run_log()
        self.assertIn("Windows Installer could not be loaded from the system folder: procedure not found (127)\n",
                      log)
        self.assertIn("No server product is installed.", log)


if __name__ == "__main__":
    main()
