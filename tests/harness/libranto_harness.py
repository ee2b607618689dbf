#!/usr/bin/env python3
"""Test harness for running Windows programs under Wine: the shared session, the UI driver
and a scenario base class. Python standard library only.

The sessions (several side by side in one ctest run)
----------------------------------------------------
`python3 libranto_harness.py setup --dir D --build B --bin BIN [--source S]` makes one session
in D: Xvfb on a free display, one Wine prefix D/prefix (wineboot -i, ShowCrashDialog=0,
unmanaged X11 windows: without a window manager Wine would wait 2 s at every window it hides),
a wineserver kept alive (`wineserver -p`) and D/env.json (and D/env.sh for people).
`... setup --sessions N --dir D ...` makes N of them at the same time, D/1 .. D/N, each with its
own display, prefix and wineserver, and with its tests' pictures and logs in
B/test-artifacts/session-<n>/<test>/.
`... cleanup --dir D` stops exactly those: `wineserver -k` for each prefix and each Xvfb pid.
`... exec --dir D [--name TEST] -- CMD ARGS` runs CMD with a session's variables set (below);
`... run --dir D [--name TEST] [--timeout S] -- EXE ARGS` runs a Windows program under wine and
exits with its status. Both take the first session that no other test holds (waiting while
every one is held), hold it while the command runs, and add a line to the session's tests.tsv
(name, start, seconds, status). CTest wires these up through WineTests.cmake.

Variables a scenario sees (set by `exec`):
    LIBRANTO_WINE_ENV_FILE  the session's env.json
    LIBRANTO_WINE_SESSION   the session's number ("" for a single session)
    LIBRANTO_BUILD_DIR      the build folder
    LIBRANTO_BIN_DIR        where Libranto.exe, uidriver.exe and uidriver_demo.exe lie
    LIBRANTO_SOURCE_DIR     the source tree
    LIBRANTO_ARTIFACTS_DIR  where screenshots and logs of failed scenarios go: the test's own
                            folder in its session's artifacts
    WINEPREFIX, DISPLAY, WINEDEBUG=-all, WINEDLLOVERRIDES="mscoree,mshtml="

class WineEnv
-------------
    env = WineEnv.from_environment()     # from the variables above (or env.json)
    env.prefix, env.display, env.build_dir, env.bin_dir, env.source_dir, env.artifacts_dir
    env.bin(name) -> path in bin_dir;  env.windows_path(unix_path) -> "Z:\\..."
    env.environ() -> dict for subprocess
    env.run(exe, args=(), timeout=60, cwd=None, extra_env=None) -> RunResult(status, stdout, stderr, seconds;
        stdout_bytes, stderr_bytes)
        status: the low 8 bits wine hands on (1602 -> 66, 1603 -> 67, 1639 -> 103);
        raises WineTimeout after killing the program when the time limit passes.
    env.start(exe, args=(), cwd=None, extra_env=None) -> WineProcess: .wait(timeout) -> status, .poll(),
        .kill()   (stdout/stderr go to files, never to a pipe a leftover process could hold)
    env.reg_add(key, name=None, data=None, type="REG_SZ")   name None: only the key
    env.reg_query(key, name) -> (type, value) or None; REG_DWORD/QWORD values are ints,
        REG_MULTI_SZ a list of its non-empty strings, REG_BINARY upper-case hex, text exact
    env.reg_delete(key, name=None) -> bool   (name None deletes the whole key)
    env.reg_key_exists(key) -> bool
        keys are full names ("HKCU\\Software\\..."), always the 64-bit view. All of them go
        through one uidriver.exe kept for the registry (not a `wine reg` per value; env.close()
        ends it). None/False mean only "not there": any other failure raises HarnessError.
    env.msi_install(path, timeout=180) -> status; env.msi_uninstall(path_or_code, ...)
        (wine msiexec /i|/x ... /qn, verbose log under artifacts_dir; 0 means success)
    env.screenshot(path=None) -> path of a PNG of the whole display (ImageMagick import)

class UiDriver   (uidriver.exe, persistent, under the same prefix and display)
--------------
    ui = UiDriver(env)           # or `with UiDriver(env) as ui:`; ui.close() ends it
    Times are seconds. Window handles are ints. Failures raise UiDriverError unless a method
    says otherwise.
    ui.windows(visible=None, pid=None) -> [window dict]: hwnd, caption, class, visible,
        enabled, owner, pid, tid, style, exstyle, rect
    ui.wait_for_window(caption, cls=None, timeout=10, visible=True, pid=None) -> hwnd
    ui.find_window(caption, cls=None, visible=True) -> hwnd or None   (no waiting)
    ui.window_info(hwnd) -> dict (exists, window, parent, foreground, has_icon)
    ui.controls(hwnd) -> [control dict]: hwnd, parent, id, class, text, visible, enabled,
        focused, style, exstyle, rect; progress bars add range [lo, hi] and pos;
        check boxes and radio buttons add checked
    ui.control(hwnd, id) -> control dict (UiDriverError when missing)
    ui.get_text(hwnd, id=None) -> str;   ui.set_text(hwnd, value, id=None, force=False)
    ui.click(hwnd, id=None, text=None, method="command", force=False)
        presses a button (by its own hwnd, or its dialog plus id or caption); refuses a hidden
        or disabled button or one in a disabled window, as a person could not press it.
        method "command" posts WM_COMMAND/BN_CLICKED to the parent (works for modal dialogs
        and message boxes alike), "bm_click" posts BM_CLICK to the button.
    ui.close_window(hwnd)   posts WM_CLOSE
    ui.wait_gone(hwnd=None, caption=None, cls=None, timeout=10, or_hidden=False)
    ui.active(hwnd=None) -> dict: foreground, and for hwnd's thread active, focus, capture,
        enabled;  ui.activate(hwnd) brings it to the foreground, as a click on it would;
        ui.move(hwnd, x, y) moves it and puts it on top
    ui.message_box(caption, timeout=10) -> dict: hwnd, caption, text, owner, buttons
        [{id, text}], has_icon_control;  ui.message_box_text(caption, timeout) -> str
    ui.answer_message_box(caption, button_id=1, timeout=10) -> the box's text, after pressing
        the button and waiting until the box is gone
    ui.start(exe_or_argv, cwd=None, output=None) -> Windows pid (started by the driver, so
        that ui.wait_exit(pid, timeout) -> the FULL 32-bit exit code, e.g. 1602)
    ui.terminate(pid, tree=True);  ui.processes() -> [{pid, ppid, exe}]
    ui.call(cmd, **fields) -> raw answer dict (check=False to get failures back as dicts)
    wait_until(predicate, timeout, interval=0.05, message=...) polls a Python condition.

class Scenario(unittest.TestCase)
---------------------------------
    Base for end-to-end scenarios. Per class: self.env (WineEnv), self.ui (UiDriver, restarted
    if it died). Each test runs under a time limit (class attribute `scenario_timeout`,
    seconds); when a test fails, errors or runs out of time, a screenshot is saved under
    LIBRANTO_ARTIFACTS_DIR and its path printed; programs the test started through
    self.start_program / self.run_program that are still running afterwards are killed.
        self.start_program(exe, args=(), cwd=None) -> Windows pid (full exit code via
            self.wait_program(pid, timeout))
        self.run_program(exe, args=(), timeout=60, cwd=None) -> RunResult (low 8 bits)
    Run the scenarios of a script with `libranto_harness.main()` (unittest.main, verbose).
"""

