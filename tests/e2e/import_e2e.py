"""The progress dialog and the import loop under Wine, read and pressed from outside while the
console is held at the development server's gate."""

import os

from e2e_support import (CANCELLED, CREDENTIALS_CAPTION, FAILURE, PRODUCT_CAPTION, RETURN_KEY, STATUS_KEY,
                         SUCCESS, LibrantoScenario)
from libranto_harness import main, wait_until

HEADING, BAR, ARCHIVE, COUNT, CANCEL = 1000, 1001, 1002, 1003, 1004


class ImportLoop(LibrantoScenario):

    def progress(self, timeout=60):
        hwnd = self.ui.wait_for_window(PRODUCT_CAPTION, cls="#32770", timeout=timeout)
        return hwnd, {c["id"]: c for c in self.ui.controls(hwnd)}

    def test_progress_dialog_of_job_2_of_13(self):
        self.reset(gate_ops="importlibrary")
        pid = self.start_libranto("CONTINUE=2")
        held = self.wait_at_gate()
        self.assertIn("importlibrary", held)
        hwnd, controls = self.progress()
        self.assertEqual(controls[HEADING]["text"], "Importing QX2020_Kintra ISO library...")
        self.assertEqual(controls[ARCHIVE]["text"], self.env.windows_path(self.env.bin("KintraISO.zip")))
        self.assertEqual(controls[COUNT]["text"], "2 of 13 libraries imported.")
        bars = [c for c in self.ui.controls(hwnd) if c["class"].lower() == "msctls_progress32" and c["visible"]]
        shown = [b for b in bars if b.get("pos") == 3]
        self.assertTrue(shown, bars)
        self.assertEqual(shown[0]["range"], [0, 14])
        self.assertTrue(controls[CANCEL]["enabled"])
        self.assertEqual(controls[CANCEL]["text"], "&Cancel")
        self.env.screenshot(os.path.join(self.env.artifacts_dir, "progress-dialog-job-2-of-13.png"))
        self.release_gate()
        self.assertEqual(self.finish(pid), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(self.store_libraries(), ["QX2020_Kintra ISO"])
        self.assertEqual(self.operations(), ["b2bmigrate", "b2bmigrate", "migratearkivemaster", "doeslibraryexist",
                                             "importlibrary"])

    def test_cancel_during_the_second_import_ends_after_it(self):
        self.reset(gate_ops="importlibrary")
        pid = self.start_libranto()
        self.wait_at_gate()
        self.release_gate()
        self.wait_at_gate()
        hwnd, controls = self.progress()
        self.assertEqual(controls[COUNT]["text"], "1 of 13 libraries imported.")
        self.ui.click(hwnd, id=CANCEL)
        wait_until(lambda: self.env.reg_query(STATUS_KEY, "_CONTENTLIBRARYPROCESSCANCELED"), 20,
                   message="the cancel mark in the registry")
        self.assertEqual(self.env.reg_query(STATUS_KEY, "_CONTENTLIBRARYPROCESSCANCELED"), ("REG_DWORD", 1))
        self.assertTrue(self.ui.window_info(hwnd)["exists"], "the dialog stays up until the import is over")
        self.release_gate()
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), -2)
        ops = self.operations()
        self.assertEqual(ops.count("importlibrary"), 2)
        self.assertEqual(ops.count("doeslibraryexist"), 2, "the third job never starts")
        self.assertEqual(sorted(self.store_libraries()), ["QX2020_Kintra ANSI", "QX2020_Kintra DIN"])
        self.assertIn("Cancel clicked in the progress dialog", self.run_log())

    def test_cancel_while_an_import_warning_is_up(self):
        self.reset(answers=["importlibrary#1=15"])
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN")
        box = self.ui.message_box("Error", timeout=60)
        self.assertEqual(box["text"], "Importing library failed.")
        hwnd, controls = self.progress()
        self.assertTrue(controls[CANCEL]["enabled"], "a message box has no owner")
        self.ui.click(hwnd, id=CANCEL)
        wait_until(lambda: self.env.reg_query(STATUS_KEY, "_CONTENTLIBRARYPROCESSCANCELED"), 20,
                   message="the cancel mark")
        self.ui.click(box["hwnd"], id=1)
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), -2)
        self.assertEqual(self.operations().count("importlibrary"), 1)

    def test_import_failure_warns_and_stops_after_the_job(self):
        self.reset(answers=["importlibrary#2=16"])
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN;ISO")
        text, _ = self.answer_box("Error", timeout=60)
        self.assertEqual(text, "Importing library failed due to the unknown error.")
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), 16)
        self.assertEqual(self.operations().count("importlibrary"), 2)

    def test_a_library_already_installed_shows_its_dialog_without_a_console_call(self):
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=DIN"), SUCCESS)
        os.unlink(self.log_path())
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI;DIN;ISO"), SUCCESS)
        lines = [line.split(" ", 2)[2] for line in self.run_log().splitlines()]
        at = lines.index("Progress dialog: [QX2020_Kintra DIN library already installed.] "
                         "[1 of 3 libraries imported.] bar 2 of 4")
        self.assertEqual(lines[at + 1], "Progress dialog closed")
        self.assertEqual(self.operations().count("importlibrary"), 1 + 2)

    def test_one_job_already_installed_shows_no_dialog(self):
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=DIN"), SUCCESS)
        os.unlink(self.log_path())
        # The first run stored 0 as well: only what the second one stores may count.
        self.assertTrue(self.env.reg_delete(RETURN_KEY, "ReturnCode"))
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=DIN"), SUCCESS)
        log = self.run_log()
        self.assertIn("The only library is already installed: nothing to import.", log)
        self.assertNotIn("Progress dialog", log)
        self.assertEqual(self.return_code(), 0)

    def test_an_import_that_answers_24_ends_in_success(self):
        self.reset(answers=["importlibrary=24"])
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
        self.assertEqual(self.return_code(), 24)
        last = self.run_log().splitlines()[-1].split(" ", 2)[2]
        self.assertEqual(last, "Run ends: success, result code 24, exit status 0: every library processed is installed")

    def test_prompt_during_an_import_is_owned_by_the_active_progress_dialog(self):
        # The console's window takes the foreground when it comes up, and without a window
        # manager nothing gives it back: the person clicks the progress dialog while the import
        # is held, once the console's window is up (the development console writes its banner
        # before the gate), and keeps clicking it until the prompt comes.
        self.reset(answers=["importlibrary=1"], gate_ops="importlibrary")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN")
        self.wait_at_gate()
        progress, _ = self.progress()

        def progress_active():
            self.ui.activate(progress, check=False)
            return self.ui.active(progress).get("active") == progress
        wait_until(progress_active, 30, message="the progress dialog active")
        with open(self.gate_path + ".release", "w") as f:
            f.write("go\n")

        def prompt_up():
            self.ui.activate(progress, check=False)
            return self.ui.find_window(CREDENTIALS_CAPTION, cls="#32770")
        prompt = wait_until(prompt_up, 60, message="the prompt")
        owner = [w for w in self.ui.windows() if w["hwnd"] == prompt][0]["owner"]
        self.assertEqual(owner, progress, "the prompt is owned by the active progress dialog")
        self.assertFalse(self.ui.active(progress)["enabled"], "disabled under its prompt")
        self.ui.click(prompt, id=2)
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), 1)
        self.assertEqual(self.operations().count("importlibrary"), 1)
        self.assertNotIn("Message box", self.run_log())

    def test_cancel_in_an_unowned_progress_dialog_during_a_prompt(self):
        # Without activation the prompt has no owner and the progress dialog stays enabled:
        # its Cancel is recorded, the job carries on, and the run ends with -2 after it.
        # Another program's window is brought to the front while the import that leads to the
        # prompt is held, so that Libranto has no active window when the prompt comes.
        # The administrator's empty password is let in, so that Retry succeeds.
        self.server_config = "[Server]\nAdministratorPassword=\n"
        # The first refusal switches to Windows sign-on, the second prompts.
        self.reset(answers=["importlibrary#1=1", "importlibrary#2=1"], gate_ops="importlibrary")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN")
        self.wait_at_gate()
        self.release_gate()
        self.wait_at_gate()
        progress, _ = self.progress()
        self.start_program(self.env.bin("uidriver_demo.exe"), ["unused"])
        other = self.ui.message_box("UiDriver Demo", timeout=30)["hwnd"]
        wait_until(lambda: self.ui.activate(other)["foreground"] == other, 20, message="the other program in front")
        self.assertNotEqual(self.ui.active(progress).get("active"), progress)
        self.release_gate()
        prompt = self.ui.wait_for_window(CREDENTIALS_CAPTION, cls="#32770", timeout=60)
        owner = [w for w in self.ui.windows() if w["hwnd"] == prompt][0]["owner"]
        self.assertNotEqual(owner, progress, "the prompt is not owned by the inactive progress dialog")
        self.assertTrue(self.ui.active(progress)["enabled"])
        self.ui.click(progress, id=CANCEL)
        wait_until(lambda: self.env.reg_query(STATUS_KEY, "_CONTENTLIBRARYPROCESSCANCELED"), 20, message="the mark")
        self.ui.click(prompt, id=1)  # Retry: the import runs again and succeeds
        self.wait_at_gate()
        self.release_gate()
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), -2)
        self.assertEqual(self.operations().count("importlibrary"), 3, "the same job thrice, no second job")

    def test_invalid_continue_index(self):
        pid = self.start_libranto("CONTINUE=13")
        text, box = self.answer_box("Error", timeout=60)
        self.assertEqual(text, "Invalid CONTINUE value 13")
        self.assertTrue(box["has_icon_control"])
        self.assertEqual(self.finish(pid), 1639)
        self.assertEqual(self.return_code(), 87)
        self.assertNotIn("importlibrary", self.operations())


if __name__ == "__main__":
    main()
