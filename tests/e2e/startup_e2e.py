"""The run's early end states, seen as a person sees them: the message boxes, the stored
result code and the exit status."""

from e2e_support import (COMMON_KEY, FAILURE, INVALID, PRODUCT_CAPTION, PRODUCT_KEY, LibrantoScenario)
from libranto_harness import main


class WithoutServer(LibrantoScenario):
    """No server product installed (the development server's package is removed)."""

    install_server = False

    def test_no_server_installed_shows_the_information_box_and_stores_2(self):
        pid = self.start_libranto()
        text, box = self.answer_box(PRODUCT_CAPTION)
        self.assertEqual(text, "Catalix Libraries for Kintra 2020 installation requires you to already have Velmora "
                               "Data Management Server installed.\n\nPlease first install Velmora Data Management "
                               "Server.")
        self.assertEqual([b["id"] for b in box["buttons"]], [1])
        self.assertTrue(box["has_icon_control"])
        self.assertIn("style 0x40", self.run_log(), "the information icon")
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), 2)

    def test_an_alternate_product_passes_the_check(self):
        # Only the last product code of the second table is installed: the check passes and the
        # run goes on to look for the server's keys, which are not there.
        alt = self.env.bin("DevServerAltProduct.msi")
        self.assertEqual(self.env.msi_install(alt), 0)
        try:
            pid = self.start_libranto()
            text, box = self.answer_box("Libranto")
            self.assertEqual(text, "Unable to open registry REGKEY_ORVIS_PLM")
            self.assertEqual(self.finish(pid), FAILURE)
            self.assertEqual(self.return_code(), -1)
            self.assertNotIn("No server product is installed", self.run_log())
        finally:
            self.assertEqual(self.env.msi_uninstall(alt), 0)

    def test_target_guid_skips_the_check(self):
        pid = self.start_libranto("INSTALLTAGETGUID=not-a-product")
        text, _ = self.answer_box("Libranto")
        self.assertEqual(text, "Unable to open registry REGKEY_ORVIS_PLM")
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), -1)
        self.assertIn("the installed-server check is skipped", self.run_log())


class WithServer(LibrantoScenario):

    def test_invalid_install_option_keeps_the_previous_value(self):
        self.env.reg_add("HKCU\\Software\\Velmora\\ZBLibrary\\Setup", "ReturnCode", 7, "REG_DWORD")
        for option in ("INSTALLOPTION=DI", "INSTALLOPTION=i"):
            pid = self.start_libranto(option)
            text, box = self.answer_box("Error")
            self.assertEqual(text, "Invalid install options")
            self.assertFalse(box["has_icon_control"], "no icon")
            self.assertEqual(self.finish(pid), INVALID)
            self.assertEqual(self.return_code(), 7)
        self.assertEqual(self.journal(), [], "no console call")

    def test_missing_server_keys_store_minus_1(self):
        cases = [
            ("no product key", [PRODUCT_KEY + "\\12.0", PRODUCT_KEY], "Unable to open registry REGKEY_ORVIS_PLM"),
            ("a version without its Common key", [COMMON_KEY],
             "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"),
        ]
        for name, removed, message in cases:
            with self.subTest(name):
                self.reset()
                saved = self.env.reg_query(PRODUCT_KEY, "CurVersion")
                for key in removed:
                    self.env.reg_delete(key)
                try:
                    pid = self.start_libranto()
                    text, box = self.answer_box("Libranto")
                    self.assertEqual(text, message)
                    self.assertTrue(box["has_icon_control"])
                    self.assertIn("style 0x30", self.run_log(), "the warning icon")
                    self.assertEqual(self.finish(pid), FAILURE)
                    self.assertEqual(self.return_code(), -1)
                    self.assertEqual(self.journal(), [], "no console call")
                finally:
                    self.restore_server_keys(saved)

    def test_unknown_standard_shows_its_box_and_keeps_the_jobs_before_it(self):
        pid = self.start_libranto("INSTALLSTANDARD=DIN;XYZ;ANSI")
        text, box = self.answer_box("Error", timeout=60)
        self.assertEqual(text, "no standard name found")
        self.assertFalse(box["has_icon_control"])
        self.assertEqual(self.finish(pid), INVALID, "XYZ and ANSI were asked for and are not there")
        self.assertEqual(self.return_code(), 87)
        log = self.run_log()
        self.assertIn("Job 0: QX2020_Kintra DIN", log)
        self.assertNotIn("QX2020_Kintra ANSI", log)
        self.assertEqual(self.store_libraries(), ["QX2020_Kintra DIN"])

    def restore_server_keys(self, saved):
        self.env.reg_add(PRODUCT_KEY, "CurVersion", saved[1] if saved else "12.0")
        self.env.reg_add(COMMON_KEY, "InstallLocation", "C:\\Program Files\\Velmora\\Data Management Server\\")
        self.env.reg_add(COMMON_KEY, "Language", "enu")


if __name__ == "__main__":
    main()
