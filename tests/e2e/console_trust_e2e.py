"""Only a console that only administrators can change is started: an InstallLocation that names
no fixed place, a console, its folder, a library beside it, a subfolder or a library in one, or a
folder above it that Everyone may change (the Unix "other" write bit, which Wine turns into
Everyone's write rights), all end the run with -1 before any console starts; ALLOWUNSAFECONSOLE=1 accepts it. The program's folder and
deployment settings that others may read are warned about. Every mode changed here is restored:
other scenarios share the prefix."""

import os
import shutil
import stat

from e2e_support import COMMON_KEY, FAILURE, SUCCESS, LibrantoScenario
from libranto_harness import main

UNSAFE_TEXT = "Accounts other than the administrators can change the server's console. It was not started."
NO_COMMON_KEY_TEXT = "Unable to open registry HKLM\\[REGKEY_ORVIS_PLM]\\CurVersion\\Common\\InstallLocation"
CONSOLE_NAME = "Lattice.ORVISConsole.exe"
FOUND = "Console trust: other accounts can change the server console: "


class ConsoleTrust(LibrantoScenario):

    scenario_timeout = 300

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        value = cls.env.reg_query(COMMON_KEY, "InstallLocation")
        cls.install_location = value[1] if value else None

    def setUp(self):
        super().setUp()
        self.addCleanup(self.restore_install_location)

    def restore_install_location(self):
        self.env.reg_add(COMMON_KEY, "InstallLocation", self.install_location)

    def chmod_until_the_end(self, path, add=0, remove=0):
        """Changes a mode for this test alone."""
        mode = stat.S_IMODE(os.stat(path).st_mode)
        self.addCleanup(os.chmod, path, mode)
        os.chmod(path, (mode | add) & ~remove)

    def windows_c(self, path):
        """C:\\... for a path inside the prefix's drive_c."""
        return "C:" + path[len(self.drive_c):].replace("/", "\\")

    def assert_nothing_started(self, box_text):
        text, _ = self.answer_box("Libranto")
        self.assertEqual(text, box_text)

    # ---- InstallLocation that names no fixed place -----------------------------------------

    def test_an_install_location_that_is_no_fully_qualified_path_starts_nothing(self):
        # The run's working folder on C:, so that "\ORVIS Console\..." names C:\ORVIS Console,
        # where any authenticated user may create it, and "Srv" a folder below this one.
        work = os.path.join(self.drive_c, "users", "Public", "LibrantoTrustWork")
        os.makedirs(work, exist_ok=True)
        self.addCleanup(shutil.rmtree, work, True)
        cases = [
            ("absent", None, self.drive_c, " (InstallLocation absent or empty)"),
            ("empty", "", self.drive_c, " (InstallLocation absent or empty)"),
            ("relative", "Srv", os.path.join(work, "Srv"), ' (InstallLocation "Srv" is no fully qualified path)'),
        ]
        for name, value, planted_at, why in cases:
            with self.subTest(name):
                self.reset()
                if value is None:
                    self.env.reg_delete(COMMON_KEY, "InstallLocation")
                else:
                    self.env.reg_add(COMMON_KEY, "InstallLocation", value)
                # A working copy of the development console, scripted to write this test's
                # journal: started from there, it would leave a line in it.
                planted = os.path.join(planted_at, "ORVIS Console")
                self.assertFalse(os.path.exists(planted))
                shutil.copytree(self.console_folder, planted)
                try:
                    pid = self.start_program(self.libranto, ["INSTALLSTANDARD=ANSI"], cwd=self.windows_c(work))
                    self.assert_nothing_started(NO_COMMON_KEY_TEXT)
                    status = self.finish(pid)
                finally:
                    shutil.rmtree(planted, ignore_errors=True)
                self.assertEqual(status, FAILURE)
                self.assertEqual(self.return_code(), -1)
                self.assertEqual(self.journal(), [], "a planted console was started")
                log = self.run_log()
                self.assertIn("Server console not located: " + NO_COMMON_KEY_TEXT + why, log)
                self.assertNotIn("Console call:", log)
                self.assertEqual(self.record()["Reason"],
                                 "the server console could not be located: " + NO_COMMON_KEY_TEXT + why)

    # ---- a console that Everyone may change -----------------------------------------------

    def unsafe_places(self):
        """(name, unix paths to make writable by Everyone, how the log names them: the run's Reason
        names the first)."""
        library = os.path.join(self.console_folder, "Lattice.Planted.dll")
        subfolder = os.path.join(self.console_folder, "de")
        resources = os.path.join(subfolder, "Lattice.ORVISConsole.resources.dll")
        return [
            ("the console's folder", [self.console_folder], [self.windows_c(self.console_folder)]),
            ("the console file", [os.path.join(self.console_folder, CONSOLE_NAME)],
             [self.windows_c(os.path.join(self.console_folder, CONSOLE_NAME))]),
            ("a library beside it", [library], [self.windows_c(library)]),
            ("the install folder", [self.server_folder], [self.windows_c(self.server_folder)]),
            ("a subfolder and a resource library in it", [subfolder, resources],
             [self.windows_c(subfolder), self.windows_c(resources)]),
            ("a subfolder alone", [subfolder], [self.windows_c(subfolder)]),
        ]

    def make_library_beside_the_console(self):
        library = os.path.join(self.console_folder, "Lattice.Planted.dll")
        shutil.copy2(os.path.join(self.console_folder, "devserver.ini"), library)
        os.chmod(library, 0o644)
        self.addCleanup(os.unlink, library)

    def make_subfolder_with_a_library(self):
        """The console's folder gains de\\ with a satellite resource library, as a localized
        server has; the walk reads below the console's folder."""
        subfolder = os.path.join(self.console_folder, "de")
        os.mkdir(subfolder, 0o755)
        self.addCleanup(shutil.rmtree, subfolder, True)
        library = os.path.join(subfolder, "Lattice.ORVISConsole.resources.dll")
        shutil.copy2(os.path.join(self.console_folder, "devserver.ini"), library)
        os.chmod(library, 0o644)

    def test_a_console_that_everyone_may_change_is_not_started(self):
        self.make_library_beside_the_console()
        self.make_subfolder_with_a_library()
        for name, paths, shown in self.unsafe_places():
            with self.subTest(name):
                self.reset()
                modes = [(path, stat.S_IMODE(os.stat(path).st_mode)) for path in paths]
                for path, mode in modes:
                    os.chmod(path, mode | stat.S_IWOTH)
                try:
                    pid = self.start_libranto("INSTALLSTANDARD=ANSI")
                    self.assert_nothing_started(UNSAFE_TEXT)
                    status = self.finish(pid)
                finally:
                    for path, mode in modes:
                        os.chmod(path, mode)
                self.assertEqual(status, FAILURE)
                self.assertEqual(self.return_code(), -1)
                self.assertEqual(self.journal(), [], "the console was started")
                log = self.run_log()
                self.assertNotIn("Console call:", log)
                for place in shown:
                    line = next((l for l in log.splitlines() if FOUND + place + ": " in l), None)
                    self.assertIsNotNone(line, f"no line names {place}")
                    # Wine's descriptor: Everyone with 0x1301ff for the "other" write bit, which
                    # holds DELETE and, for a file or a folder whose files are used, write data
                    # (add file) too.
                    self.assertIn(": S-1-1-0 (Everyone) may ", line)
                    self.assertIn("DELETE", line)
                    if paths != [self.server_folder]:
                        self.assertIn("write data or add file", line)
                self.assertIn("the administrators can change the server console, so it was not started: " + shown[0],
                              self.record()["Reason"])
                self.assertEqual(self.record()["ExitStatus"], FAILURE)

    def test_allow_unsafe_console_1_starts_it_all_the_same_and_says_so(self):
        self.make_library_beside_the_console()
        _, [path], [shown] = self.unsafe_places()[2]
        self.chmod_until_the_end(path, add=stat.S_IWOTH)
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", "allowunsafeconsole=1"), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertIn("importlibrary", self.operations())
        log = self.run_log()
        self.assertIn(FOUND + shown + ": S-1-1-0 (Everyone) may ", log)
        self.assertIn("ALLOWUNSAFECONSOLE=1 accepts it: the console is started all the same.", log)
        # Any other value does not.
        self.reset()
        pid = self.start_libranto("INSTALLSTANDARD=ANSI", "ALLOWUNSAFECONSOLE=yes")
        self.assert_nothing_started(UNSAFE_TEXT)
        self.assertEqual(self.finish(pid), FAILURE)
        self.assertEqual(self.journal(), [])

    # ---- the program's folder and its deployment settings ---------------------------------

    def test_deployment_settings_with_a_password_that_everyone_may_read_are_warned_about(self):
        folder = self.own_program_folder("[Database]\nDefaultPassword=HarborLightsX@73914\n")
        ini = os.path.join(folder, "Libranto.ini")
        warning = ("Warning: the deployment settings in " + self.env.windows_path(ini) +
                   " hold a database password that accounts other than the administrators can read: "
                   "S-1-1-0 (Everyone) may ")
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", "QUIET=1"), SUCCESS)
        self.assertIn(warning, self.run_log())
        self.reset()
        os.chmod(ini, 0o640)
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", "QUIET=1"), SUCCESS)
        log = self.run_log()
        self.assertIn("Deployment settings: default and fallback database passwords **** from " +
                      self.env.windows_path(ini), log)
        self.assertNotIn("Warning: the deployment settings", log)

    def test_a_program_folder_that_everyone_may_change_is_warned_about_and_the_run_goes_on(self):
        folder = self.own_program_folder()
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", "QUIET=1"), SUCCESS)
        prefix = "Warning: accounts other than the administrators can change the program's folder"
        log = self.run_log()
        self.assertNotIn(prefix, log)
        # The installed layout: owned by the run's account, Everyone may only read.
        self.assertIn("Console trust: only administrators can change " +
                      self.windows_c(os.path.join(self.console_folder, CONSOLE_NAME)), log)
        self.assertRegex(log, r"Console trust: the console's folder and its subfolders hold [1-9][0-9]* entries, "
                              r"read in [0-9]+ ms\.\n")
        self.reset()
        os.chmod(folder, 0o757)
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", "QUIET=1"), SUCCESS)
        lines = [l for l in self.run_log().splitlines() if prefix in l]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(self.env.windows_path(folder) + ": S-1-1-0 (Everyone) may ", lines[0])
        self.assertEqual(self.store_libraries(), ["QX2020_Kintra ANSI"])


if __name__ == "__main__":
    main()
