"""Unattended runs: QUIET= shows no window at all and never waits for a person; LOGFILE= puts
the run log where the setup wants it."""

import os
import shutil

from e2e_support import FAILURE, SUCCESS, LibrantoScenario
from libranto_harness import main


class Unattended(LibrantoScenario):

    def visible_windows(self, pid):
        return [w for w in self.ui.windows(visible=True) if w["pid"] == pid]

    def test_an_attended_run_shows_the_console_and_a_quiet_one_hides_it(self):
        # As the console itself was asked at its start: Wine gives a console program no
        # window of its own to look for.
        for arguments, show in ((["INSTALLSTANDARD=ANSI"], 5), (["QUIET=1", "INSTALLSTANDARD=ANSI"], 0)):
            with self.subTest(arguments=arguments):
                self.reset()
                self.assertEqual(self.run_libranto(*arguments), SUCCESS)
                shows = [call["show"] for call in self.journal()]
                self.assertIn("importlibrary", self.operations())
                self.assertEqual(shows, [show] * len(shows))

    def test_quiet_run_with_refused_sign_on_ends_without_a_person(self):
        # Windows sign-on refused and no password known: an attended run would prompt.
        self.configure_server("[Server]\nAllowWindowsSignOn=0\n")
        pid = self.start_libranto("QUIET=1")
        self.assertEqual(self.finish(pid, timeout=120), FAILURE, "1603: nobody cancelled anything")
        self.assertEqual(self.return_code(), -2)
        ops = [(e["operation"], e["answer"]) for e in self.journal()]
        self.assertEqual(ops, [("b2bmigrate", 1), ("b2bmigrate", 1)], "Windows sign-on tried once, then given up")
        log = self.run_log()
        self.assertIn("Prompt for the server administrator not shown (quiet); counts as Cancel", log)
        self.assertIn("exit status 1603", log)

    def test_quiet_run_never_retries_a_fallback_password_equal_to_the_one_refused(self):
        # Deployment settings that make both passwords one: the fallback would be the password
        # the console just refused, and a quiet run has nobody to break the loop.
        password = "SameSecret42"
        self.use_secret(password)
        folder = self.own_program_folder(f"[Database]\nDefaultPassword={password}\nFallbackPassword={password}\n")
        os.chmod(os.path.join(folder, "Libranto.ini"), 0o640)
        self.reset(answers=["migratearkivemaster=14"])
        with open(os.path.join(self.console_folder, "devserver-test.ini"), "a", encoding="utf-8") as f:
            f.write("JournalPasswords=1\n")
        self.assertEqual(self.run_libranto("QUIET=1", "INSTALLSTANDARD=ANSI", timeout=120), FAILURE)
        self.assertEqual(self.return_code(), -2)
        migrations = [e for e in self.journal() if e["operation"] == "migratearkivemaster"]
        self.assertEqual(len(migrations), 1, "one call with the password, none after it")
        self.assertIn(f"-DBP{password}", migrations[0]["argv"])
        self.assertEqual(self.operations()[-1], "migratearkivemaster", "no console call after it")
        log = self.run_log()
        self.assertIn("Database sign-on refused: the fallback password is the password just refused, so it is not "
                      "tried.", log)
        self.assertIn("Prompt for the database administrator not shown (quiet); counts as Cancel", log)
        self.assertIn("Run ends: failure, result code -2, exit status 1603: the database administrator prompt "
                      "counted as cancelled (quiet) during migratearkivemaster", log)

    def test_quiet_run_shows_no_window_and_logs_its_warnings(self):
        self.reset(answers=["importlibrary#2=15"], gate_ops="importlibrary")
        pid = self.start_libranto("QUIET=1", "INSTALLSTANDARD=ANSI;DIN;ISO")
        for _ in range(2):
            self.wait_at_gate()
            self.assertEqual(self.visible_windows(pid), [], "no window of Libranto's while the console runs")
            self.release_gate()
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), 15)
        log = self.run_log()
        self.assertIn("Message box [Error] style 0x30: Importing library failed.", log)
        self.assertIn("Progress dialog not shown (quiet).", log)
        self.assertEqual(self.operations().count("importlibrary"), 2)

    def test_log_file_goes_where_asked_and_falls_back_when_it_cannot(self):
        folder = os.path.join(self.work, "logs-here", "new folder")
        shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
        path = os.path.join(folder, "run.log")
        self.assertEqual(self.run_libranto("LOGFILE=" + self.env.windows_path(path), "INSTALLSTANDARD=ANSI"), SUCCESS)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.check_no_secret_in_logs(text)
        self.assertIn("===== Libranto", text.splitlines()[0])
        self.assertIn("Result code 0 stored", text)
        self.assertEqual(self.run_log(), "", "nothing in the default place")

        # A path that cannot be written: the run is unchanged and the log goes to the default.
        self.assertEqual(self.run_libranto("LOGFILE=Q:\\no\\such\\drive.log", "INSTALLSTANDARD=ANSI"), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertIn("cannot be written to Q:\\no\\such\\drive.log", self.run_log())


if __name__ == "__main__":
    main()
