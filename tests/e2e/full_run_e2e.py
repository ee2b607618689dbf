"""The whole job against the development server: a run with no arguments, then a second run
that finds every library already installed."""

from e2e_support import LIBRARY_NAMES, SUCCESS, LibrantoScenario
from libranto_harness import main


class FullRun(LibrantoScenario):

    def test_no_arguments_loads_all_thirteen_libraries_then_finds_them_installed(self):
        self.assertEqual(self.run_libranto(), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(sorted(self.store_libraries()), sorted(LIBRARY_NAMES))
        journal = self.journal()
        ops = [e["operation"] for e in journal]
        self.assertEqual(ops[:3], ["b2bmigrate", "b2bmigrate", "migratearkivemaster"])
        self.assertEqual(ops[3:], ["doeslibraryexist", "importlibrary"] * 13)
        # The first sign-on with the default administrator and an empty password is refused;
        # everything after it signs on with the Windows account.
        self.assertEqual(journal[0]["answer"], 1)
        self.assertIn("-VUadministrator", journal[0]["argv"])
        self.assertIn("-VP", journal[0]["argv"])
        for entry in journal[1:]:
            self.assertIn("-WA", entry["argv"])
            self.assertFalse(any(a.startswith("-VU") or a.startswith("-VP") for a in entry["argv"]))
        for entry in journal:
            self.assertEqual(entry["cwd"].rstrip("\\").lower(),
                             "c:\\program files\\velmora\\data management server\\orvis console")
        imports = [e for e in journal if e["operation"] == "importlibrary"]
        self.assertEqual([e["answer"] for e in imports], [0] * 13)
        first = imports[0]["argv"]
        self.assertEqual(first[1:6], ["-Oimportlibrary", "-NQX2020_Kintra ANSI", "-S", "-ZIP",
                                      "-DF" + self.env.windows_path(self.env.bin("KintraANSI.zip"))])
        self.assertTrue(first[6].startswith("-L") and first[6].endswith("\\Import_KintraANSI.zip.log"), first[6])
        log = self.run_log()
        self.assertIn("Result code 0 stored", log)
        self.assertIn("exit status 0", log)

        # Again: every library is there now.
        self.script()
        self.assertEqual(self.run_libranto(), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        ops = self.operations()
        self.assertEqual(ops.count("importlibrary"), 13, "only the first run imported")
        second_log = self.run_log().split("===== Libranto")[-1]
        for name in LIBRARY_NAMES:
            self.assertIn(f"Progress dialog: [{name} library already installed.]", second_log)


if __name__ == "__main__":
    main()
