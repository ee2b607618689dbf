"""What another process on the machine can make does not decide a run: the lock's and the console
job's former names made first and open to everyone change nothing, a process that refuses to be
asked after cannot pass for the run or console the lock names, and a handle that whoever started
Libranto made inheritable does not reach the console."""

import os
import re

from e2e_support import LOCK_KEY, SUCCESS, TAKEN_OVER, LibrantoScenario
from libranto_harness import main, wait_until

RUN_OF_ANSI = ["b2bmigrate", "b2bmigrate", "migratearkivemaster", "doeslibraryexist", "importlibrary"]


class WhatOthersMakeDecidesNothing(LibrantoScenario):

    scenario_timeout = 300

    def test_the_former_lock_and_job_names_made_by_another_process_change_nothing(self):
        report = os.path.join(self.work, "squatter.txt")
        if os.path.exists(report):
            os.unlink(report)

        def ended():
            with open(report, encoding="utf-8") as f:
                return f.read()

        # The squatter's proof: a console it starts in its job, held at the gate, is ended by it.
        self.reset(gate_ops="b2bmigrate")
        console = self.env.windows_path(os.path.join(self.console_folder, "Lattice.ORVISConsole.exe"))
        squatter = self.start_program(self.env.bin("squatter.exe"), [
            self.env.windows_path(report), console, "-Ob2bmigrate", "-S",
            "-L" + self.env.windows_path(os.path.join(self.work, "squatter-probe.log")), "-WA"])
        wait_until(lambda: os.path.exists(report) and ended() == "ended=1\n", 60,
                   message="the squatter ending the console in its job")
        self.assertEqual(self.journal(), [], "ended before it answered")
        self.reset()

        self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
        self.assertEqual(self.return_code(), 0)
        self.assertEqual(self.record()["Outcome"], "success")
        self.assertEqual(self.operations(), RUN_OF_ANSI, "every console call made and ended by itself")
        self.assertEqual(self.store_libraries(), ["QX2020_Kintra ANSI"])
        self.assertIn(squatter, [p["pid"] for p in self.ui.processes()], "still there, holding both names")
        self.assertEqual(ended(), "ended=1\n", "no console of the run entered its job")
        self.assertNotIn("could not be made", self.run_log())

    def test_a_process_that_refuses_to_be_asked_and_holds_the_keys_id_keeps_no_run_out(self):
        # A process that got the id of a killed run or of its console, its access list emptied. On
        # Windows the elevated run's right to open every process (SeDebugPrivilege) opens it and its
        # creation time tells it from the one the key names; under Wine, where every process is
        # one account's, that right changes nothing: the empty list refuses the run, and the rule
        # for a process that refuses an elevated run decides.
        for role, named in (("run", "its run"), ("console", "the console of its run")):
            with self.subTest(role=role):
                self.reset()
                report = os.path.join(self.work, f"sealed-{role}.txt")
                if os.path.exists(report):
                    os.unlink(report)

                def ready():
                    if not os.path.exists(report):
                        return None
                    with open(report, encoding="utf-8") as f:
                        found = re.match(r"^ready (\d+)\n$", f.read())
                    return int(found.group(1)) if found else None

                holder = self.start_wine_program(self.env.bin("sealed-holder.exe"),
                                                 [role, self.env.windows_path(report)])
                try:
                    wait_until(ready, 60, message="the holder naming itself in the lock")
                    pid = ready()
                    self.assertEqual(self.machine_lock()["ProcessId" if role == "run" else "ConsoleProcessId"], pid)

                    self.assertEqual(self.run_libranto("INSTALLSTANDARD=ANSI"), SUCCESS)
                    self.assertEqual(self.return_code(), 0)
                    self.assertEqual(self.operations(), RUN_OF_ANSI)
                    log = self.run_log()
                    self.assertIn("The run lock in HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\"
                                  f"Running names process {pid} as {named}, and that process refuses this elevated "
                                  "run (access denied (5)): no run of Libranto's or console of one would, so it "
                                  "counts as ended.", log)
                    self.assertIn(TAKEN_OVER, log)
                    self.assertIsNone(self.machine_lock(), "let go at the end")
                    self.assertIsNone(holder.poll(), "the holder still runs")
                finally:
                    # Nothing else may end it: a failed row must not leave it holding the next one's key.
                    if os.path.exists(report):
                        os.unlink(report)
                    try:
                        wait_until(lambda: holder.poll() is not None, 30, message="the holder's end")
                    finally:
                        if holder.poll() is None:
                            holder.kill()
                        self.env.reg_delete(LOCK_KEY)

    def test_a_handle_the_launcher_made_inheritable_is_not_valid_in_the_console(self):
        launcher = self.env.bin("inherit-launcher.exe")
        console = self.env.windows_path(os.path.join(self.console_folder, "Lattice.ORVISConsole.exe"))
        probe_log = os.path.join(self.work, "inherit-probe.log")
        if os.path.exists(probe_log):
            os.unlink(probe_log)
        # The probe itself: a console that the launcher starts directly inherits the event and sets it.
        direct = self.run_program(launcher, [console, "-Ob2bmigrate", "-S",
                                             "-L" + self.env.windows_path(probe_log), "-WA"], timeout=120)
        self.assertEqual(direct.status, 0, direct.stderr)
        self.assertRegex(direct.stdout, r"^exit=\d+ event=set handle=\d+\s*$")
        self.reset()

        through = self.run_program(launcher, [self.env.windows_path(self.libranto), "INSTALLSTANDARD=ANSI"],
                                   timeout=180)
        self.assertEqual(through.status, 0, through.stderr)
        found = re.match(r"^exit=(\d+) event=(\w+) handle=(\d+)\s*$", through.stdout)
        self.assertIsNotNone(found, through.stdout)
        self.assertEqual(found.group(1), "0", "the run succeeded")
        self.assertEqual(found.group(2), "clear", "no console set the launcher's event")
        self.assertEqual(self.operations(), RUN_OF_ANSI)
        consoles_log = os.path.join(self.temp_folder(), "B2Bmigration_Log.log")
        with open(consoles_log, encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.assertIn(f"handle {found.group(3)}: no event here", text, "the console was asked to probe it")


if __name__ == "__main__":
    main()
