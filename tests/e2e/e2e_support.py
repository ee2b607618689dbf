"""Shared ground of the end-to-end scenarios: Libranto.exe under Wine against the development
server, installed from its MSI into the session's prefix, driven from outside."""

import glob
import json
import os
import shutil
import sys
import time

from libranto_harness import HarnessError, Scenario, wait_until

RETURN_KEY = "HKCU\\Software\\Velmora\\ZBLibrary\\Setup"
STATUS_KEY = "HKCU\\Software\\Velmora\\Trunnel\\Version11\\Setups\\InstallStatus"
RECORD_KEY = "HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun"
# The machine lock: a volatile key naming the run that holds the machine and its last console.
LOCK_KEY = "HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running"
TAKEN_OVER = "The previous run ended without letting go of the machine (killed or crashed); this run goes on."
RECORD_VALUES = ("ResultCode", "ExitStatus", "Outcome", "Reason", "Version", "Account", "Started", "Ended", "LogFile")
CONSOLE_EXE = "lattice.orvisconsole.exe"
PRODUCT_KEY = "HKLM\\Software\\Velmora\\PLM"
COMMON_KEY = PRODUCT_KEY + "\\12.0\\Common"
PRODUCT_CAPTION = "Catalix Libraries for Kintra 2020"
CREDENTIALS_CAPTION = "Installation"

# The catalog as the program holds it (deployment/DeploymentData.cpp), read the way the
# development server's archives are made from it.
_TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(_TOP, "tools", "devserver", "tools"))
sys.dont_write_bytecode = True  # keep the source tree clean
import deployment_data  # noqa: E402

CATALOG = deployment_data.read(os.path.join(_TOP, "deployment", "DeploymentData.cpp"))["g_catalog"]
LIBRARY_NAMES = [library.name for library in CATALOG]
ARCHIVES = [library.archive for library in CATALOG]

# Exit statuses, full (read through the UI driver).
SUCCESS, CANCELLED, FAILURE, INVALID = 0, 1602, 1603, 1639


