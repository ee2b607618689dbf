"""Names planted where Libranto writes its logs. A link at the run log's name, before the run or
while a console is held, never gets a line: the log is a file checked once and written through
its one handle. Links at the console's log names are left alone where the temporary folder is
shared: the console's logs then go to a folder of the run's own.

Under Wine a Unix symbolic link is what a link is on Windows: not a reparse point there, but the
file's final path names its target. A Unix hard link is a file with two names. Every process is
one account, so a file of another owner shows only in the native tests.

The run log's folder is held open, not shared for deleting, and the file is made through that
handle (NtCreateFile relative to it). Under Wine a folder so held can still be renamed from the
Unix side; the path read back through the held handle then names the old path, and a file made
by that path would land in whatever replaced it, while one made relative to the handle lands in
the held folder. On Windows the rename itself is refused while the folder is held."""

import ctypes
import os
import re
import stat
import threading
import time
from datetime import datetime, timedelta, timezone

from e2e_support import SUCCESS, FAILURE, LibrantoScenario
from libranto_harness import main

LAST_LINE = re.compile(r"Run ends: success, result code 0, exit status 0: ")
CRASH_LINE = re.compile(r"Run ends: failure, result code -4, exit status 1603: Libranto crashed: exception 0xC0000005")
NEW_NAME = re.compile(r"^Libranto-\d{8}T\d{6}Z-\d+-[0-9a-f]{8}\.log$")
OWN_FOLDER = re.compile(r"^Libranto-[0-9a-f]{16}$")
TARGET_TEXT = "a file the run must not touch\n"