import argparse
import fcntl
import functools
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WINE_VARIABLES = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
ENV_FILE_VARIABLE = "LIBRANTO_WINE_ENV_FILE"


class HarnessError(Exception):
    """The shared environment or a tool in it did not work."""


class WineTimeout(HarnessError):
    """A program ran past its time limit (it has been killed)."""


class UiDriverError(HarnessError):
    """uidriver.exe refused a command or did not answer."""


class ScenarioTimeout(Exception):
    """A scenario ran past its time limit."""


def wait_until(predicate, timeout, interval=0.05, message="condition"):
    """Polls predicate() until it returns a true value, which is returned; raises
    TimeoutError after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {message}")
        time.sleep(interval)


def _kill_group(popen):
    """Kills a program started in its own session, with whatever it forked."""
    try:
        os.killpg(popen.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        popen.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


class RunResult:
    """status: what wine hands on (low 8 bits); stdout/stderr: text (UTF-8, faults
    replaced); stdout_bytes/stderr_bytes: exactly what the program wrote."""

    def __init__(self, status, stdout, stderr, seconds):
        self.status = status
        self.stdout_bytes = stdout
        self.stderr_bytes = stderr
        self.stdout = stdout.decode("utf-8", "replace")
        self.stderr = stderr.decode("utf-8", "replace")
        self.seconds = seconds

    def __repr__(self):
        return f"RunResult(status={self.status}, seconds={self.seconds:.2f})"


class WineProcess:
    """A Windows program started under wine by WineEnv.start."""

    def __init__(self, popen, out_path, err_path, description):
        self.popen = popen
        self.out_path = out_path
        self.err_path = err_path
        self.description = description
        self.started = time.monotonic()

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout):
        """Waits for the end and returns the status wine hands on (low 8 bits). On timeout
        the program is killed and WineTimeout raised."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise WineTimeout(f"{self.description} still running after {timeout} s; killed") from None

    def kill(self):
        if self.popen.poll() is None:
            _kill_group(self.popen)

    def output(self, raw=False):
        """(stdout, stderr) as text (UTF-8, faults replaced), or as bytes with raw."""
        def read(path):
            with open(path, "rb") as f:
                data = f.read()
            return data if raw else data.decode("utf-8", "replace")
        return read(self.out_path), read(self.err_path)


