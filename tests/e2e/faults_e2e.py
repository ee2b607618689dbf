"""Faults under Wine: a console that crashes, ends with the extreme 32-bit codes, is missing or is
no program, and server registry values of the wrong type or an odd size. Each run must end by
itself, show the messages the rules give, store the result code they give, and say in its run
log what happened."""

import datetime
import os
import re
import time

from e2e_support import (COMMON_KEY, FAILURE, PRODUCT_CAPTION, PRODUCT_KEY, SUCCESS, LibrantoScenario)
from libranto_harness import main

CONSOLE_PATH = "C:\\Program Files\\Velmora\\Data Management Server\\ORVIS Console\\Lattice.ORVISConsole.exe"
INSTALL_LOCATION = "C:\\Program Files\\Velmora\\Data Management Server\\"
CRASH = -1073741819  # 0xC0000005, access violation
START_FAILED = -3
TIME_LIMIT = 60  # seconds a faulty run may take, boxes answered at once

B2B_ERROR = "B2BMigration:Error code %d"
KAM_ERROR = "MigrateKnowledgeArkiveMaster:Error code %d"
UNKNOWN_IMPORT_ERROR = "Importing library failed due to the unknown error."
ALL_CALLS = ["b2bmigrate", "migratearkivemaster", "doeslibraryexist", "importlibrary"]


class FaultScenario(LibrantoScenario):

    def run_with_boxes(self, args, boxes, status, caption="Error", progress_with=()):
        """Starts Libranto, answers the expected message boxes in order (text, warning icon)
        and returns once it has ended by itself within the time limit. progress_with: texts of
        boxes that must come up while the progress dialog is on the screen."""
        began = time.monotonic()
        pid = self.start_libranto(*args)
        for expected in boxes:
            box = self.ui.message_box(caption, timeout=TIME_LIMIT)
            self.assertEqual(box["text"], expected)
            self.assertTrue(box["has_icon_control"], f"the warning icon on {expected!r}")
            if expected in progress_with:
                self.assertIsNotNone(self.ui.find_window(PRODUCT_CAPTION, cls="#32770"),
                                     "the progress dialog is still up under the import's warning")
            self.ui.click(box["hwnd"], id=1)
            self.ui.wait_gone(box["hwnd"], timeout=30)
        self.assertEqual(self.finish(pid, timeout=TIME_LIMIT), status)
        self.assertLess(time.monotonic() - began, TIME_LIMIT)
        self.assertEqual([w for w in self.ui.windows(visible=True) if w["pid"] == pid], [], "no window left")

    def assert_result(self, code):
        """The result code, read back signed and as the stored 32-bit pattern."""
        self.assertEqual(self.return_code(), code)
        self.assertEqual(self.env.reg_query("HKCU\\Software\\Velmora\\ZBLibrary\\Setup", "ReturnCode"),
                         ("REG_DWORD", code & 0xFFFFFFFF))

    def assert_logged(self, *lines):
        log = self.run_log()
        for line in lines:
            self.assertIn(line, log)

    def assert_run_end(self, code, status):
        log = self.run_log()
        self.assertIn(f"Result code {code} stored in HKCU\\Software\\Velmora\\ZBLibrary\\Setup\\ReturnCode", log)
        word = "success" if status == 0 else "failure"
        self.assertRegex(log, re.escape(f"Run ends: {word}, result code {code}, exit status {status}: ") + r"\S")


