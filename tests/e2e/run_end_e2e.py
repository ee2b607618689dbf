"""Runs that do not reach their end: ended from outside, crashed, or started while a console of
an earlier run still works; and the machine's record of every run."""

import re

from e2e_support import CANCELLED, FAILURE, PRODUCT_CAPTION, SUCCESS, TAKEN_OVER, LibrantoScenario
from libranto_harness import main, wait_until

ALREADY_RUNNING = 1618
CANCEL = 1004
UTC_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")


class RunsThatDoNotReachTheirEnd(LibrantoScenario):

    scenario_timeout = 300

    def last_log_line(self):
        lines = self.run_log().splitlines()
        return lines[-1].split(" ", 2)[2] if lines else ""

    def earlier_success(self):
        """A successful run first: ReturnCode 0, as a setup would find it before the next run."""
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(self.record()["Outcome"], "success")

    def held_after_an_earlier_success(self):
        """An earlier run's success, then a run held at the gate in its first import; its pid."""
        self.reset()
        self.earlier_success()
        self.script(gate_ops="importlibrary")
        pid = self.start_libranto("INSTALLSTANDARD=DIN")
        self.wait_at_gate()
        return pid

    def release_orphaned_console(self):
        self.script()
        self.release_gate()
        self.wait_consoles_gone()

    def test_a_run_ended_from_outside_leaves_minus_4_and_its_console_keeps_the_machine_busy(self):
        pid = self.held_after_an_earlier_success()
        self.assertEqual(self.return_code(), -4, "stored before the first console call")
        self.assertTrue(self.ui.terminate(pid, tree=False))
        self.wait_program(pid, timeout=30)

        self.assertEqual(self.return_code(), -4, "the earlier 0 is gone")
        record = self.record()
        self.assertEqual((record["Outcome"], record["ResultCode"]), ("running", -4))
        self.assertNotIn("ExitStatus", record)
        self.assertNotIn("Ended", record)
        self.assertTrue(self.consoles(), "ending Libranto does not end the console it waited for")
        lock = self.machine_lock()
        self.assertEqual(lock["ProcessId"], pid, "the killed run's key stays")
        self.assertEqual([p["pid"] for p in self.consoles()], [lock["ConsoleProcessId"]], "naming its console")

        # A new run beside that console: nothing stored, no console call, one log line.
        calls = len(self.journal())
        before = self.run_log().splitlines()
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ISO", timeout=60), ALREADY_RUNNING)
        self.assertEqual(len(self.journal()), calls)
        self.assertEqual(self.return_code(), -4)
        self.assertEqual(self.record()["Outcome"], "running")
        after = self.run_log().splitlines()
        self.assertEqual(len(after), len(before) + 1, "one line")
        self.assertIn("Run ends: failure, no result code stored, exit status 1618: a console that an earlier "
                      "Libranto run started is still working on this machine; try again when it has ended", after[-1])

        # Once that console has ended, the next run goes on.
        self.release_orphaned_console()
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ISO"), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertIn(TAKEN_OVER, self.run_log())
        self.assertIsNone(self.machine_lock())
        self.assertIn("QX2020_Kintra ISO", self.store_libraries())

    def test_a_crash_ends_as_a_recorded_failure(self):
        pid = self.held_after_an_earlier_success()
        fault = self.run_program(self.env.bin("remote-fault.exe"), [str(pid)])
        self.assertEqual(fault.status, 0, fault.stderr)
        self.assertEqual(self.finish(pid, timeout=60), FAILURE)

        self.assertRegex(self.last_log_line(),
                         r"^Run ends: failure, result code -4, exit status 1603: Libranto crashed: exception "
                         r"0xC0000005 at 0x10; return addresses: \S+\+0x[0-9A-F]+(, (\S+\+)?0x[0-9A-F]+)*$")
        self.assertEqual(self.return_code(), -4, "the earlier 0 is not left")
        record = self.record()
        self.assertEqual((record["Outcome"], record["ResultCode"]), ("running", -4))
        self.assertEqual(self.ui.windows(pid=pid), [], "no window left")
        self.assertEqual([p for p in self.ui.processes() if "winedbg" in p["exe"].lower()], [],
                         "no debugger started")
        self.assertEqual(self.machine_lock()["ProcessId"], pid, "a crash lets go of nothing")
        self.release_orphaned_console()
        before = len(self.run_log().splitlines())
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ISO"), SUCCESS, "the next run takes it over")
        self.assertIn(TAKEN_OVER, "\n".join(self.run_log().splitlines()[before:]))

    def test_the_machine_record_after_success_failure_and_cancel(self):
        cases = [
            # (name, answers, gate, arguments, result, exit status, outcome, reason, libraries)
            ("success", None, None, ["INSTALLSTANDARD=ANSI"], 0, SUCCESS, "success",
             "every library processed is installed", {"ANSI": "imported"}),
            ("a warning's code", ["importlibrary#1=15"], None, ["INSTALLSTANDARD=ANSI;DIN", "QUIET=1"], 15, FAILURE,
             "failure", "the import of QX2020_Kintra ANSI answered 15",
             {"ANSI": "import failed (15)", "DIN": "not reached"}),
            ("cancel", None, "importlibrary", ["INSTALLSTANDARD=ANSI;DIN"], -2, CANCELLED, "failure",
             "Cancel was pressed in the progress dialog", {"ANSI": "imported", "DIN": "not reached"}),
        ]
        for name, answers, gate, arguments, result, status, outcome, reason, libraries in cases:
            with self.subTest(name):
                self.reset(answers=answers, gate_ops=gate)
                pid = self.start_libranto(*arguments)
                if gate:
                    self.wait_at_gate()
                    self.assertEqual(self.record()["Outcome"], "running")
                    hwnd = self.ui.wait_for_window(PRODUCT_CAPTION, cls="#32770", timeout=60, pid=pid)
                    self.ui.click(hwnd, id=CANCEL)
                    wait_until(lambda: "Cancel clicked in the progress dialog" in self.run_log(), 20,
                               message="the Cancel click in the log")
                    self.release_gate()
                self.assertEqual(self.finish(pid), status)
                record = self.record()
                self.assertEqual(record["ResultCode"], result)
                self.assertEqual(record["ExitStatus"], status)
                self.assertEqual(record["Outcome"], outcome)
                self.assertEqual(record["Reason"], reason)
                self.assertEqual(record["Version"], "1.0.0")
                self.assertRegex(record["Account"], r"^[^\\]+\\[^\\]+$")
                self.assertRegex(record["Started"], UTC_TIME)
                self.assertRegex(record["Ended"], UTC_TIME)
                self.assertLessEqual(record["Started"], record["Ended"])
                on_c = "C:" + self.log_path()[len(self.drive_c):].replace("/", "\\")
                self.assertEqual(record["LogFile"].lower(), on_c.lower())
                self.assertEqual(record["ResultCode"], self.return_code())
                self.assertIn(reason, self.last_log_line())
                self.assertEqual(self.libraries(), libraries)

    def test_a_run_killed_in_its_fourth_import_shows_how_far_it_got(self):
        self.reset()
        # An earlier run's library that this run does not ask for.
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=IDF"), SUCCESS)
        self.assertEqual(self.libraries(), {"IDF": "imported"})
        self.script(gate_ops="importlibrary")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN;ISO;JISGB;FEATURE;OTHER", "QUIET=1")
        for _ in range(3):
            self.wait_at_gate()
            self.release_gate()
        self.wait_at_gate()
        self.assertTrue(self.ui.terminate(pid, tree=False))
        self.wait_program(pid, timeout=30)
        self.assertEqual(self.libraries(), {"ANSI": "imported", "DIN": "imported", "ISO": "imported",
                                            "JISGB": "under way", "FEATURE": "not reached", "OTHER": "not reached"})
        self.assertEqual(self.record()["Outcome"], "running")
        self.script()
        self.release_gate()
        self.wait_consoles_gone()
        # The next run takes the machine over, and the killed run's libraries leave the record.
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=GOST", "QUIET=1"), SUCCESS)
        self.assertEqual(self.libraries(), {"GOST": "imported"})

    def test_a_second_copy_leaves_the_first_runs_record_alone(self):
        self.reset(gate_ops="migratearkivemaster")
        first = self.start_libranto("INSTALLSTANDARD=ANSI")
        self.wait_at_gate()
        running = self.record()
        self.assertEqual(running["Outcome"], "running")
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=DIN", timeout=60), ALREADY_RUNNING)
        self.assertEqual(self.record(), running)
        self.release_gate()
        self.assertEqual(self.finish(first), SUCCESS)
        self.assertEqual(self.record()["Outcome"], "success")
        self.assertEqual(self.record()["Started"], running["Started"])

    def test_the_error_mode_line_in_unattended_runs_only(self):
        for arguments, unattended in ((["QUIET=1"], True), (["PASSIVE=1"], True), (["/qn+"], True), ([], False)):
            with self.subTest(arguments=arguments):
                self.reset()
                self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", *arguments), SUCCESS)
                lines = [line for line in self.run_log().splitlines() if " Error mode " in line]
                if unattended:
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("Error mode for this unattended run: 0x8003 (", lines[0])
                else:
                    self.assertEqual(lines, [])


if __name__ == "__main__":
    main()
