"""The migrations and credential recovery under Wine, with the prompts driven from outside."""

from e2e_support import (CANCELLED, CREDENTIALS_CAPTION, FAILURE, SUCCESS, LibrantoScenario)
from libranto_harness import main, wait_until

SERVER_USER_BOX, SERVER_PASSWORD_BOX = 1122, 1123
DB_USER_BOX, DB_PASSWORD_BOX = 1124, 1125
ES_PASSWORD = 0x20


def server_config(user="administrator", password=None, windows=1, db_password="HarborLightsX@73914"):
    lines = ["[Server]", f"AdministratorUser={user}"]
    if password is not None:
        lines.append(f"AdministratorPassword={password}")
    lines += [f"AllowWindowsSignOn={windows}", "[Database]", "User=sa", f"Password={db_password}"]
    return "\n".join(lines) + "\n"


class Migrations(LibrantoScenario):

    def prompt(self, timeout=60):
        hwnd = self.ui.wait_for_window(CREDENTIALS_CAPTION, cls="#32770", timeout=timeout)
        return hwnd, {c["id"]: c for c in self.ui.controls(hwnd)}

    def test_refused_sign_on_tries_windows_then_prompts_and_new_credentials_reach_the_console(self):
        self.configure_server(server_config(user="new admin", password="pa ss\"word", windows=0))
        self.use_secret("pa ss\"word")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI")
        hwnd, controls = self.prompt()
        self.assertEqual(controls[6000]["text"], "Velmora Arkive Administrative username or password is incorrect.")
        self.assertEqual(controls[SERVER_USER_BOX]["text"], "administrator")
        self.assertEqual(self.ui.get_text(hwnd, SERVER_PASSWORD_BOX), "")
        self.assertTrue(controls[SERVER_PASSWORD_BOX]["style"] & ES_PASSWORD)
        # Once the prompt is active (no window manager here activates it), the focus is in
        # the password box. Activated again on each look: without a window manager, X may take
        # the focus back to the root window when the last console window goes away.
        def activated_with_focus_in_password_box():
            self.ui.activate(hwnd, check=False)
            return self.ui.control(hwnd, SERVER_PASSWORD_BOX)["focused"]

        wait_until(activated_with_focus_in_password_box, 10, interval=0.5,
                   message="the focus in the password box")
        info = [w for w in self.ui.windows() if w["hwnd"] == hwnd][0]
        self.assertEqual(info["owner"], 0, "no window of the program is open during the migrations")
        # Two calls so far: the refused password sign-on, and the refused Windows sign-on.
        self.assertEqual([(e["operation"], e["answer"]) for e in self.journal()], [("b2bmigrate", 1), ("b2bmigrate", 1)])
        self.assertIn("-WA", self.journal()[1]["argv"])

        self.ui.set_text(hwnd, "new admin", id=SERVER_USER_BOX)
        self.ui.set_text(hwnd, "pa ss\"word", id=SERVER_PASSWORD_BOX)
        self.ui.click(hwnd, id=1)
        self.assertEqual(self.finish(pid), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        journal = self.journal()
        self.assertEqual(journal[2]["operation"], "b2bmigrate")
        self.assertEqual(journal[2]["answer"], 0, "the password with a blank and a quote arrived whole")
        self.assertIn("-VUnew admin", journal[2]["argv"])
        self.assertEqual(len(journal[2]["argv"]), 6, "no stray argument")
        # Everything after it uses the same credentials.
        for entry in journal[3:]:
            self.assertIn("-VUnew admin", entry["argv"])
            self.assertEqual(entry["answer"], 0)
        self.assert_log_has_no("pa ss\"word")

    def test_database_fallback_then_prompt_and_cancel_ends_with_minus_2(self):
        self.configure_server(server_config(db_password="someone else's"))
        self.use_secret("someone else's", "typed but cancelled")
        pid = self.start_libranto()
        hwnd, controls = self.prompt()
        self.assertEqual(controls[6000]["text"], "SQL Server Administrative username or password is incorrect.")
        self.assertEqual(controls[DB_USER_BOX]["text"], "sa")
        self.assertEqual(self.ui.get_text(hwnd, DB_PASSWORD_BOX), "HarborLightsX", "the fallback password")
        ops = [(e["operation"], e["answer"]) for e in self.journal()]
        self.assertEqual(ops, [("b2bmigrate", 1), ("b2bmigrate", 0), ("migratearkivemaster", 14),
                               ("migratearkivemaster", 14)])
        self.ui.set_text(hwnd, "typed but cancelled", id=DB_PASSWORD_BOX)
        self.ui.click(hwnd, id=2)
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), -2)
        self.assertEqual(len(self.journal()), 4)
        self.assert_log_has_no("HarborLightsX", "typed but cancelled", "someone else's")

    def test_answers_of_the_migrations(self):
        cases = [
            # (answers, boxes expected in order, result, exit status, operations)
            # The second migration is not scripted: its password sign-on is refused, then -WA.
            (["b2bmigrate=24"], ["B2BMigration:Error code 24"], 0, SUCCESS,
             ["b2bmigrate", "migratearkivemaster", "migratearkivemaster", "doeslibraryexist", "importlibrary"]),
            (["migratearkivemaster=24"], ["MigrateKnowledgeArkiveMaster:Error code 24"], -2, FAILURE,
             ["b2bmigrate", "b2bmigrate", "migratearkivemaster"]),
            (["b2bmigrate=-2"], ["The operation  cannot be performed on a subscribing workgroup"], -2, FAILURE,
             ["b2bmigrate"]),
            (["migratearkivemaster=-1"], ["MigrateKnowledgeArkiveMaster:Error code -1"], -2, FAILURE,
             ["b2bmigrate", "b2bmigrate", "migratearkivemaster"]),
        ]
        for answers, boxes, result, status, ops in cases:
            with self.subTest(answers=answers):
                self.reset(answers)
                pid = self.start_libranto("INSTALLSTANDARD=ANSI")
                for expected in boxes:
                    text, box = self.answer_box("Error", timeout=60)
                    self.assertEqual(text, expected)
                    self.assertTrue(box["has_icon_control"])
                self.assertEqual(self.finish(pid), status)
                self.assertEqual(self.return_code(), result)
                self.assertEqual(self.operations(), ops)
                self.assertIn("style 0x30: " + boxes[0], self.run_log())


if __name__ == "__main__":
    main()