class ConsoleFaults(FaultScenario):

    scenario_timeout = 300

    def test_a_console_that_crashes(self):
        cases = [
            # (operation that crashes, boxes, result, exit status, operations)
            ("b2bmigrate", [B2B_ERROR % CRASH], 0, SUCCESS, ALL_CALLS),
            ("migratearkivemaster", [KAM_ERROR % CRASH], -2, FAILURE, ALL_CALLS[:2]),
            # A failed existence check counts as a library not yet there: it is imported.
            ("doeslibraryexist", [], 0, SUCCESS, ALL_CALLS),
            ("importlibrary", [UNKNOWN_IMPORT_ERROR], CRASH, FAILURE, ALL_CALLS),
        ]
        for operation, boxes, result, status, operations in cases:
            with self.subTest(crash=operation):
                self.reset([f"{operation}=crash", "*=0"])
                self.run_with_boxes(["INSTALLSTANDARD=ANSI"], boxes, status, progress_with=[UNKNOWN_IMPORT_ERROR])
                self.assert_result(result)
                journal = self.journal()
                self.assertEqual([e["operation"] for e in journal], operations)
                crashed = [e for e in journal if e["crash"]]
                self.assertEqual([(e["operation"], e["answer"]) for e in crashed], [(operation, CRASH)])
                self.assert_logged(f"Console answered {CRASH} after ")
                for text in boxes:
                    self.assert_logged("Message box [Error] style 0x30: " + text)
                self.assert_run_end(result, status)

    def test_extreme_exit_codes(self):
        for code in (2147483647, -2147483648, -1, 259):
            with self.subTest(code=code, where="first migration and import"):
                # An unlisted answer of the first migration is reported and the run goes on;
                # the import's answer becomes the result, whatever its size.
                self.reset([f"b2bmigrate={code}", f"importlibrary={code}", "*=0"])
                self.run_with_boxes(["INSTALLSTANDARD=ANSI"], [B2B_ERROR % code, UNKNOWN_IMPORT_ERROR], FAILURE,
                                    progress_with=[UNKNOWN_IMPORT_ERROR])
                self.assert_result(code)
                self.assertEqual(self.operations(), ALL_CALLS)
                self.assert_logged(f"Console answered {code} after ", f"Import of QX2020_Kintra ANSI answered {code}")
                self.assert_run_end(code, FAILURE)
            with self.subTest(code=code, where="second migration"):
                self.reset([f"migratearkivemaster={code}", "*=0"])
                self.run_with_boxes(["INSTALLSTANDARD=ANSI"], [KAM_ERROR % code], FAILURE)
                self.assert_result(-2)
                self.assertEqual(self.operations(), ALL_CALLS[:2])
                self.assert_run_end(-2, FAILURE)

    # ---- the console program itself ------------------------------------------------------------

    def replace_console(self, content):
        """Moves the console away (and puts content in its place when not None) until the test ends."""
        console = os.path.join(self.console_folder, "Lattice.ORVISConsole.exe")
        away = console + ".away"
        self.assertTrue(os.path.isfile(console))
        size = os.path.getsize(console)
        os.rename(console, away)

        def restore():
            if os.path.exists(console):
                os.unlink(console)
            os.rename(away, console)
            self.assertEqual(os.path.getsize(console), size)
        self.addCleanup(restore)
        if content is not None:
            with open(console, "w", encoding="ascii") as f:
                f.write(content)

    def assert_start_failures(self, error_pattern):
        """Both migrations: three starts half a second apart, then -3 with the program and the
        system error in the run log."""
        log = self.run_log()
        failures = re.findall(r"Console could not be started: (.*)", log)
        self.assertEqual(len(failures), 2, log)
        for failure in failures:
            self.assertRegex(failure, "^" + re.escape(f'"{CONSOLE_PATH}": ') + error_pattern)
        # From the run log's own clock: each call's line, then its failure after both pauses of
        # half a second. The number of attempts and the length of each pause are the policy's
        # own table's to prove (natively, and against the real clock in the adapter tests);
        # here no upper bound but the one that shows the retries end, since a loaded machine
        # may stretch any pause.
        times = []
        for line in log.splitlines():
            stamp, _, text = line[:23], line[23:24], line[24:]
            if text.startswith("Console call: ") or text.startswith("Console could not be started: "):
                times.append((text.split(":")[0], datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S.%f")))
        self.assertEqual([kind for kind, _ in times], ["Console call", "Console could not be started"] * 2, log)
        for (_, called), (_, failed) in zip(times[0::2], times[1::2]):
            waited = (failed - called).total_seconds() * 1000
            self.assertGreaterEqual(waited, 2 * 500 - 10, "two pauses of half a second")
            self.assertLess(waited, 30000, "the retries end")

    def start_failure_run(self):
        self.reset(["*=0"])
        self.run_with_boxes(["INSTALLSTANDARD=ANSI"], [B2B_ERROR % START_FAILED, KAM_ERROR % START_FAILED], FAILURE)
        self.assert_result(-2)
        self.assertEqual(self.journal(), [], "no console ran")
        self.assert_run_end(-2, FAILURE)

    def test_a_missing_console(self):
        self.replace_console(None)
        self.start_failure_run()
        self.assert_start_failures(r"not found \(2\)$")  # ERROR_FILE_NOT_FOUND, in the same words everywhere

    def test_a_console_that_is_not_a_program(self):
        self.replace_console("This is a text file, not a program.\r\n")
        self.start_failure_run()
        self.assert_start_failures(r"CreateProcessW failed: not a valid program \(193\)$")  # ERROR_BAD_EXE_FORMAT


class RegistryFaults(FaultScenario):

    scenario_timeout = 240

    def setUp(self):
        super().setUp()
        self.addCleanup(self.restore_server_keys)

    def restore_server_keys(self):
        self.env.reg_add(PRODUCT_KEY, "CurVersion", "12.0")
        self.env.reg_add(COMMON_KEY, "InstallLocation", INSTALL_LOCATION)
        self.env.reg_add(COMMON_KEY, "Language", "enu")
        self.assertEqual(self.env.reg_query(PRODUCT_KEY, "CurVersion"), ("REG_SZ", "12.0"))
        self.assertEqual(self.env.reg_query(COMMON_KEY, "InstallLocation"), ("REG_SZ", INSTALL_LOCATION))
        self.assertEqual(self.env.reg_query(COMMON_KEY, "Language"), ("REG_SZ", "enu"))

    def test_install_location_of_another_type_counts_as_missing(self):
        utf16 = INSTALL_LOCATION.encode("utf-16-le")
        cases = [
            ("REG_DWORD", 1),
            ("REG_EXPAND_SZ", INSTALL_LOCATION),  # the right folder, but not a plain string
            ("REG_BINARY", (utf16 + b"\x00\x00" + b"A").hex()),  # the folder's bytes and one more: odd
        ]
        for kind, data in cases:
            with self.subTest(kind=kind):
                self.reset(["*=0"])
                self.env.reg_add(COMMON_KEY, "InstallLocation", data, type=kind)
                self.assertEqual(self.env.reg_query(COMMON_KEY, "InstallLocation")[0], kind)
                # Without a folder the console would be "\ORVIS Console\..." on the current
                # drive, where any account may put one: it counts as a missing Common key.
                text = "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
                self.run_with_boxes(["INSTALLSTANDARD=ANSI"], [text], FAILURE, caption="Libranto")
                self.assert_result(-1)
                self.assertEqual(self.journal(), [])
                self.assert_logged("Server console not located: " + text + " (InstallLocation absent or empty)")
                self.assertNotIn("Console call:", self.run_log())
                self.assert_run_end(-1, FAILURE)
                self.restore_server_keys()

    def test_install_location_of_odd_size_is_read_up_to_the_last_whole_character(self):
        # A plain string without its closing NUL and with one stray byte after it.
        data = ",".join(f"{b:02x}" for b in INSTALL_LOCATION.encode("utf-16-le") + b"A")
        self.assertEqual(len(INSTALL_LOCATION.encode("utf-16-le") + b"A") % 2, 1)
        path = os.path.join(self.work, "odd-install-location.reg")
        with open(path, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\PLM\\12.0\\Common]\r\n"
                    f'"InstallLocation"=hex(1):{data}\r\n')
        result = self.env.run("reg", ["import", self.env.windows_path(path), "/reg:64"])
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(self.env.reg_query(COMMON_KEY, "InstallLocation")[0], "REG_SZ")
        self.reset()
        self.run_with_boxes(["INSTALLSTANDARD=ANSI"], [], SUCCESS)
        self.assert_result(0)
        self.assert_logged(f'Server console: "{CONSOLE_PATH}"')
        self.assertEqual(self.operations(), ["b2bmigrate", "b2bmigrate"] + ALL_CALLS[1:])
        self.assertEqual(self.store_libraries(), ["QX2020_Kintra ANSI"])

    def test_cur_version_of_another_type(self):
        self.reset(["*=0"])
        self.env.reg_add(PRODUCT_KEY, "CurVersion", 12, type="REG_DWORD")
        # No version: the Common key below it is looked for under an empty segment, and is not there.
        text = "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
        self.run_with_boxes(["INSTALLSTANDARD=ANSI"], [text], FAILURE, caption="Libranto")
        self.assert_result(-1)
        self.assertEqual(self.journal(), [], "no console started")
        self.assert_logged("Server console not located: " + text, "Message box [Libranto] style 0x30: " + text)
        self.assert_run_end(-1, FAILURE)


if __name__ == "__main__":
    main()
