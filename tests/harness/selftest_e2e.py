#!/usr/bin/env python3
"""The harness drives uidriver_demo.exe end to end: message box, dialog, edit box, buttons,
progress bar, exit statuses, registry helpers, screenshots and the clean-up of leftovers."""

import os

import libranto_harness as h

DEMO = "uidriver_demo.exe"
BOX_CAPTION = "UiDriver Demo"
BOX_TEXT = "Hello from the demo \u2013 Gr\u00fc\u00dfe \u2713\nSecond line"
DIALOG_CAPTION = "UiDriver Demo Dialog"
IDOK, IDCANCEL = 1, 2
IDC_EDIT, IDC_ACCEPT, IDC_DISABLED, IDC_PROGRESS = 1001, 1002, 1003, 1004
# Exit codes of the demo.
ACCEPTED_EXPECTED, ACCEPTED_OTHER, CANCELLED = 42, 43, 44
TEST_KEY = "HKCU\\Software\\LibrantoHarnessSelfTest"


class DemoScenario(h.Scenario):
    scenario_timeout = 120

    def demo(self):
        return self.env.bin(DEMO)

    def pass_message_box(self):
        box = self.ui.message_box(BOX_CAPTION, timeout=20)
        self.ui.click(box["hwnd"], id=IDOK)
        self.ui.wait_gone(box["hwnd"], timeout=10)
        return box

    def test_message_box_then_dialog_accepts_expected_text(self):
        expected = "Caf\u00e9 \u65e5\u672c \"quoted\" \\ end"
        pid = self.start_program(self.demo(), [expected])

        box = self.pass_message_box()
        self.assertEqual(box["caption"], BOX_CAPTION)
        self.assertEqual(box["text"], BOX_TEXT)
        self.assertEqual(box["owner"], 0)
        self.assertEqual(box["buttons"], [{"id": IDOK, "text": "OK"}])

        dialog = self.ui.wait_for_window(DIALOG_CAPTION, cls="#32770", timeout=10)
        controls = {c["id"]: c for c in self.ui.controls(dialog)}
        self.assertEqual(controls[IDC_EDIT]["class"], "Edit")
        self.assertEqual(controls[IDC_EDIT]["text"], "")
        self.assertEqual(controls[IDC_ACCEPT]["text"], "&Accept")
        self.assertFalse(controls[IDC_DISABLED]["enabled"])
        self.assertTrue(controls[IDCANCEL]["enabled"])
        self.assertEqual(controls[IDC_PROGRESS]["class"], "msctls_progress32")
        self.assertEqual((controls[IDC_PROGRESS]["range"], controls[IDC_PROGRESS]["pos"]), ([0, 13], 5))
        self.assertEqual(self.ui.active(dialog)["active"], dialog)

        self.assertEqual(self.ui.set_text(dialog, expected, id=IDC_EDIT), expected)
        self.assertEqual(self.ui.get_text(dialog, id=IDC_EDIT), expected)
        self.ui.click(dialog, text="Accept")
        self.ui.wait_gone(dialog, timeout=10)
        self.assertEqual(self.wait_program(pid, timeout=30), ACCEPTED_EXPECTED)

    def test_button_press_methods_and_refusals(self):
        # Table: how the dialog is left, and the exit status wine hands on.
        cases = [
            ("bm_click on Accept, other text", ACCEPTED_OTHER),
            ("Cancel button", CANCELLED),
            ("WM_CLOSE", CANCELLED),
        ]
        for how, status in cases:
            with self.subTest(how=how):
                process = self.start_wine_program(self.demo(), ["expected"])
                self.pass_message_box()
                dialog = self.ui.wait_for_window(DIALOG_CAPTION, timeout=10)
                with self.assertRaisesRegex(h.UiDriverError, "hidden or disabled"):
                    self.ui.click(dialog, id=IDC_DISABLED)
                if how.startswith("bm_click"):
                    self.ui.set_text(dialog, "not it", id=IDC_EDIT)
                    self.ui.click(dialog, id=IDC_ACCEPT, method="bm_click")
                elif how == "Cancel button":
                    self.ui.click(dialog, id=IDCANCEL)
                else:
                    self.ui.close_window(dialog)
                self.ui.wait_gone(dialog, timeout=10)
                self.assertEqual(process.wait(30), status)

    def test_long_unicode_text_round_trip(self):
        pid = self.start_program(self.demo(), ["x"])
        self.pass_message_box()
        dialog = self.ui.wait_for_window(DIALOG_CAPTION, timeout=10)
        # Beyond any fixed buffer; a surrogate pair and a line break included.
        text = ("\u00c4\U0001F600 line\tend\\\"" * 3000)[:29000]
        self.assertEqual(self.ui.set_text(dialog, text, id=IDC_EDIT), text)
        self.assertEqual(self.ui.get_text(dialog, id=IDC_EDIT), text)
        self.ui.click(dialog, id=IDC_ACCEPT)
        self.assertEqual(self.wait_program(pid, timeout=30), ACCEPTED_OTHER)

    def test_exit_status_full_through_driver_low_bits_through_wine(self):
        for code, low in [(0, 0), (1602, 66), (1603, 67), (1639, 103)]:
            with self.subTest(code=code):
                pid = self.start_program(self.demo(), ["/exit", str(code)])
                self.assertEqual(self.wait_program(pid, timeout=30), code)
                self.assertEqual(self.run_program(self.demo(), ["/exit", str(code)], timeout=30).status, low)

    def test_leftover_programs_are_terminated(self):
        pid = self.start_program(self.demo(), ["x"])
        process = self.start_wine_program(self.demo(), ["y"])
        h.wait_until(lambda: sum(w["caption"] == BOX_CAPTION for w in self.ui.windows(visible=True)) == 2, 20,
                     message="two demo message boxes")
        self._stop_leftovers()
        self.assertEqual(self.wait_program(pid, timeout=10), 1)  # the code terminate() uses
        h.wait_until(lambda: process.poll() is not None, 10, message="the wine-started demo to end")
        self.ui.wait_gone(caption=BOX_CAPTION, timeout=10)

    def test_registry_helpers_64_bit_view(self):
        self.addCleanup(self.env.reg_delete, TEST_KEY)
        self.env.reg_add(TEST_KEY + "\\Sub", "Text", "Gr\u00fc\u00dfe aus C:\\Temp 100%", "REG_SZ")
        self.env.reg_add(TEST_KEY + "\\Sub", "Number", 1603, "REG_DWORD")
        self.assertEqual(self.env.reg_query(TEST_KEY + "\\Sub", "Text"), ("REG_SZ", "Gr\u00fc\u00dfe aus C:\\Temp 100%"))
        self.assertEqual(self.env.reg_query(TEST_KEY + "\\Sub", "Number"), ("REG_DWORD", 1603))
        self.assertIsNone(self.env.reg_query(TEST_KEY + "\\Sub", "Missing"))
        self.assertTrue(self.env.reg_delete(TEST_KEY + "\\Sub", "Number"))
        self.assertIsNone(self.env.reg_query(TEST_KEY + "\\Sub", "Number"))
        self.assertTrue(self.env.reg_delete(TEST_KEY))
        self.assertFalse(self.env.reg_key_exists(TEST_KEY))

    def test_registry_failures_never_read_as_missing(self):
        found = {"ok": True, "found": True, "type": "REG_DWORD", "value": 0xFFFFFFFE}
        missing = {"ok": True, "found": False}
        refused = {"ok": False, "error": "RegOpenKeyExW failed with error 5"}
        cases = [
            # (what the registry's driver answers, what reg_query gives)
            (found, ("REG_DWORD", 0xFFFFFFFE)),
            (missing, None),
            (refused, h.HarnessError),
            (h.UiDriverError("uidriver.exe ended (status 1)"), h.HarnessError),
        ]
        for answer, expected in cases:
            with self.subTest(answer=answer):
                env = h.WineEnv(self.env.prefix, self.env.display, self.env.build_dir, self.env.bin_dir)

                class Driver:
                    def alive(self):
                        return True

                    def call(self, cmd, check=True, **fields):
                        if isinstance(answer, Exception):
                            raise answer
                        return answer
                env._registry_driver = Driver()
                if expected is h.HarnessError:
                    with self.assertRaises(h.HarnessError):
                        env.reg_query("HKCU\\X", "ReturnCode")
                else:
                    self.assertEqual(env.reg_query("HKCU\\X", "ReturnCode"), expected)

    def test_registry_values_of_every_kind_round_trip(self):
        self.addCleanup(self.env.reg_delete, TEST_KEY)
        key = TEST_KEY + "\\Kinds"
        cases = [
            # (type, written, read back)
            ("REG_SZ", "Caf\u00e9 \u65e5\u672c \u2713 100%", "Caf\u00e9 \u65e5\u672c \u2713 100%"),
            ("REG_SZ", "", ""),
            ("REG_EXPAND_SZ", "%TEMP%\\x", "%TEMP%\\x"),
            ("REG_DWORD", -2, 0xFFFFFFFE),
            ("REG_DWORD", "0x10", 16),
            ("REG_QWORD", 1 << 40, 1 << 40),
            ("REG_MULTI_SZ", ["ANSI", "DIN"], ["ANSI", "DIN"]),
            ("REG_MULTI_SZ", "a\\0b", ["a", "b"]),
            ("REG_BINARY", "00ff10", "00FF10"),
        ]
        for kind, written, read in cases:
            with self.subTest(kind=kind, written=written):
                self.env.reg_add(key, "Value", written, kind)
                self.assertEqual(self.env.reg_query(key, "Value"), (kind, read))
        self.env.reg_add(key, "", "default")
        self.assertEqual(self.env.reg_query(key, ""), ("REG_SZ", "default"))
        # HKLM\\Software has two views: the value lands in the 64-bit one only.
        machine = "HKLM\\Software\\LibrantoHarnessSelfTest"
        self.addCleanup(self.env.reg_delete, machine)
        self.env.reg_add(machine, "Value", 1603, "REG_DWORD")
        result = self.run_program("reg", ["query", machine, "/v", "Value", "/reg:32"], timeout=60)
        self.assertNotEqual(result.status, 0, "not in the 32-bit view")
        result = self.run_program("reg", ["query", machine, "/v", "Value", "/reg:64"], timeout=60)
        self.assertEqual(result.status, 0, "in the 64-bit view, as wine reg sees it")
        self.assertIn("0x643", result.stdout)

    def test_screenshot_is_a_png_of_the_display(self):
        pid = self.start_program(self.demo(), ["x"])
        self.ui.message_box(BOX_CAPTION, timeout=20)
        path = self.env.screenshot(os.path.join(self.env.artifacts_dir, "selftest-screen.png"))
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.ui.terminate(pid)


if __name__ == "__main__":
    h.main()