class WineEnv:
    """The shared Wine session: prefix, display and build folders (see the module text)."""

    def __init__(self, prefix, display, build_dir, bin_dir, source_dir="", artifacts_dir=None):
        self.prefix = prefix
        self.display = display
        self.build_dir = build_dir
        self.bin_dir = bin_dir
        self.source_dir = source_dir
        self.artifacts_dir = artifacts_dir or os.path.join(build_dir, "test-artifacts")
        self.wine = shutil.which("wine") or "wine"

    @classmethod
    def from_env_file(cls, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return cls(data["prefix"], data["display"], data["build_dir"], data["bin_dir"],
                   data.get("source_dir", ""), data.get("artifacts_dir"))

    @classmethod
    def from_environment(cls):
        path = os.environ.get(ENV_FILE_VARIABLE)
        if path and os.path.exists(path):
            env = cls.from_env_file(path)
            # The test's own folder in the session's artifacts, where exec names one.
            env.artifacts_dir = os.environ.get("LIBRANTO_ARTIFACTS_DIR") or env.artifacts_dir
            return env
        try:
            return cls(os.environ["WINEPREFIX"], os.environ["DISPLAY"], os.environ["LIBRANTO_BUILD_DIR"],
                       os.environ["LIBRANTO_BIN_DIR"], os.environ.get("LIBRANTO_SOURCE_DIR", ""),
                       os.environ.get("LIBRANTO_ARTIFACTS_DIR"))
        except KeyError as missing:
            raise HarnessError(f"no Wine session: {ENV_FILE_VARIABLE} and {missing} are not set "
                               "(run through ctest, or `libranto_harness.py exec`)") from None

    def environ(self):
        env = dict(os.environ)
        env.update(WINE_VARIABLES)
        env["WINEPREFIX"] = self.prefix
        env["DISPLAY"] = self.display
        return env

    def bin(self, name):
        return os.path.join(self.bin_dir, name)

    @staticmethod
    def windows_path(unix_path):
        """Wine's drive Z: is the Unix root."""
        return "Z:" + os.path.abspath(unix_path).replace("/", "\\")

    def _output_files(self):
        os.makedirs(self.artifacts_dir, exist_ok=True)
        out = tempfile.NamedTemporaryFile(dir=self.artifacts_dir, prefix="wine-", suffix=".out", delete=False)
        err = tempfile.NamedTemporaryFile(dir=self.artifacts_dir, prefix="wine-", suffix=".err", delete=False)
        return out, err

    def start(self, exe, args=(), cwd=None, extra_env=None):
        """Starts `wine exe args` without waiting. Output goes to files: a process the program
        leaves behind must not hold a pipe of ours open."""
        out, err = self._output_files()
        env = self.environ()
        env.update(extra_env or {})
        with out, err:
            popen = subprocess.Popen([self.wine, exe, *args], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                     cwd=cwd, env=env, start_new_session=True)
        return WineProcess(popen, out.name, err.name, os.path.basename(exe))

    def run(self, exe, args=(), timeout=60, cwd=None, extra_env=None):
        began = time.monotonic()
        process = self.start(exe, args, cwd, extra_env)
        try:
            status = process.wait(timeout)
            stdout, stderr = process.output(raw=True)
        finally:
            for path in (process.out_path, process.err_path):
                try:
                    os.unlink(path)
                except OSError:
                    pass
        return RunResult(status, stdout, stderr, time.monotonic() - began)

    # ---- registry, 64-bit view ----------------------------------------------------------
    # Read and written through a UI driver kept for it: a `wine reg` per value would start a
    # Windows process per value, and most of a scenario's processor time went there.

    def _registry(self):
        driver = getattr(self, "_registry_driver", None)
        if driver is None or not driver.alive():
            driver = self._registry_driver = UiDriver(self)
        return driver

    def close(self):
        """Ends the registry's driver, if one was started."""
        driver = getattr(self, "_registry_driver", None)
        if driver is not None:
            driver.close()
            self._registry_driver = None

    def _reg_call(self, cmd, **fields):
        """One registry command; any failure (the driver's own, or a call that answered an
        error) raises HarnessError: only a missing key or value reads as "not there"."""
        try:
            answer = self._registry().call(cmd, check=False, **fields)
        except UiDriverError as e:
            raise HarnessError(f"{cmd} {fields}: {e}") from None
        if not answer.get("ok"):
            raise HarnessError(f"{cmd} {fields}: {answer.get('error')}")
        return answer

    def reg_add(self, key, name=None, data=None, type="REG_SZ"):
        fields = {"key": key}
        if name is not None:
            fields.update(name=name, type=type)
            if type in ("REG_DWORD", "REG_QWORD"):
                number = int(data, 0) if isinstance(data, str) else int(data or 0)
                fields["data"] = number & (0xFFFFFFFF if type == "REG_DWORD" else 0xFFFFFFFFFFFFFFFF)
            elif type == "REG_MULTI_SZ":
                items = data if isinstance(data, (list, tuple)) else ("" if data is None else str(data)).split("\\0")
                fields["data"] = [str(item) for item in items if item != ""]
            else:
                fields["data"] = "" if data is None else str(data)
        self._reg_call("reg_set", **fields)

    def reg_query(self, key, name):
        """Returns (type, value) of one value, or None when the key or value is missing.
        REG_DWORD/QWORD values are ints, REG_MULTI_SZ a list of its non-empty strings,
        REG_BINARY upper-case hex, text exactly as stored."""
        answer = self._reg_call("reg_query", key=key, name=name)
        return (answer["type"], answer["value"]) if answer["found"] else None

    def reg_key_exists(self, key):
        return self._reg_call("reg_key_exists", key=key)["exists"]

    def reg_delete(self, key, name=None):
        fields = {"key": key}
        if name is not None:
            fields["name"] = name
        return self._reg_call("reg_delete", **fields)["existed"]

    # ---- Windows Installer ----------------------------------------------------------------

    def _msiexec(self, verb, target, timeout, extra):
        os.makedirs(self.artifacts_dir, exist_ok=True)
        log = os.path.join(self.artifacts_dir, f"msiexec-{verb.strip('/')}-{int(time.time() * 1000)}.log")
        if os.path.exists(target):
            target = self.windows_path(target)
        result = self.run("msiexec", [verb, target, "/qn", "/l*v", self.windows_path(log), *extra], timeout=timeout)
        self.last_msi_log = log
        return result.status

    def msi_install(self, path, timeout=180, properties=()):
        """wine msiexec /i path /qn; returns the status (0: installed)."""
        return self._msiexec("/i", path, timeout, list(properties))

    def msi_uninstall(self, path_or_product_code, timeout=180):
        """wine msiexec /x ... /qn; returns the status (0: removed)."""
        return self._msiexec("/x", path_or_product_code, timeout, [])

    # ---- pictures -------------------------------------------------------------------------

    def screenshot(self, path=None):
        """Saves the whole display as a PNG and returns its path."""
        if path is None:
            os.makedirs(self.artifacts_dir, exist_ok=True)
            now = time.time()
            path = os.path.join(self.artifacts_dir, f"screen-{time.strftime('%Y%m%d-%H%M%S', time.localtime(now))}-"
                                                    f"{int(now * 1000) % 1000:03d}.png")
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["import", "-window", "root", path], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30, check=True)
        return path


