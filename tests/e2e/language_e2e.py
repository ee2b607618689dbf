"""The server's language under Wine: what a person sees comes in the language of the server's
"Language" value, and the console receives exactly what an English server's run sends, the
default administrator name apart."""

from e2e_support import (CANCELLED, COMMON_KEY, FAILURE, PRODUCT_CAPTION, LibrantoScenario)
from libranto_harness import main

HEADING, COUNT, CANCEL = 1000, 1003, 1004


class ServerLanguage(LibrantoScenario):

    def tearDown(self):
        self.env.reg_add(COMMON_KEY, "Language", "enu")
        super().tearDown()

    def set_language(self, code):
        if code is None:
            self.env.reg_delete(COMMON_KEY, "Language")
        else:
            self.env.reg_add(COMMON_KEY, "Language", code)

    def progress(self, timeout=60):
        hwnd = self.ui.wait_for_window(PRODUCT_CAPTION, cls="#32770", timeout=timeout)
        return hwnd, {c["id"]: c for c in self.ui.controls(hwnd)}

    def run_to_the_warning(self, code, caption):
        """Two libraries, the first import answering 15: the progress dialog read while the
        import is held at the gate, then the warning answered. Returns the dialog's controls,
        the warning's text and the console's argument lists."""
        self.reset(answers=["importlibrary#1=15"], gate_ops="importlibrary")
        self.set_language(code)
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN")
        self.wait_at_gate()
        _, controls = self.progress()
        self.release_gate()
        text, _ = self.answer_box(caption, timeout=60)
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.return_code(), 15)
        return controls, text, [entry["argv"] for entry in self.journal()]

    def test_a_french_server_speaks_french_and_the_console_hears_what_it_always_heard(self):
        controls, text, french = self.run_to_the_warning("fra", "Erreur")
        self.assertEqual(controls[HEADING]["text"], "Importation de la biblioth\u00e8que QX2020_Kintra ANSI...")
        self.assertEqual(controls[COUNT]["text"], "0 sur 2 biblioth\u00e8ques import\u00e9es.")
        self.assertEqual(controls[CANCEL]["text"], "&Annuler")
        self.assertEqual(text, "L'importation de la biblioth\u00e8que a \u00e9chou\u00e9.")
        log = self.run_log()
        self.assertIn('Language of the texts shown: French (server language code "fra")', log)
        self.assertIn("Message box [Erreur] style 0x30: L'importation de la biblioth\u00e8que a \u00e9chou\u00e9.", log)
        self.assertIn("Phase: imports", log, "the run log's own lines stay English")

        controls, text, english = self.run_to_the_warning("enu", "Error")
        self.assertEqual(controls[HEADING]["text"], "Importing QX2020_Kintra ANSI library...")
        self.assertEqual(text, "Importing library failed.")
        self.assertTrue(english)
        expected = [["-VUAdministrateur" if arg == "-VUadministrator" else arg for arg in argv] for argv in english]
        self.assertIn("-VUAdministrateur", french[0])
        self.assertEqual(french, expected)

    def test_the_code_is_compared_without_regard_to_case(self):
        controls, text, _ = self.run_to_the_warning("FRA", "Erreur")
        self.assertEqual(controls[HEADING]["text"], "Importation de la biblioth\u00e8que QX2020_Kintra ANSI...")
        self.assertEqual(text, "L'importation de la biblioth\u00e8que a \u00e9chou\u00e9.")

    def test_a_german_server_speaks_german(self):
        controls, text, argvs = self.run_to_the_warning("deu", "Fehler")
        self.assertEqual(controls[HEADING]["text"], "Bibliothek QX2020_Kintra ANSI wird importiert...")
        self.assertEqual(controls[COUNT]["text"], "0 von 2 Bibliotheken importiert.")
        self.assertEqual(controls[CANCEL]["text"], "&Abbrechen")
        self.assertEqual(text, "Fehler beim Importieren der Bibliothek.")
        self.assertIn("-VUadministrator", argvs[0], "the German administrator shares the English name")

    def test_an_unknown_code_or_no_language_value_keeps_english(self):
        for code in ("xyz", None):
            with self.subTest(code=code):
                controls, text, _ = self.run_to_the_warning(code, "Error")
                self.assertEqual(controls[HEADING]["text"], "Importing QX2020_Kintra ANSI library...")
                self.assertEqual(controls[COUNT]["text"], "0 of 2 libraries imported.")
                self.assertEqual(controls[CANCEL]["text"], "&Cancel")
                self.assertEqual(text, "Importing library failed.")
                self.assertIn("Language of the texts shown: English", self.run_log())

    def test_the_server_prompt_in_russian(self):
        self.reset(answers=["b2bmigrate#1=1", "b2bmigrate#2=1"])
        self.set_language("rus")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI")
        hwnd = self.ui.wait_for_window("\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430", cls="#32770",
                                       timeout=60)
        controls = {c["id"]: c for c in self.ui.controls(hwnd)}
        self.assertEqual(controls[6000]["text"],
                         "\u041d\u0435\u0432\u0435\u0440\u043d\u043e\u0435 \u0438\u043c\u044f "
                         "\u043f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u0442\u0435\u043b\u044f "
                         "\u0438\u043b\u0438 \u043f\u0430\u0440\u043e\u043b\u044c "
                         "\u0430\u0434\u043c\u0438\u043d\u0438\u0441\u0442\u0440\u0430\u0442\u043e\u0440\u0430 "
                         "Velmora Arkive.")
        self.assertEqual(controls[1]["text"], "&\u041f\u043e\u0432\u0442\u043e\u0440\u0438\u0442\u044c")
        self.assertEqual(controls[2]["text"], "\u041e\u0442\u043c\u0435\u043d\u0430")
        self.assertEqual(controls[1122]["text"], "administrator", "the account name is not translated")
        self.ui.click(hwnd, id=2)
        self.assertEqual(self.finish(pid), CANCELLED)
        self.assertEqual(self.return_code(), -2)


if __name__ == "__main__":
    main()
