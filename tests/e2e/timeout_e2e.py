"""CONSOLETIMEOUT=: a console that runs too long is ended with everything it started, the run
ends at once with 1460; and the spellings of the unattended switches that setups type."""

from datetime import datetime

from e2e_support import FAILURE, INVALID, SUCCESS, LibrantoScenario
from libranto_harness import main, wait_until

# Wine needs up to a few seconds to start a process on a loaded machine; the limit is counted
# from the console's start, the log's time from just before it.
START_ALLOWANCE_S = 10


class ConsoleTimeLimit(LibrantoScenario):

    scenario_timeout = 300

    def log_lines(self):
        return self.run_log().splitlines()

    def seconds_between(self, first_text, second_text):
        lines = self.log_lines()
        first = next(line for line in lines if first_text in line)
        second = next(line for line in lines if second_text in line)

        def time_of(line):
            return datetime.strptime(" ".join(line.split(" ", 2)[:2]), "%Y-%m-%d %H:%M:%S.%f")

        return (time_of(second) - time_of(first)).total_seconds()

    def held_beyond_the_limit(self, operation, limit, *arguments):
        """Holds `operation` at the gate, with a child process of the console's own, under
        CONSOLETIMEOUT=limit; returns the run's exit status."""
        self.reset(gate_ops=operation, child_ops=operation)
        pid = self.start_libranto("CONSOLETIMEOUT=%d" % limit, *arguments)
        self.assertIn(operation, self.wait_at_gate())
        wait_until(lambda: len(self.consoles()) == 2, 30, message="the console and its child")
        status = self.finish(pid, timeout=60)
        self.assertEqual(self.consoles(), [], "neither the console nor its child is left running")
        seconds = self.seconds_between("-O" + operation, "The console ran longer than CONSOLETIMEOUT=")
        self.assertGreaterEqual(seconds, limit)
        self.assertLessEqual(seconds, limit + START_ALLOWANCE_S)
        return status

    def test_an_import_held_beyond_the_limit_is_ended_with_the_child_it_started(self):
        status = self.held_beyond_the_limit("importlibrary", 3, "INSTALLSTANDARD=ANSI;DIN")
        self.assertEqual(status, FAILURE)
        self.assertEqual(self.return_code(), 1460)
        self.assertEqual(self.log_lines()[-1].split(" ", 2)[2],
                         "Run ends: failure, result code 1460, exit status 1603: the console ran longer than "
                         "CONSOLETIMEOUT=3 seconds in importlibrary QX2020_Kintra ANSI and was ended")
        self.assertNotIn("Message box", self.run_log(), "no warning box")
        self.assertEqual(self.operations(), ["b2bmigrate", "b2bmigrate", "migratearkivemaster", "doeslibraryexist"],
                         "the ended import never answered, and no later call was made")
        self.assertEqual(self.store_libraries(), [])
        self.assertEqual(self.record()["Reason"], "the console ran longer than CONSOLETIMEOUT=3 seconds in "
                                                  "importlibrary QX2020_Kintra ANSI and was ended")

    def test_a_migration_held_beyond_the_limit_ends_the_run_at_once(self):
        status = self.held_beyond_the_limit("b2bmigrate", 2, "QUIET=1")
        self.assertEqual(status, FAILURE)
        self.assertEqual(self.return_code(), 1460)
        self.assertTrue(self.log_lines()[-1].endswith(
            "Run ends: failure, result code 1460, exit status 1603: the console ran longer than CONSOLETIMEOUT=2 "
            "seconds in migration b2bmigrate and was ended"))
        self.assertEqual(self.operations(), [], "no second migration, no retry")

    def test_invalid_values_end_the_run_before_any_console(self):
        for value, quiet in (("abc", False), ("-5", True), ("604801", False), ("1.5", True), ("+3", False)):
            with self.subTest(value=value, quiet=quiet):
                self.reset()
                arguments = ["CONSOLETIMEOUT=" + value] + (["QUIET=1"] if quiet else [])
                pid = self.start_libranto(*arguments)
                text = "Invalid CONSOLETIMEOUT value: " + value
                if not quiet:
                    shown, _ = self.answer_box("Error", timeout=60)
                    self.assertEqual(shown, text)
                self.assertEqual(self.finish(pid), INVALID)
                self.assertEqual(self.return_code(), 87)
                self.assertEqual(self.journal(), [], "no console started")
                self.assertIn(text, self.run_log())

    def test_calls_within_the_limit_are_unchanged(self):
        lines = []
        for arguments in ([], ["consoletimeout=600"]):
            self.reset()
            self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI;DIN", *arguments), SUCCESS)
            self.assertEqual(self.return_code(), 0)
            lines.append([entry["commandLine"] for entry in self.journal()])
        self.assertEqual(len(lines[0]), 7)
        self.assertEqual(lines[1], lines[0])

    def test_msiexec_spellings_run_quiet_and_an_unknown_switch_is_shown_only_in_part(self):
        for switch in ("/qn+", "-qn", "/QB!"):
            with self.subTest(switch=switch):
                self.reset()
                self.use_secret("hunter22secret")
                self.assertEqual(self.run_libranto(switch, "/nosuchswitch=hunter22secret", "INSTALLSTANDARD=ANSI"),
                                 SUCCESS)
                self.assertEqual({entry["show"] for entry in self.journal()}, {0}, "consoles hidden")
                log = self.run_log()
                self.assertIn("Ignored argument: /nos\u2026 (28 characters)", log)
                self.assertIn("[" + switch + "] [/nos\u2026 (28 characters)]", log)


if __name__ == "__main__":
    main()
