"""CHECK=1 against the development server: only existence questions, nothing changed, and what
was found in LastCheck and the exit status; a check beside a real run asks nothing."""

import os
import stat

from e2e_support import CATALOG, LIBRARY_NAMES, RECORD_KEY, RETURN_KEY, SUCCESS, LibrantoScenario
from libranto_harness import main

CHECK_KEY = "HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastCheck"
READY = 1
BLOCKED = 1603
BUSY = 1618
CONSOLE_NAME = "Lattice.ORVISConsole.exe"


class CheckRun(LibrantoScenario):

    scenario_timeout = 300

    def check_record(self):
        """LastCheck: value name -> data."""
        values = {}
        for name in ("Verdict", "Reason", "ExitStatus", "Checked", "LogFile", "DatabaseSignOn"):
            value = self.env.reg_query(CHECK_KEY, name)
            if value is not None:
                values[name] = value[1]
        return values

    def checked_libraries(self):
        return self.libraries(CHECK_KEY)

    @staticmethod
    def asked(entries):
        """The library identifiers the console was asked about (the development server refuses
        the default sign-on, so the first question comes twice: then with -WA)."""
        return {argument[2:] for entry in entries for argument in entry["argv"] if argument.startswith("-G")}

    def fresh(self, **script):
        self.reset(**script)
        self.env.reg_delete(CHECK_KEY)

    def test_a_server_without_libraries_is_ready_and_nothing_changes(self):
        self.fresh()
        self.assertEqual(self.run_libranto("CHECK=1"), READY)
        self.assertEqual(set(self.operations()), {"doeslibraryexist"})
        self.assertEqual(self.asked(self.journal()), {library.identifier for library in CATALOG})
        self.assertEqual(self.store_libraries(), [])
        self.assertIsNone(self.return_code())
        self.assertFalse(self.env.reg_key_exists(RECORD_KEY))
        self.assertFalse(self.env.reg_key_exists(RETURN_KEY))
        self.assertIsNone(self.machine_lock())
        record = self.check_record()
        self.assertEqual(record["Verdict"], "ready")
        self.assertEqual(record["ExitStatus"], READY)
        self.assertEqual(record["DatabaseSignOn"], "database sign-on not checked")
        self.assertEqual(self.checked_libraries(), {library.code: "not installed" for library in CATALOG})
        log = self.run_log()
        self.assertIn("Check run: ", "\n".join(log.splitlines()[:3]))
        self.assertIn("Check ends: ready, exit status 1: 13 of 13 libraries asked are not installed", log)

        # After a real run that imported them, the same check has nothing to do.
        self.assertEqual(self.run_libranto("QUIET=1"), SUCCESS)
        self.assertEqual(sorted(self.store_libraries()), sorted(LIBRARY_NAMES))
        calls = len(self.journal())
        self.assertEqual(self.run_libranto("CHECK=1", "INSTALLSTANDARD=ANSI;DIN"), SUCCESS)
        self.assertEqual({entry["operation"] for entry in self.journal()[calls:]}, {"doeslibraryexist"})
        self.assertEqual(self.asked(self.journal()[calls:]), {CATALOG[0].identifier, CATALOG[1].identifier})
        self.assertEqual(self.check_record()["Verdict"], "nothing to do")
        self.assertEqual(self.checked_libraries(), {"ANSI": "installed", "DIN": "installed"})
        self.assertEqual(self.return_code(), 0, "the real run's result stays")
        self.assertEqual(self.record()["Outcome"], "success")

    def test_a_console_that_everyone_may_change_blocks_and_starts_nothing(self):
        self.fresh()
        console = os.path.join(self.console_folder, CONSOLE_NAME)
        mode = stat.S_IMODE(os.stat(console).st_mode)
        self.addCleanup(os.chmod, console, mode)
        os.chmod(console, mode | stat.S_IWOTH)
        self.assertEqual(self.run_libranto("CHECK=1", "INSTALLSTANDARD=ANSI"), BLOCKED)
        self.assertEqual(self.journal(), [], "no console started")
        record = self.check_record()
        self.assertEqual((record["Verdict"], record["Reason"]), ("blocked", "untrusted console"))
        self.assertIsNone(self.return_code())
        self.assertFalse(self.env.reg_key_exists(RECORD_KEY))
        self.assertNotRegex(self.run_log(), r"Message box \[.*\] closed", "no box shown")

    def test_a_check_beside_a_working_run_asks_nothing_and_changes_nothing_of_it(self):
        self.fresh(gate_ops="importlibrary")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI", "QUIET=1")
        self.wait_at_gate()
        lock = self.machine_lock()
        calls = len(self.journal())

        self.assertEqual(self.run_libranto("CHECK=1", "INSTALLSTANDARD=ANSI"), BUSY)
        self.assertEqual(len(self.journal()), calls, "the check asked nothing")
        record = self.check_record()
        self.assertEqual((record["Verdict"], record["Reason"]), ("blocked", "machine busy"))
        self.assertEqual(self.machine_lock(), lock, "the working run's lock is as it was")
        self.assertEqual(self.return_code(), -4)

        self.script()
        self.release_gate()
        self.assertEqual(self.finish(pid), SUCCESS, "the real run ends normally")
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(self.record()["Outcome"], "success")
        self.assertEqual(self.checked_libraries(), {}, "the busy check named no library")

    def test_an_invalid_check_value_stores_nothing(self):
        self.fresh()
        self.assertEqual(self.run_libranto("CHECK=yes"), 1639)
        self.assertEqual(self.journal(), [])
        self.assertIsNone(self.return_code())
        self.assertFalse(self.env.reg_key_exists(RECORD_KEY))
        record = self.check_record()
        self.assertEqual((record["Verdict"], record["Reason"]), ("blocked", "invalid option"))
        self.assertNotRegex(self.run_log(), r"Message box \[.*\] closed", "no box shown")


if __name__ == "__main__":
    main()