class UiDriver:
    """uidriver.exe kept running under wine; one JSON line out, one JSON line back."""

    # Extra time, beyond a command's own time limit, for the answer to arrive.
    ANSWER_MARGIN = 20.0

    def __init__(self, env, exe=None):
        self.env = env
        exe = exe or env.bin("uidriver.exe")
        if not os.path.exists(exe):
            raise HarnessError(f"{exe} is missing: build the uidriver target")
        os.makedirs(env.artifacts_dir, exist_ok=True)
        self.log_path = os.path.join(env.artifacts_dir, "uidriver-stderr.log")
        with open(self.log_path, "ab") as log:
            self.popen = subprocess.Popen([env.wine, exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=log, env=env.environ(), start_new_session=True)
        self._buffer = b""
        self.pid = self.call("ping", _answer_timeout=60)["pid"]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def alive(self):
        return self.popen.poll() is None

    def close(self):
        if self.popen.poll() is None:
            try:
                self.call("quit", _answer_timeout=5)
                self.popen.wait(timeout=10)
            except (UiDriverError, subprocess.TimeoutExpired, OSError):
                _kill_group(self.popen)
        for stream in (self.popen.stdin, self.popen.stdout):
            try:
                stream.close()
            except OSError:
                pass

    def _read_line(self, deadline):
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise UiDriverError("uidriver.exe did not answer in time")
            ready, _, _ = select.select([self.popen.stdout], [], [], left)
            if not ready:
                continue
            chunk = os.read(self.popen.stdout.fileno(), 65536)
            if not chunk:
                raise UiDriverError(f"uidriver.exe ended (status {self.popen.poll()}); see {self.log_path}")
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line

    def call(self, cmd, check=True, _answer_timeout=None, **fields):
        """Sends one command; returns the answer dict. check: raise UiDriverError when the
        answer is not ok."""
        request = {"cmd": cmd, **fields}
        if _answer_timeout is None:
            _answer_timeout = fields.get("timeout_ms", 5000) / 1000.0 + self.ANSWER_MARGIN
        try:
            self.popen.stdin.write(json.dumps(request).encode("ascii") + b"\n")
            self.popen.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise UiDriverError(f"uidriver.exe is not running; see {self.log_path}") from None
        answer = json.loads(self._read_line(time.monotonic() + _answer_timeout))
        if check and not answer.get("ok"):
            raise UiDriverError(f"{cmd} {fields}: {answer.get('error')}")
        return answer

    @staticmethod
    def _ms(seconds):
        return int(seconds * 1000)

    # ---- windows --------------------------------------------------------------------------

    def windows(self, visible=None, pid=None):
        fields = {}
        if visible is not None:
            fields["visible"] = visible
        if pid:
            fields["pid"] = pid
        return self.call("list", **fields)["windows"]

    def _filter(self, caption, cls, visible, pid):
        fields = {"visible": visible}
        if caption is not None:
            fields["caption"] = caption
        if cls:
            fields["class"] = cls
        if pid:
            fields["pid"] = pid
        return fields

    def wait_for_window(self, caption, cls=None, timeout=10, visible=True, pid=None):
        return self.call("find", timeout_ms=self._ms(timeout), **self._filter(caption, cls, visible, pid))["hwnd"]

    def find_window(self, caption, cls=None, visible=True, pid=None):
        answer = self.call("find", check=False, timeout_ms=0, **self._filter(caption, cls, visible, pid))
        return answer["hwnd"] if answer.get("ok") else None

    def window_info(self, hwnd):
        return self.call("info", hwnd=hwnd)

    def controls(self, hwnd):
        return self.call("controls", hwnd=hwnd)["controls"]

    def control(self, hwnd, id):
        for c in self.controls(hwnd):
            if c["id"] == id and c["parent"] == hwnd:
                return c
        raise UiDriverError(f"window {hwnd} has no control {id}")

    def get_text(self, hwnd, id=None):
        fields = {"hwnd": hwnd}
        if id is not None:
            fields["id"] = id
        return self.call("get_text", **fields)["text"]

    def set_text(self, hwnd, value, id=None, force=False):
        fields = {"hwnd": hwnd, "value": value, "force": force}
        if id is not None:
            fields["id"] = id
        return self.call("set_text", **fields)["text"]

    def click(self, hwnd, id=None, text=None, method="command", force=False):
        fields = {"hwnd": hwnd, "method": method, "force": force}
        if id is not None:
            fields["id"] = id
        if text is not None:
            fields["text"] = text
        return self.call("click", **fields)

    def close_window(self, hwnd):
        self.call("close", hwnd=hwnd)

    def wait_gone(self, hwnd=None, caption=None, cls=None, timeout=10, or_hidden=False):
        if hwnd is not None:
            self.call("wait_gone", hwnd=hwnd, or_hidden=or_hidden, timeout_ms=self._ms(timeout))
        else:
            self.call("wait_gone", timeout_ms=self._ms(timeout), **self._filter(caption, cls, True, None))

    def active(self, hwnd=None):
        return self.call("active", **({"hwnd": hwnd} if hwnd is not None else {}))

    def activate(self, hwnd, check=True):
        """Brings the window to the foreground, as a person's click on it would. check=False:
        a refusal is returned, not raised, for callers that simply click again."""
        return self.call("activate", check=check, hwnd=hwnd)

    def move(self, hwnd, x, y):
        """Moves the window to (x, y) and puts it on top, without activating it."""
        return self.call("move", hwnd=hwnd, x=x, y=y)

    def message_box(self, caption, timeout=10):
        return self.call("message_box", caption=caption, timeout_ms=self._ms(timeout))

    def message_box_text(self, caption, timeout=10):
        return self.message_box(caption, timeout)["text"]

    def answer_message_box(self, caption, button_id=1, timeout=10):
        box = self.message_box(caption, timeout)
        self.click(box["hwnd"], id=button_id)
        self.wait_gone(box["hwnd"], timeout=timeout)
        return box["text"]

    # ---- processes ------------------------------------------------------------------------

    def start(self, exe_or_argv, cwd=None, output=None):
        argv = [exe_or_argv] if isinstance(exe_or_argv, str) else list(exe_or_argv)
        argv = [self.env.windows_path(argv[0]) if argv[0].startswith("/") else argv[0], *argv[1:]]
        fields = {"argv": argv}
        if cwd:
            fields["cwd"] = self.env.windows_path(cwd) if cwd.startswith("/") else cwd
        if output:
            fields["output"] = self.env.windows_path(output)
        # Wine now and then loses a new process while it loads, before any of the program's own
        # code runs, and CreateProcessW then fails with ERROR_INTERNAL_ERROR: start it again.
        answer = self.call("start", check=False, **fields)
        for _ in range(2):
            if answer.get("ok") or "error 1359" not in answer.get("error", ""):
                break
            print(f"start {argv[0]}: {answer['error']}; starting it again", file=sys.stderr)
            answer = self.call("start", check=False, **fields)
        if not answer.get("ok"):
            raise UiDriverError(f"start {fields}: {answer.get('error')}")
        return answer["pid"]

    def wait_exit(self, pid, timeout=60):
        """The program's full 32-bit exit code; UiDriverError when it runs past `timeout`."""
        return self.call("wait_exit", pid=pid, timeout_ms=self._ms(timeout))["exit_code"]

    def terminate(self, pid, tree=True, code=1):
        return self.call("terminate", pid=pid, tree=tree, code=code)["terminated"]

    def processes(self):
        return self.call("processes")["processes"]


class Scenario(unittest.TestCase):
    """Base class of end-to-end scenarios (see the module text)."""

    scenario_timeout = 180
    env = None
    ui = None

    def __init__(self, methodName="runTest"):
        super().__init__(methodName)
        method = getattr(self, methodName, None)
        if method is not None and callable(method):
            setattr(self, methodName, self._guard(method))

    @classmethod
    def setUpClass(cls):
        cls.env = WineEnv.from_environment()

    @classmethod
    def tearDownClass(cls):
        if cls.ui is not None:
            cls.ui.close()
            cls.ui = None
        if cls.env is not None:
            cls.env.close()

    def setUp(self):
        if type(self).ui is None or not type(self).ui.alive():
            type(self).ui = UiDriver(self.env)
        self.ui = type(self).ui
        self._windows_pids = []
        self._wine_processes = []
        self.addCleanup(self._stop_leftovers)

    def _guard(self, method):
        @functools.wraps(method)
        def guarded(*args, **kwargs):
            def on_alarm(signum, frame):
                raise ScenarioTimeout(f"{self.id()} ran past {self.scenario_timeout} s")
            previous = signal.signal(signal.SIGALRM, on_alarm)
            signal.alarm(int(self.scenario_timeout))
            try:
                return method(*args, **kwargs)
            except unittest.SkipTest:
                raise
            except BaseException:
                signal.alarm(0)
                self._on_failure()
                raise
            finally:
                signal.alarm(0)
                signal.signal(signal.SIGALRM, previous)
        return guarded

    def _on_failure(self):
        try:
            name = re.sub(r"[^A-Za-z0-9_.-]", "_", self.id())
            path = os.path.join(self.env.artifacts_dir, f"{name}-{time.strftime('%Y%m%d-%H%M%S')}.png")
            self.env.screenshot(path)
            print(f"\nscreenshot of the failure: {path}", file=sys.stderr)
        except Exception as e:  # a missing picture must not hide the real failure
            print(f"\nno screenshot: {e}", file=sys.stderr)

    def _stop_leftovers(self):
        for process in self._wine_processes:
            if process.poll() is None:
                print(f"killing leftover {process.description}", file=sys.stderr)
                process.kill()
        for pid in self._windows_pids:
            try:
                if self.ui.alive():
                    killed = self.ui.terminate(pid, tree=True)
                    if killed:
                        print(f"terminated leftover Windows processes {killed}", file=sys.stderr)
            except HarnessError as e:
                print(f"could not terminate {pid}: {e}", file=sys.stderr)

    def start_program(self, exe, args=(), cwd=None, output=None):
        pid = self.ui.start([exe, *args], cwd=cwd, output=output)
        self._windows_pids.append(pid)
        return pid

    def wait_program(self, pid, timeout=60):
        code = self.ui.wait_exit(pid, timeout)
        # Ended: never terminate it later, its pid may belong to another process by then.
        if pid in self._windows_pids:
            self._windows_pids.remove(pid)
        return code

    def start_wine_program(self, exe, args=(), cwd=None):
        process = self.env.start(exe, args, cwd)
        self._wine_processes.append(process)
        return process

    def run_program(self, exe, args=(), timeout=60, cwd=None):
        return self.env.run(exe, args, timeout=timeout, cwd=cwd)


def main():
    unittest.main(verbosity=2)


# ---- the session: setup, cleanup, exec, run -------------------------------------------------

def _log(message, session=None):
    print(f"[wine-session{' ' + session if session else ''}] {message}", flush=True)


def _env_file(directory):
    return os.path.join(directory, "env.json")


def _is_our_xvfb(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"Xvfb" in f.read().split(b"\0")[0]
    except OSError:
        return False


# Sessions made by one process choose their displays one after another; another process's
# choice is seen through Xvfb's lock files, and a race lost to it moves on to the next number.
_display_choice = threading.Lock()


def _start_xvfb(directory, first=110, last=299):
    """Starts Xvfb on the first free display from :first; returns (display, pid)."""
    if not shutil.which("Xvfb"):
        raise HarnessError("Xvfb is not installed (Debian package xvfb)")
    with _display_choice, open(os.path.join(directory, "xvfb.log"), "ab") as log:
        for number in range(first, last + 1):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            read_end, write_end = os.pipe()
            # -displayfd with a fixed number: Xvfb writes the number once it accepts clients.
            popen = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                      "-displayfd", str(write_end)], stdin=subprocess.DEVNULL, stdout=log,
                                     stderr=log, pass_fds=(write_end,), start_new_session=True)
            os.close(write_end)
            deadline = time.monotonic() + 20
            answer = b""
            while time.monotonic() < deadline and b"\n" not in answer:
                ready, _, _ = select.select([read_end], [], [], 0.2)
                if ready:
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        break
                    answer += chunk
            os.close(read_end)
            if answer.strip() == str(number).encode():
                return f":{number}", popen.pid
            _kill_group(popen)  # lost a race for that display, or it never came up
    raise HarnessError(f"could not start Xvfb on any display :{first}..:{last}; see {directory}/xvfb.log")