class LibrantoScenario(Scenario):
    """A scenario with the development server installed and reset before every test."""

    scenario_timeout = 240
    install_server = True
    # Written to devserver.ini beside the console for this class; None keeps the shipped one.
    server_config = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = cls.env
        cls.drive_c = os.path.join(env.prefix, "drive_c")
        cls.server_folder = os.path.join(cls.drive_c, "Program Files", "Velmora", "Data Management Server")
        cls.console_folder = os.path.join(cls.server_folder, "ORVIS Console")
        cls.data_folder = os.path.join(cls.drive_c, "ProgramData", "Velmora", "DevServer")
        cls.work = os.path.join(env.artifacts_dir, "e2e-" + cls.__name__)
        os.makedirs(cls.work, exist_ok=True)
        cls.libranto = env.bin("Libranto.exe")
        # The session's server is installed once, by the first scenario that needs it; a class
        # that needs it gone removes it and puts it back when it is done, so that the next
        # script in the session finds the server as the session had it.
        installed = env.reg_key_exists(COMMON_KEY)
        cls._removed_server = False
        if cls.install_server and not installed:
            cls._install_server(env)
        elif not cls.install_server and installed:
            status = env.msi_uninstall(env.bin("LibrantoDevServer.msi"))
            if status != 0:
                raise HarnessError(f"the development server did not uninstall ({status})")
            cls._removed_server = True
        if cls.install_server:
            with open(os.path.join(cls.console_folder, "devserver.ini"), encoding="utf-8") as f:
                cls._original_config = f.read()

    @staticmethod
    def _install_server(env):
        status = env.msi_install(env.bin("LibrantoDevServer.msi"))
        if status != 0:
            raise HarnessError(f"the development server did not install ({status})")

    def _on_failure(self):
        super()._on_failure()
        try:  # the run's own account of what happened, for a failure seen only in CI's output
            tail = self.run_log().splitlines()[-40:]
            print("run log, last lines:" if tail else "no run log", *tail, sep="\n", file=sys.stderr)
        except Exception as e:  # must not hide the real failure
            print(f"no run log: {e}", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        if cls._removed_server:
            cls._install_server(cls.env)
        if cls.install_server and os.path.isdir(cls.console_folder):
            with open(os.path.join(cls.console_folder, "devserver.ini"), "w", encoding="utf-8") as f:
                f.write(cls._original_config)
            for name in ("devserver-test.ini",):
                path = os.path.join(cls.console_folder, name)
                if os.path.exists(path):
                    os.unlink(path)
        super().tearDownClass()

    # The deployment's database passwords: secrets in every scenario.
    DEPLOYMENT_SECRETS = ("HarborLightsX@73914", "HarborLightsX")

    def setUp(self):
        super().setUp()
        self.secrets = set(self.DEPLOYMENT_SECRETS)
        self.reset()
        self.addCleanup(self.check_no_secret_in_logs)

    def use_secret(self, *values):
        """Passwords this scenario gives Libranto (command line, prompt or settings): none of
        four characters or more may appear in anything Libranto writes."""
        self.secrets.update(v for v in values if len(v) >= 4)

    def check_no_secret_in_logs(self, text=None):
        text = self.run_log() if text is None else text
        for secret in sorted(self.secrets):
            if len(secret) >= 4 and secret in text:
                line = next(l for l in text.splitlines() if secret in l)
                self.fail(f"a password reached Libranto's log: {secret!r} in {line!r}")

    def reset(self, answers=None, gate_ops=None, child_ops=None):
        """A clean server and registry, the console scripted with answers, gate_ops and child_ops."""
        self.env.reg_delete(RETURN_KEY)
        self.env.reg_delete(STATUS_KEY)
        self.env.reg_delete(RECORD_KEY)
        shutil.rmtree(self.data_folder, ignore_errors=True)
        self.journal_path = os.path.join(self.work, f"journal-{self._testMethodName}.jsonl")
        self.answers_path = os.path.join(self.work, f"answers-{self._testMethodName}.txt")
        self.gate_path = os.path.join(self.work, f"gate-{self._testMethodName}")
        for path in (self.journal_path, self.answers_path, self.gate_path, self.gate_path + ".release",
                     self.gate_path + ".waiting"):
            if os.path.exists(path):
                os.unlink(path)
        log = self.log_path()
        if log and os.path.exists(log):
            if hasattr(self, "secrets"):
                self.check_no_secret_in_logs()
            os.unlink(log)
        if self.install_server:
            self.configure_server(self.server_config)
            self.script(answers, gate_ops, child_ops)

    # ---- the development server -------------------------------------------------------------

    def configure_server(self, text=None):
        with open(os.path.join(self.console_folder, "devserver.ini"), "w", encoding="utf-8") as f:
            f.write(self._original_config if text is None else text)

    def script(self, answers=None, gate_ops=None, child_ops=None):
        """Scripts the console: answers (lines "op#n=code"), operations held at the gate, and
        operations that start a child process of their own before the gate."""
        lines = ["[Test]", "Journal=" + self.env.windows_path(self.journal_path),
                 "Gate=" + self.env.windows_path(self.gate_path), "GateTimeoutMs=120000"]
        if answers:
            with open(self.answers_path, "w", encoding="utf-8") as f:
                f.write("\n".join(answers) + "\n")
            lines.append("Answers=" + self.env.windows_path(self.answers_path))
        if gate_ops:
            lines.append("GateOps=" + gate_ops)
        if child_ops:
            lines.append("ChildOps=" + child_ops)
        with open(os.path.join(self.console_folder, "devserver-test.ini"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def journal(self):
        if not os.path.exists(self.journal_path):
            return []
        with open(self.journal_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def operations(self):
        return [entry["operation"] for entry in self.journal()]

    def wait_at_gate(self, timeout=60):
        """Waits until a console call is held at the gate; returns what it wrote."""
        path = self.gate_path + ".waiting"
        wait_until(lambda: os.path.exists(path), timeout, message="a console call at the gate")
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def release_gate(self):
        """Lets the held call through and waits until it has left the gate, so that the next
        wait_at_gate sees the next call and not this one."""
        waiting = self.gate_path + ".waiting"
        release = self.gate_path + ".release"
        held = self._gate_note(waiting)
        with open(release, "w") as f:
            f.write("go\n")
        wait_until(lambda: not os.path.exists(release), 60, message="the console to take the release")
        # The console removes its note just after it takes the release; the next call writes
        # a note that names another call.
        if held is not None:
            wait_until(lambda: self._gate_note(waiting) != held, 10, message="the released call to leave the gate")

    @staticmethod
    def _gate_note(path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def consoles(self):
        """The development console's processes that are running now."""
        return [p for p in self.ui.processes() if p["exe"].lower().endswith(CONSOLE_EXE)]

    def wait_consoles_gone(self, timeout=60):
        wait_until(lambda: not self.consoles(), timeout, message="every console process to end")

    def libraries(self, key=RECORD_KEY):
        """What the machine's run record (or the check's, key) says of each library: code -> state."""
        states = {}
        for library in CATALOG:
            value = self.env.reg_query(key, "Library_" + library.code)
            if value is not None:
                states[library.code] = value[1]
        return states

    def record(self):
        """The machine's run record: value name -> data (numbers as signed 32-bit)."""
        values = {}
        for name in RECORD_VALUES:
            value = self.env.reg_query(RECORD_KEY, name)
            if value is None:
                continue
            kind, data = value
            if kind == "REG_DWORD":
                data = data - (1 << 32) if data >= (1 << 31) else data
            values[name] = data
        return values

    def machine_lock(self):
        """The machine lock's process ids (name -> number); None when no run holds the machine.
        Its start times are left out: `wine reg query` prints a REG_QWORD's data as "(null)"."""
        if not self.env.reg_key_exists(LOCK_KEY):
            return None
        values = {}
        for name in ("ProcessId", "ConsoleProcessId"):
            value = self.env.reg_query(LOCK_KEY, name)
            if value is not None:
                values[name] = value[1]
        return values

    def store_libraries(self):
        path = os.path.join(self.data_folder, "store.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t")[2] for line in f if line.startswith("library\t")]

    # ---- Libranto -------------------------------------------------------------------------

    def own_program_folder(self, ini=None):
        """A copy of Libranto (and the ANSI archive) in a folder of this test's own, with ini as its
        Libranto.ini: its folder and settings change nothing for other scenarios."""
        folder = os.path.join(self.work, "program-" + self._testMethodName)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder, True)
        self.libranto = os.path.join(folder, "Libranto.exe")
        for name in ("Libranto.exe", "KintraANSI.zip"):
            shutil.copy2(self.env.bin(name), os.path.join(folder, name))
            os.chmod(os.path.join(folder, name), 0o755 if name.endswith(".exe") else 0o644)
        os.chmod(folder, 0o755)
        if ini is not None:
            with open(os.path.join(folder, "Libranto.ini"), "w", encoding="utf-8") as f:
                f.write(ini)
            os.chmod(os.path.join(folder, "Libranto.ini"), 0o644)
        return folder

    def start_libranto(self, *args):
        return self.start_program(self.libranto, list(args))

    def finish(self, pid, timeout=120):
        """Waits for Libranto's end; its full exit status."""
        return self.wait_program(pid, timeout)

    def run_libranto(self, *args, timeout=180):
        return self.finish(self.start_libranto(*args), timeout)

    def return_code(self):
        value = self.env.reg_query(RETURN_KEY, "ReturnCode")
        if value is None:
            return None
        kind, data = value
        self.assertEqual(kind, "REG_DWORD")
        return data - (1 << 32) if data >= (1 << 31) else data

    def temp_folder(self):
        found = [p for pattern in (("*", "Temp"), ("*", "AppData", "Local", "Temp"))
                 for p in glob.glob(os.path.join(self.drive_c, "users", *pattern))
                 if os.sep + "Public" + os.sep not in p]
        return found[0] if found else None

    def log_path(self):
        temp = self.temp_folder()
        return os.path.join(temp, "Libranto.log") if temp else None

    def run_log(self):
        path = self.log_path()
        if not path or not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    def answer_box(self, caption, timeout=30):
        """Reads a message box and presses OK; returns (text, box)."""
        box = self.ui.message_box(caption, timeout)
        self.ui.click(box["hwnd"], id=1)
        self.ui.wait_gone(box["hwnd"], timeout=timeout)
        return box["text"], box

    def assert_log_has_no(self, *secrets):
        self.use_secret(*secrets)
        self.assertTrue(self.run_log(), "the run log is empty")
        self.check_no_secret_in_logs()