class PlantedLogNames(LibrantoScenario):

    scenario_timeout = 300

    def setUp(self):
        super().setUp()
        self.planted = []
        self.addCleanup(self.remove_planted)

    def remove_planted(self):
        for path in self.planted:
            if os.path.lexists(path):
                os.unlink(path)

    def plant(self, path, target, hard=False):
        """A link at path to target (a new file holding TARGET_TEXT)."""
        with open(target, "w", encoding="utf-8") as f:
            f.write(TARGET_TEXT)
        self.planted += [target, path]
        if os.path.lexists(path):
            os.unlink(path)
        (os.link if hard else os.symlink)(target, path)

    def assert_untouched(self, target):
        with open(target, encoding="utf-8") as f:
            self.assertEqual(f.read(), TARGET_TEXT, f"{target} was written to")

    def unix_path(self, windows_path):
        """C:\\... in the prefix; Z:\\... the Unix root."""
        drive, rest = windows_path[0].upper(), windows_path[2:].replace("\\", "/").lstrip("/")
        if drive == "Z":
            return "/" + rest
        self.assertEqual(drive, "C", windows_path)
        return os.path.join(self.drive_c, rest)

    def written_log(self):
        """The file the record names as the run's log, read whole; its Unix path and lines."""
        name = self.record().get("LogFile")
        self.assertTrue(name, "the record names the log")
        path = self.unix_path(name)
        self.planted.append(path)
        with open(path, encoding="utf-8") as f:
            lines = [line.split(" ", 2)[2] for line in f.read().splitlines()]
        return path, lines

    # ---- the run log ------------------------------------------------------------------------

    def test_links_at_the_usual_name_get_nothing_and_the_log_goes_beside_them(self):
        for kind, hard, why in (("symbolic link", False, "it leads to "),
                                ("hard link", True, "it has 2 names (a hard link)")):
            with self.subTest(kind):
                self.reset()
                log = self.log_path()
                target = os.path.join(self.temp_folder(), f"target-{hard}.txt")
                self.plant(log, target, hard)

                self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
                self.assert_untouched(target)
                path, lines = self.written_log()
                self.assertEqual(os.path.dirname(path), self.temp_folder())
                self.assertRegex(os.path.basename(path), NEW_NAME)
                self.assertTrue(lines[0].startswith("The run log is not written to "), lines[0])
                self.assertIn("Libranto.log: " + why, lines[0])
                self.assertTrue(lines[1].startswith("===== Libranto "), lines[1])
                self.assertRegex(lines[-1], LAST_LINE)
                self.assertIn("QX2020_Kintra ANSI", self.store_libraries())
                self.remove_planted()

    def test_a_link_at_a_logfile_path_gets_nothing(self):
        asked = os.path.join(self.work, "asked.log")
        target = os.path.join(self.work, "asked-target.txt")
        self.plant(asked, target)

        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI", "LOGFILE=" + self.env.windows_path(asked)),
                         SUCCESS)
        self.assert_untouched(target)
        path, lines = self.written_log()
        self.assertNotEqual(os.path.realpath(path), os.path.realpath(target))
        self.assertRegex(os.path.basename(path), NEW_NAME)
        self.assertIn("asked.log: it leads to ", "\n".join(lines))
        self.assertRegex(lines[-1], LAST_LINE)

    def test_a_log_renamed_and_replaced_by_a_link_while_a_console_is_held_keeps_every_line(self):
        self.script(gate_ops="importlibrary")
        pid = self.start_libranto("INSTALLSTANDARD=ANSI;DIN")
        self.wait_at_gate()
        log = self.log_path()
        moved = log + ".moved"
        target = os.path.join(self.temp_folder(), "swapped-target.txt")
        # Windows would refuse the rename (the log is not shared for deleting); Unix does not ask.
        os.rename(log, moved)
        self.planted.append(moved)
        self.plant(log, target)
        with open(moved, encoding="utf-8") as f:
            lines_before = len(f.read().splitlines())

        self.release_gate()
        self.wait_at_gate()
        fault = self.run_program(self.env.bin("remote-fault.exe"), [str(pid)])
        self.assertEqual(fault.status, 0, fault.stderr)
        self.assertEqual(self.finish(pid, timeout=60), FAILURE)

        self.assert_untouched(target)
        with open(moved, encoding="utf-8") as f:
            lines = [line.split(" ", 2)[2] for line in f.read().splitlines()]
        self.assertGreater(len(lines), lines_before + 1, "the lines after the swap")
        later = lines[lines_before:]
        self.assertTrue(any(line.startswith("Console answered 0") for line in later), "\n".join(later))
        self.assertTrue(any(line.startswith("Console call: ") and "-Oimportlibrary" in line for line in later),
                        "\n".join(later))
        self.assertRegex(lines[-1], CRASH_LINE)
        self.script()
        self.release_gate()
        self.wait_consoles_gone()

    def test_a_log_folder_swapped_for_a_link_while_the_run_opens_it_keeps_the_log_out_of_the_links_target(self):
        logs = os.path.join(self.work, "swapped-logs")
        held = logs + ".link"
        target = os.path.join(self.work, "swapped-logs-target")
        for path in (logs, held, target):
            if os.path.islink(path):
                os.unlink(path)
            elif os.path.isdir(path):
                for name in os.listdir(path):
                    os.unlink(os.path.join(path, name))
                os.rmdir(path)
        os.makedirs(logs)
        os.makedirs(target)
        os.symlink(target, held)
        asked = self.env.windows_path(os.path.join(logs, "run.log"))

        stop = threading.Event()
        swaps = [0]

        libc = ctypes.CDLL(None, use_errno=True)
        at_fdcwd, rename_exchange = -100, 2

        def exchange():
            if libc.renameat2(at_fdcwd, logs.encode(), at_fdcwd, held.encode(), rename_exchange) != 0:
                raise OSError(ctypes.get_errno(), "renameat2")

        def swap():
            # The folder's name leads by turns to the folder and to a link to the target, and is
            # never missing (an exchange, in one step): the run never makes the folder anew.
            # Every few milliseconds. With no pause at all, Wine let the log reach the link's
            # target (seen): its GetFinalPathNameByHandleW answers from the name the folder was
            # opened by (after a rename it still names the old path), so a folder opened through
            # the link an instant earlier can be named as the real one. On Windows the answer
            # comes from the open folder itself.
            while not stop.is_set():
                exchange()
                time.sleep(0.002)
                exchange()
                swaps[0] += 1
                time.sleep(0.002)

        for attempt in range(8):
            with self.subTest(run=attempt):
                self.reset()
                stop.clear()
                swapper = threading.Thread(target=swap)
                swapper.start()
                try:
                    status = self.run_libranto("INSTALLSTANDARD=ANSI", "LOGFILE=" + asked)
                finally:
                    stop.set()
                    swapper.join()
                self.assertEqual(status, SUCCESS)
                self.assertEqual(os.listdir(target), [], "the link's target got a file")
                path, lines = self.written_log()
                self.assertRegex(lines[-1], LAST_LINE)
                # Elsewhere than asked (the folder was a link when the run opened it, or what the
                # file showed through its handle after a swap did not pass): the first line says why.
                if os.path.realpath(path) != os.path.realpath(os.path.join(logs, "run.log")):
                    self.assertTrue(lines[0].startswith(("The run log cannot be written to " + asked,
                                                         "The run log is not written to " + asked)), lines[0])
        self.assertGreater(swaps[0], 10, "the folder was swapped while the runs opened it")
        self.assertTrue(os.path.isdir(logs) and not os.path.islink(logs))
        for name in os.listdir(logs):
            os.unlink(os.path.join(logs, name))
        os.rmdir(logs)
        os.unlink(held)
        os.rmdir(target)

    def test_a_log_with_two_names_and_fallback_names_made_in_advance_still_leaves_a_log(self):
        temp = self.temp_folder()
        log = self.log_path()
        other = os.path.join(temp, "second-name.txt")
        with open(other, "w", encoding="utf-8") as f:
            f.write(TARGET_TEXT)
        self.planted += [other, log]
        os.link(other, log)
        # Every id up to well past the last process's (Wine hands freed ones out again, low ones
        # too) and the seconds the run may start in: every name a log beside the refused one
        # would get without a random part.
        probe = self.start_program("C:\\windows\\system32\\cmd.exe", ["/c", "exit"])
        self.finish(probe, timeout=60)
        now = datetime.now(timezone.utc)
        pids = range(4, probe + 1024, 4)
        seconds = [(now + timedelta(seconds=s)).strftime("%Y%m%dT%H%M%SZ") for s in range(-1, 30)]
        for second in seconds:
            for pid in pids:
                name = os.path.join(temp, f"Libranto-{second}-{pid}.log")
                with open(name, "w", encoding="utf-8"):
                    pass
                self.planted.append(name)

        pid = self.start_libranto("INSTALLSTANDARD=ANSI")
        self.assertEqual(self.finish(pid), SUCCESS)
        self.assertIn(pid, pids, "the names made in advance covered the run's id")
        self.assert_untouched(other)
        path, lines = self.written_log()
        self.assertEqual(os.path.dirname(path), temp)
        self.assertRegex(os.path.basename(path), NEW_NAME)
        self.assertIn(os.path.basename(path).split("-")[1], seconds)
        self.assertTrue(lines[0].startswith("The run log is not written to "), lines[0])
        self.assertIn("Libranto.log: it has 2 names (a hard link)", lines[0])
        self.assertRegex(lines[-1], LAST_LINE)

    # ---- the console's logs -----------------------------------------------------------------

    def console_log_paths(self):
        """The -L paths of the console's calls, by operation (a retried call gives the same one)."""
        paths = {}
        for entry in self.journal():
            for argument in entry["argv"]:
                if argument.startswith("-L"):
                    paths.setdefault(entry["operation"], set()).add(argument[2:])
        return paths

    def plant_console_log_links(self):
        temp = self.temp_folder()
        targets = []
        for name in ("B2Bmigration_Log.log", "Import_KintraANSI.zip.log"):
            target = os.path.join(temp, name + ".target")
            self.plant(os.path.join(temp, name), target)
            targets.append(target)
        return targets

    def test_console_log_links_in_the_accounts_own_temporary_folder_leave_the_command_lines_as_they_are(self):
        self.plant_console_log_links()
        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
        temp = self.record()["LogFile"].rsplit("\\", 1)[0]
        paths = self.console_log_paths()
        self.assertEqual(paths["b2bmigrate"], {temp + "\\B2Bmigration_Log.log"})
        self.assertEqual(paths["migratearkivemaster"], {temp + "\\KAM_MigrationLog.log"})
        self.assertEqual(paths["importlibrary"], {temp + "\\Import_KintraANSI.zip.log"})
        self.assertNotIn("console's logs go to", self.run_log())

    def test_console_log_links_in_a_shared_temporary_folder_are_left_alone(self):
        temp = self.temp_folder()
        mode = os.stat(temp).st_mode
        # Wine gives Everyone the right to add files from the "other" write bit.
        os.chmod(temp, mode | stat.S_IWOTH)
        self.addCleanup(os.chmod, temp, stat.S_IMODE(mode))
        targets = self.plant_console_log_links()

        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
        for target in targets:
            self.assert_untouched(target)
        temp_windows = self.record()["LogFile"].rsplit("\\", 1)[0]
        paths = self.console_log_paths()
        folders = {p.rsplit("\\", 1)[0] for op in paths for p in paths[op]}
        self.assertEqual(len(folders), 1, paths)
        own = folders.pop()
        self.assertEqual(own.rsplit("\\", 1)[0], temp_windows)
        self.assertRegex(own.rsplit("\\", 1)[1], OWN_FOLDER)
        self.assertEqual(paths["importlibrary"], {own + "\\Import_KintraANSI.zip.log"})
        self.assertIn(f"the console's logs go to {own}, a folder of this run's own.", self.run_log())
        own_unix = self.unix_path(own)
        self.assertTrue(os.path.isfile(os.path.join(own_unix, "B2Bmigration_Log.log")),
                        "the console wrote its log there")
        for name in os.listdir(own_unix):
            os.unlink(os.path.join(own_unix, name))
        os.rmdir(own_unix)


if __name__ == "__main__":
    main()