def _stop(state):
    env = dict(os.environ, WINEPREFIX=state["prefix"], **WINE_VARIABLES)
    if shutil.which("wineserver") and os.path.isdir(state["prefix"]):
        try:
            subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
            subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=30)
        except subprocess.TimeoutExpired:
            _log("wineserver did not stop within 30 s")
    pid = state.get("xvfb_pid")
    if pid and _is_our_xvfb(pid):
        os.kill(pid, signal.SIGTERM)
        try:
            wait_until(lambda: not _is_our_xvfb(pid), 10, message="Xvfb to end")
        except TimeoutError:
            os.kill(pid, signal.SIGKILL)


def _wine_step(args, env, log, timeout):
    began = time.monotonic()
    try:
        status = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        raise HarnessError(f"{' '.join(args)} did not finish within {timeout} s") from None
    if status != 0:
        raise HarnessError(f"{' '.join(args)} failed with status {status}")
    return time.monotonic() - began


def session_setup(directory, build_dir, bin_dir, source_dir, display=None, reuse_prefix=False, artifacts_dir=None,
                  name=None):
    """One session in `directory`: its Xvfb (or the given display), prefix and wineserver.
    artifacts_dir: where its tests leave pictures and logs (default BUILD/test-artifacts)."""
    os.makedirs(directory, exist_ok=True)
    directory = os.path.abspath(directory)
    for tool in ("wine", "wineserver"):
        if not shutil.which(tool):
            raise HarnessError(f"{tool} is not installed (Debian package wine)")
    if os.path.exists(_env_file(directory)):  # an earlier run that never cleaned up
        _log("stopping what an earlier, unfinished session left running", name)
        with open(_env_file(directory), encoding="utf-8") as f:
            _stop(json.load(f))
        os.unlink(_env_file(directory))

    began = time.monotonic()
    if display:  # a display of the user's: used as it is, never stopped
        xvfb_pid = None
    else:
        display, xvfb_pid = _start_xvfb(directory)
    state = {"name": name or "", "prefix": os.path.join(directory, "prefix"), "display": display,
             "xvfb_pid": xvfb_pid, "build_dir": os.path.abspath(build_dir), "bin_dir": os.path.abspath(bin_dir),
             "source_dir": os.path.abspath(source_dir) if source_dir else "",
             "artifacts_dir": os.path.abspath(artifacts_dir or os.path.join(build_dir, "test-artifacts"))}
    # Written now, so that cleanup stops this Xvfb even when the prefix fails.
    with open(_env_file(directory), "w", encoding="utf-8") as f:
        json.dump(state, f, indent=2)
    _log(f"Xvfb {display} (pid {xvfb_pid}) up in {time.monotonic() - began:.1f} s", name)

    prefix = state["prefix"]
    reuse = reuse_prefix and os.path.exists(os.path.join(prefix, "system.reg"))
    if os.path.exists(prefix) and not reuse:
        shutil.rmtree(prefix)
    os.makedirs(prefix, exist_ok=True)  # the wineserver keys its socket on the prefix folder
    env = dict(os.environ, WINEPREFIX=prefix, DISPLAY=display, **WINE_VARIABLES)
    with open(os.path.join(directory, "wine-setup.log"), "ab") as log:
        # The wineserver comes first, persistent, so that every later wine start finds it.
        _wine_step(["wineserver", "-p"], env, log, 30)
        if reuse:
            _log(f"prefix {prefix} kept from an earlier session", name)
            os.makedirs(state["artifacts_dir"], exist_ok=True)
            return
        boot = _wine_step(["wine", "wineboot", "-i"], env, log, 180)
        _log(f"prefix {prefix} created in {boot:.1f} s", name)
        reg = _wine_step(["wine", "reg", "add", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog",
                          "/t", "REG_DWORD", "/d", "0", "/f"], env, log, 60)
        _log(f"one wine program start (reg add): {reg:.2f} s", name)
        # Xvfb has no window manager: Wine waits 2 s for one at every hidden window unless
        # its windows are unmanaged.
        if xvfb_pid is not None:
            _wine_step(["wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t",
                        "REG_SZ", "/d", "N", "/f"], env, log, 60)

    with open(os.path.join(directory, "env.sh"), "w", encoding="utf-8") as f:
        f.write(f"export WINEPREFIX='{prefix}' DISPLAY='{display}' WINEDEBUG='-all' "
                f"WINEDLLOVERRIDES='mscoree,mshtml='\n")
    os.makedirs(state["artifacts_dir"], exist_ok=True)
    _log(f"session ready in {time.monotonic() - began:.1f} s; env file {_env_file(directory)}", name)


