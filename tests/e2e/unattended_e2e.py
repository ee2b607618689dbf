"""Runs where nobody sits at the screen: a window station nobody can see, a second copy while
one runs, the passive mode, and standards lists that cannot be met."""

from e2e_support import CANCELLED, FAILURE, INVALID, PRODUCT_CAPTION, SUCCESS, TAKEN_OVER, LibrantoScenario
from libranto_harness import main, wait_until

ALREADY_RUNNING = 1618
CANCEL = 1004


class NobodyAtTheScreen(LibrantoScenario):

    scenario_timeout = 300

    def own_windows(self, pid):
        return [w for w in self.ui.windows(visible=True) if w["pid"] == pid]

    def progress_dialog(self, pid, timeout=60):
        return self.ui.wait_for_window(PRODUCT_CAPTION, cls="#32770", timeout=timeout, pid=pid)

    def run_end_lines(self):
        return [line for line in self.run_log().splitlines() if " Run ends: " in line]

    def test_a_window_station_nobody_can_see_runs_quiet_even_against_quiet_0(self):
        self.reset(answers=["migratearkivemaster#1=14", "migratearkivemaster#2=14"])
        pid = self.start_program(self.env.bin("hidden-station.exe"),
                                 [self.env.windows_path(self.libranto), "QUIET=0", "INSTALLSTANDARD=ANSI"])
        self.assertEqual(self.finish(pid, timeout=120), FAILURE, "ends on its own: nobody could answer")
        self.assertEqual(self.return_code(), -2)
        self.assertEqual([(e["operation"], e["answer"]) for e in self.journal()],
                         [("b2bmigrate", 1), ("b2bmigrate", 0), ("migratearkivemaster", 14),
                          ("migratearkivemaster", 14)], "Windows sign-on, the fallback password, then given up")
        log = self.run_log()
        self.assertIn("No visible desktop (a service, session 0 or a task with nobody logged on): the run is "
                      "quiet, as with QUIET=1.", log)
        self.assertIn("Prompt for the database administrator not shown (quiet); counts as Cancel", log)
        self.assertEqual(self.run_end_lines()[-1].split(" ", 2)[2],
                         "Run ends: failure, result code -2, exit status 1603: the database administrator prompt "
                         "counted as cancelled (quiet) during migratearkivemaster")

    def test_a_second_run_while_one_is_running_leaves_everything_to_it(self):
        self.reset(gate_ops="migratearkivemaster")
        first = self.start_libranto("INSTALLSTANDARD=ANSI")
        self.wait_at_gate()
        lock = self.machine_lock()
        self.assertEqual(lock["ProcessId"], first, "the machine's lock names the first run")
        self.assertIn(lock["ConsoleProcessId"], [p["pid"] for p in self.consoles()], "and its console")
        before = self.run_log().splitlines()
        second = self.start_libranto("INSTALLSTANDARD=DIN")
        self.assertEqual(self.finish(second, timeout=60), ALREADY_RUNNING)
        self.assertEqual(self.return_code(), -4, "only the running one's provisional result is stored")
        self.assertEqual(self.ui.windows(pid=second), [], "shows nothing")
        after = self.run_log().splitlines()
        self.assertEqual(after[:len(before)], before)
        self.assertEqual(len(after), len(before) + 1, "one line")
        self.assertIn("Run ends: failure, no result code stored, exit status 1618: another Libranto run is in "
                      "progress on this machine", after[-1])

        self.release_gate()
        self.assertEqual(self.finish(first), SUCCESS, "the first run is not disturbed")
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(self.operations(), ["b2bmigrate", "b2bmigrate", "migratearkivemaster", "doeslibraryexist",
                                             "importlibrary"], "no console call of the second run")
        self.assertEqual(self.store_libraries(), ["QX2020_Kintra ANSI"])
        self.assertIsNone(self.machine_lock(), "let go at the end")

    def test_a_run_after_a_holder_that_was_killed_goes_on(self):
        self.reset(gate_ops="b2bmigrate")
        holder = self.start_libranto("INSTALLSTANDARD=ANSI")
        self.wait_at_gate()
        self.assertTrue(self.ui.terminate(holder, tree=False))
        self.wait_program(holder, timeout=30)
        # Let the orphaned console end and stop holding calls: while it works, the machine is busy.
        self.script()
        self.release_gate()
        self.wait_consoles_gone()
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=DIN"), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertNotIn("exit status 1618", self.run_log())
        self.assertIn(TAKEN_OVER, self.run_log(), "the killed run's key is taken over")
        self.assertIn("QX2020_Kintra DIN", self.store_libraries())
        self.assertIsNone(self.machine_lock())

    def test_passive_shows_progress_and_answers_a_refused_sign_on_without_a_prompt(self):
        self.reset(answers=["importlibrary#1=1"], gate_ops="importlibrary")
        pid = self.start_libranto("PASSIVE=1", "INSTALLSTANDARD=ANSI;DIN")
        self.wait_at_gate()
        hwnd = self.progress_dialog(pid)
        self.assertEqual(self.ui.get_text(hwnd, 1000), "Importing QX2020_Kintra ANSI library...")
        consoles = [w for w in self.ui.windows(visible=True) if "Lattice.ORVISConsole" in w["caption"]]
        self.assertEqual(consoles, [], "the console starts hidden")
        self.release_gate()
        # Windows sign-on was tried during the migrations already: the next step is the prompt.
        self.assertEqual(self.finish(pid), FAILURE, "nobody cancelled: the prompt was never shown")
        self.assertEqual(self.return_code(), 1)
        self.assertEqual(self.operations().count("importlibrary"), 1, "DIN is not started")
        log = self.run_log()
        self.assertIn("Prompt for the server administrator not shown (passive); counts as Cancel", log)
        self.assertIn("Run ends: failure, result code 1, exit status 1603: the server administrator prompt counted "
                      "as cancelled (passive) during the import of QX2020_Kintra ANSI", log)

    def test_passive_cancel_in_the_progress_dialog_ends_with_1602(self):
        self.reset(gate_ops="importlibrary")
        pid = self.start_libranto("/passive", "INSTALLSTANDARD=ANSI;DIN")
        self.wait_at_gate()
        hwnd = self.progress_dialog(pid)
        self.ui.click(hwnd, id=CANCEL)
        wait_until(lambda: "Cancel clicked in the progress dialog" in self.run_log(), 20,
                   message="the Cancel click in the log")
        self.release_gate()
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), -2)
        self.assertEqual(self.operations().count("importlibrary"), 1)

    def test_standards_that_get_no_job_are_no_success(self):
        cases = [
            # (list, result, exit status, libraries in the store)
            ("ANSI;XYZ;DIN", 87, INVALID, ["QX2020_Kintra ANSI"]),
            (";ANSI", 87, INVALID, []),
            ("ANSI;", 0, SUCCESS, ["QX2020_Kintra ANSI"]),
        ]
        for standards, result, status, stored in cases:
            for quiet in (False, True):
                with self.subTest(standards=standards, quiet=quiet):
                    self.reset()
                    args = ["INSTALLSTANDARD=" + standards] + (["QUIET=1"] if quiet else [])
                    pid = self.start_libranto(*args)
                    if not quiet:
                        text, _ = self.answer_box("Error", timeout=60)
                        self.assertEqual(text, "no standard name found")
                    self.assertEqual(self.finish(pid), status)
                    self.assertEqual(self.return_code(), result)
                    self.assertEqual(self.store_libraries(), stored)
                    if result == 87:
                        self.assertIn("Requested standards that will not be installed:", self.run_log())


if __name__ == "__main__":
    main()
