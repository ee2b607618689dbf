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
from libranto_harness import main, wait_until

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

    # ---- the file that was checked is the file that starts ---------------------------------

    def console_copy(self, folder, journal=None):
        """A working copy of the development console's folder at folder (unix), scripted like the
        installed one; journal: where the copy journals its calls, when not where the installed
        one does."""
        os.makedirs(folder)
        for name in os.listdir(self.console_folder):
            source = os.path.join(self.console_folder, name)
            if os.path.isfile(source):
                shutil.copy2(source, os.path.join(folder, name))
        if journal is not None:
            test_ini = os.path.join(folder, "devserver-test.ini")
            with open(test_ini, encoding="utf-8") as f:
                text = f.read()
            with open(test_ini, "w", encoding="utf-8") as f:
                f.write(text.replace(self.env.windows_path(self.journal_path), self.env.windows_path(journal)))
        os.chmod(folder, 0o755)

    def test_a_console_missing_at_the_check_is_checked_before_its_first_start(self):
        # InstallLocation names a folder at the volume's root, where any account may make one;
        # the console's folder is there with everything but the console, which is put in place
        # (renamed in whole, so no start sees half a file) once the log says it does not exist.
        root = os.path.join(self.drive_c, "SrvMissing")
        for name, mode, starts in [("trusted", 0o755, True), ("Everyone may change it", 0o777, False)]:
            with self.subTest(name):
                self.reset()
                shutil.rmtree(root, ignore_errors=True)
                self.addCleanup(shutil.rmtree, root, True)
                folder = os.path.join(root, "ORVIS Console")
                self.console_copy(folder)
                os.chmod(root, 0o755)
                console = os.path.join(folder, CONSOLE_NAME)
                staged = os.path.join(root, "staged.exe")
                shutil.move(console, staged)
                os.chmod(staged, mode)
                self.env.reg_add(COMMON_KEY, "InstallLocation", "C:\\SrvMissing")
                pid = self.start_libranto("INSTALLSTANDARD=ANSI", "QUIET=1")
                wait_until(lambda: "does not exist (" in self.run_log(), 60, interval=0.01,
                           message="the check to find no console")
                os.replace(staged, console)
                status = self.finish(pid)
                log = self.run_log()
                shown = self.windows_c(console)
                self.assertIn("Console trust: " + shown + " does not exist (", log)
                self.assertIn("Console trust: " + shown + " is there now; it is checked before it starts.", log)
                if starts:
                    self.assertEqual(status, SUCCESS)
                    self.assertEqual(self.return_code(), 0)
                    self.assertIn("Console trust: only administrators can change " + shown, log)
                    entries = self.journal()
                    self.assertIn("importlibrary", [e["operation"] for e in entries])
                    for entry in entries:
                        self.assertEqual(entry["cwd"].rstrip("\\").lower(), self.windows_c(folder).lower())
                else:
                    self.assertEqual(status, FAILURE)
                    self.assertEqual(self.return_code(), -1)
                    self.assertEqual(self.journal(), [], "a console that Everyone may change was started")
                    self.assertIn(FOUND + shown + ": S-1-1-0 (Everyone) may ", log)
                    self.assertIn(UNSAFE_TEXT, log)
                    self.assertIn("the administrators can change the server console, so it was not started: " + shown,
                                  self.record()["Reason"])
                shutil.rmtree(root, ignore_errors=True)

    def test_a_link_on_the_install_location_re_pointed_after_the_check_changes_nothing(self):
        # InstallLocation through a link to the real server; a copy of the console elsewhere
        # journals to a file of its own. The link is made and re-pointed from the Unix side: a
        # link made inside Wine is no link, and a Unix link is no reparse point to Wine, so the
        # check passes and names the real place.
        link = os.path.join(self.drive_c, "SrvLink")
        other = os.path.join(self.work, "other-server")
        other_journal = os.path.join(self.work, "journal-other.jsonl")
        for path in (link,):
            if os.path.lexists(path):
                os.unlink(path)
        shutil.rmtree(other, ignore_errors=True)
        if os.path.exists(other_journal):
            os.unlink(other_journal)
        self.reset(gate_ops="b2bmigrate")
        self.console_copy(os.path.join(other, "ORVIS Console"), journal=other_journal)
        self.addCleanup(shutil.rmtree, other, True)
        os.symlink(self.server_folder, link)
        self.addCleanup(lambda: os.path.lexists(link) and os.unlink(link))
        self.env.reg_add(COMMON_KEY, "InstallLocation", "C:\\SrvLink")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI", "QUIET=1")
        self.wait_at_gate()
        os.unlink(link)
        os.symlink(other, link)
        self.release_gate()
        # The server refuses the administrator's sign-on; the migration signs on again with
        # Windows authentication, and that call waits at the gate too.
        self.wait_at_gate()
        self.release_gate()
        self.assertEqual(self.finish(pid), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertFalse(os.path.exists(other_journal), "the link's new target was started")
        entries = self.journal()
        operations = [e["operation"] for e in entries]
        self.assertEqual(operations[0], "b2bmigrate")
        self.assertIn("migratearkivemaster", operations)
        self.assertIn("importlibrary", operations)
        named = "C:\\SrvLink\\ORVIS Console\\" + CONSOLE_NAME
        real = self.windows_c(os.path.join(self.console_folder, CONSOLE_NAME))
        for entry in entries:
            # The command line names the console as it was named; the file that ran is the held
            # one, in its own folder.
            self.assertEqual(entry["argv"][0], named)
            self.assertEqual(entry["cwd"].rstrip("\\").lower(), self.windows_c(self.console_folder).lower())
        log = self.run_log()
        self.assertIn("Console trust: only administrators can change " + real, log)
        calls = [l for l in log.splitlines() if "Console call: " in l]
        self.assertEqual(len(calls), len(entries))
        for line in calls:
            self.assertIn('Console call: "' + named + '" -O', line)
            self.assertIn("(started as " + real + ", its final path, in the working folder " +
                          self.windows_c(self.console_folder) + ")", line)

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