def session_cleanup(directory):
    path = _env_file(directory)
    if not os.path.exists(path):
        _log("no session to stop")
        return
    with open(path, encoding="utf-8") as f:
        state = json.load(f)
    _stop(state)
    os.unlink(path)
    _log(f"stopped the wineserver of {state['prefix']} and Xvfb {state['display']}", state.get("name"))


# ---- several sessions side by side ------------------------------------------------------------
#
# `setup --sessions N --dir D` makes the sessions D/1 .. D/N at the same time, each with its own
# Xvfb, prefix and wineserver, and its tests' pictures and logs under BUILD/test-artifacts/
# session-<n>/<test>. A test runs in the first of them that no other test holds, and holds its
# lock file while it runs, so two tests never share a session, however they were started.

_SESSION_NAME = re.compile(r"^[1-9][0-9]*$")


def session_folders(parent):
    """The sessions under `parent`, by number."""
    if not os.path.isdir(parent):
        return []
    names = [n for n in os.listdir(parent) if _SESSION_NAME.match(n) and os.path.isdir(os.path.join(parent, n))]
    return [os.path.join(parent, n) for n in sorted(names, key=int)]


def sessions_setup(parent, count, build_dir, bin_dir, source_dir, display=None):
    """Makes `count` sessions under `parent` at the same time. A display of the user's goes to
    the first alone: a screenshot takes the whole display, so two sessions must never share one."""
    parent = os.path.abspath(parent)
    sessions_cleanup(parent)  # whatever an earlier, unfinished run left
    for folder in session_folders(parent):
        shutil.rmtree(folder)
    artifacts = os.path.join(os.path.abspath(build_dir), "test-artifacts")
    failures = {}

    def make(number):
        name = str(number)
        try:
            session_setup(os.path.join(parent, name), build_dir, bin_dir, source_dir,
                          display if number == 1 else None, artifacts_dir=os.path.join(artifacts, f"session-{name}"),
                          name=name)
        except BaseException as e:  # every session's failure is told, not only the first
            failures[name] = e

    began = time.monotonic()
    threads = [threading.Thread(target=make, args=(n,)) for n in range(1, count + 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise HarnessError("; ".join(f"session {n}: {e}" for n, e in sorted(failures.items())))
    _log(f"{count} sessions ready in {time.monotonic() - began:.1f} s")


def sessions_cleanup(parent):
    for folder in session_folders(parent):
        if os.path.exists(_env_file(folder)):
            session_cleanup(folder)


def _try_lock(path):
    """An fd holding an exclusive lock on `path`, or None when another holds it."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(fd)
        return None
    return fd


def hold_session(parent, wait=3600):
    """Takes the first session under `parent` that no other test holds, waiting while every one
    is held; returns (folder, lock fd). The lock lasts as long as the fd (it is handed on to the
    test's command)."""
    if os.path.exists(_env_file(parent)):  # a single session made by `setup` without --sessions
        folders = [parent]
    else:
        folders = [f for f in session_folders(parent) if os.path.exists(_env_file(f))]
    if not folders:
        raise HarnessError(f"no Wine session under {parent}: the setup test failed or did not run")
    deadline = time.monotonic() + wait
    while True:
        for folder in folders:
            fd = _try_lock(os.path.join(folder, "lock"))
            if fd is not None:
                return folder, fd
        if time.monotonic() > deadline:
            raise HarnessError(f"every session under {parent} stayed busy for {wait} s")
        time.sleep(0.2)


def session_variables(directory, test_name=None):
    """The variables a test sees in the session at `directory`; with test_name, its pictures
    and logs go to a folder of that test's own in the session's artifacts."""
    path = _env_file(directory)
    if not os.path.exists(path):
        raise HarnessError(f"no Wine session ({path} is missing): the setup test failed or did not run")
    with open(path, encoding="utf-8") as f:
        state = json.load(f)
    if state["xvfb_pid"] is not None and not _is_our_xvfb(state["xvfb_pid"]):
        raise HarnessError(f"the session's Xvfb {state['display']} (pid {state['xvfb_pid']}) is not running")
    artifacts = state["artifacts_dir"]
    if test_name:
        artifacts = os.path.join(artifacts, re.sub(r"[^A-Za-z0-9_.-]", "_", test_name))
    os.makedirs(artifacts, exist_ok=True)
    variables = dict(WINE_VARIABLES)
    variables.update({
        ENV_FILE_VARIABLE: path, "WINEPREFIX": state["prefix"], "DISPLAY": state["display"],
        "LIBRANTO_BUILD_DIR": state["build_dir"], "LIBRANTO_BIN_DIR": state["bin_dir"],
        "LIBRANTO_SOURCE_DIR": state["source_dir"], "LIBRANTO_ARTIFACTS_DIR": artifacts,
        "LIBRANTO_WINE_SESSION": state.get("name", ""),
    })
    here = os.path.dirname(os.path.abspath(__file__))
    variables["PYTHONPATH"] = os.pathsep.join(p for p in (here, os.environ.get("PYTHONPATH", "")) if p)
    return variables


def _run_held(command, lock):
    """Runs a test's command, which holds the session's lock too: were this process killed, the
    session stays held until the command has ended. A stop asked of this process reaches it."""
    sys.stdout.flush()
    child = subprocess.Popen(command, pass_fds=(lock,))

    def forward(signum, frame):
        child.send_signal(signum)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, forward)
    status = child.wait()
    return status if status >= 0 else 128 - status  # killed by a signal: as a shell tells it


def _record_test(folder, name, began, status):
    """One line per test in the session's tests.tsv: name, start (Unix time), seconds, status;
    the test command sums each session's time from it."""
    with open(os.path.join(folder, "tests.tsv"), "a", encoding="utf-8") as f:
        f.write(f"{name}\t{began:.3f}\t{time.time() - began:.3f}\t{status}\n")


def _cli(argv):
    parser = argparse.ArgumentParser(description="Wine session for the tests")
    parser.add_argument("action", choices=["setup", "cleanup", "exec", "run"])
    parser.add_argument("--dir", required=True, help="session folder (prefix and env file), or with --sessions "
                                                     "the folder of the numbered sessions")
    parser.add_argument("--build", default=".")
    parser.add_argument("--bin", default="bin")
    parser.add_argument("--source", default="")
    parser.add_argument("--artifacts", default="", help="setup: where the tests leave pictures and logs")
    parser.add_argument("--sessions", type=int, default=0, help="setup: this many sessions side by side")
    parser.add_argument("--name", default="", help="exec, run: the test's name, for its artifacts' folder")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--display", default="", help="setup: use this X display instead of a new Xvfb")
    parser.add_argument("--reuse-prefix", action="store_true", help="setup: keep an existing prefix")
    # Everything after "--" is the command, whatever it looks like.
    command = []
    if "--" in argv:
        command = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    options = parser.parse_args(argv)
    options.command = command
    try:
        if options.action == "setup":
            try:
                if options.sessions:
                    sessions_setup(options.dir, options.sessions, options.build, options.bin, options.source,
                                   options.display or None)
                else:
                    session_setup(options.dir, options.build, options.bin, options.source, options.display or None,
                                  options.reuse_prefix, options.artifacts or None)
            except BaseException:
                # Leave nothing running when the sessions could not be made.
                if options.sessions:
                    sessions_cleanup(options.dir)
                else:
                    session_cleanup(options.dir)
                raise
            return 0
        if options.action == "cleanup":
            if os.path.exists(_env_file(options.dir)):
                session_cleanup(options.dir)
            sessions_cleanup(options.dir)
            return 0
        if not options.command:
            parser.error("a command is needed after --")
        folder, lock = hold_session(options.dir)
        os.environ.update(session_variables(folder, options.name or None))
        began = time.time()
        if options.action == "exec":
            status = _run_held(options.command, lock)
        else:
            env = WineEnv.from_environment()
            process = env.start(options.command[0], options.command[1:])
            status = process.wait(options.timeout)
            out, err = process.output()
            sys.stdout.write(out)
            sys.stderr.write(err)
            for path in (process.out_path, process.err_path):
                os.unlink(path)
            _log(f"{os.path.basename(options.command[0])} ended with status {status}",
                 os.environ["LIBRANTO_WINE_SESSION"])
        _record_test(folder, options.name or os.path.basename(options.command[-1]), began, status)
        return status
    except HarnessError as e:
        print(f"[wine-session] FAILED: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(_cli(sys.argv[1:]))
