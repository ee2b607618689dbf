#!/usr/bin/env python3
"""Runs Libranto.exe under Wine against the development server and reports the outcome.
Called by tools/demo.sh after the build."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

EXIT_MEANINGS = {0: "success", 1602: "cancelled by the user", 1603: "failure", 1639: "invalid argument"}


def unix_path(prefix, windows_path):
    """Where a Windows path of the prefix lies on this machine: C: in the prefix, Z: the root;
    None for any other drive."""
    drive, _, rest = windows_path.partition(":")
    parts = [p for p in rest.split("\\") if p]
    if drive.upper() == "C":
        return os.path.join(prefix, "drive_c", *parts)
    if drive.upper() == "Z":
        return os.path.join("/", *parts)
    return None

def main():
    parser = argparse.ArgumentParser(description="Libranto against the development server, under Wine")
    parser.add_argument("--top", required=True)
    parser.add_argument("--screenshots", default="", help="folder for pictures of the progress dialogs")
    parser.add_argument("--fresh", action="store_true", help="empty the server's library store first")
    parser.add_argument("--gallery", default="",
                        help="folder for pictures of the progress dialog and the server prompt in every language")
    parser.add_argument("args", nargs="*", help="arguments for Libranto.exe (after --)")
    options = parser.parse_args()

    top = options.top
    sys.path.insert(0, os.path.join(top, "tests", "harness"))
    import libranto_harness as harness

    build = os.path.join(top, "build", "windows")
    bin_dir = os.path.join(build, "bin")
    session = os.path.join(top, "build", "demo")
    prefix = os.path.join(session, "prefix")
    display = os.environ.get("DISPLAY", "")
    print(f"Display: {display + ' (yours)' if display else 'a new Xvfb'}")

    # A prefix of the demo's own, kept between runs so that a second run finds the libraries.
    setup = [sys.executable, os.path.join(top, "tests", "harness", "libranto_harness.py"), "setup",
             "--dir", session, "--build", build, "--bin", bin_dir, "--source", top, "--reuse-prefix"]
    if display:
        setup += ["--display", display]
    print(f"Starting the Wine session (prefix {prefix}, kept between runs; the first start takes a while) ...",
          flush=True)
    subprocess.run(setup, check=True, stdout=subprocess.DEVNULL)
    os.environ.update(harness.session_variables(session))
    env = harness.WineEnv.from_environment()
    ui = None
    try:
        server = os.path.join(prefix, "drive_c", "Program Files", "Velmora", "Data Management Server")
        data = os.path.join(prefix, "drive_c", "ProgramData", "Velmora", "DevServer")
        if not os.path.isdir(os.path.join(server, "ORVIS Console")):
            print("Installing the development server (LibrantoDevServer.msi) ...")
            status = env.msi_install(env.bin("LibrantoDevServer.msi"))
            if status != 0:
                print(f"the development server did not install (msiexec status {status})")
                return 1
        if options.fresh:
            shutil.rmtree(data, ignore_errors=True)
        test_ini = os.path.join(server, "ORVIS Console", "devserver-test.ini")
        gate = os.path.join(session, "gate")
        if options.gallery:
            ui = harness.UiDriver(env)
            return make_gallery(harness, env, ui, os.path.join(server, "ORVIS Console"), data, session,
                                options.gallery)
        if options.screenshots:
            os.makedirs(options.screenshots, exist_ok=True)
            with open(test_ini, "w") as f:
                f.write(f"[Test]\nGate={env.windows_path(gate)}\nGateOps=importlibrary\n")
        elif os.path.exists(test_ini):
            os.unlink(test_ini)
        env.reg_delete("HKCU\\Software\\Velmora\\ZBLibrary\\Setup")

        ui = harness.UiDriver(env)
        args = [a for a in options.args if a != "--"]
        print("Running Libranto.exe " + " ".join(args))
        began = time.monotonic()
        pid = ui.start([env.bin("Libranto.exe"), *args])
        if options.screenshots:
            take_screenshots(harness, env, ui, pid, gate, options.screenshots)
        status = ui.wait_exit(pid, timeout=3600)
        seconds = time.monotonic() - began

        value = env.reg_query("HKCU\\Software\\Velmora\\ZBLibrary\\Setup", "ReturnCode")
        if value is None:
            print("Result code: none stored (HKCU\\Software\\Velmora\\ZBLibrary\\Setup ReturnCode)")
        else:
            code = value[1] - (1 << 32) if value[1] >= (1 << 31) else value[1]
            print(f"Result code: {code} (HKCU\\Software\\Velmora\\ZBLibrary\\Setup ReturnCode = {value[1]})")
        print(f"Exit status: {status} ({EXIT_MEANINGS.get(status, 'other')}), after {seconds:.1f} s")

        temp = next((os.path.join(prefix, "drive_c", "users", u, "Temp") for u in os.listdir(
            os.path.join(prefix, "drive_c", "users")) if u != "Public"), "")
        # The file the run wrote, as the machine's record names it; the usual name without one.
        recorded = env.reg_query("HKLM\\SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun", "LogFile")
        log = unix_path(prefix, recorded[1]) if recorded else None
        log = log or os.path.join(temp, "Libranto.log")
        if os.path.exists(log):
            with open(log, encoding="utf-8") as f:
                run = f.read().split("===== Libranto")[-1]
            for line in run.splitlines():
                text = line.split(" ", 2)[-1]
                if text.startswith("Progress dialog: ["):
                    print("  " + text[len("Progress dialog: ["):].split("]")[0])
        print("Libraries now in the development server:")
        store = os.path.join(data, "store.txt")
        names = []
        if os.path.exists(store):
            with open(store, encoding="utf-8") as f:
                names = [line.split("\t")[2] for line in f if line.startswith("library\t")]
        for name in names:
            print(f"  {name}")
        if not names:
            print("  (none)")
        print("Logs:")
        print(f"  Libranto's run log:   {log}")
        print(f"  the console's logs:   {temp}  (B2Bmigration_Log.log, KAM_MigrationLog.log, Import_*.log)")
        print(f"  the server's store:   {store}")
        if options.screenshots:
            print(f"  screenshots:          {os.path.abspath(options.screenshots)}")
        print("Run ./tools/demo.sh again: every library is then reported as already installed "
              "(--fresh empties the server first).")
        return 0
    finally:
        if ui is not None:
            ui.close()
        env.close()
        harness.session_cleanup(session)


def take_screenshots(harness, env, ui, pid, gate, folder):
    """Holds each import at the server's gate, pictures the progress dialog, lets it go on."""
    waiting, release = gate + ".waiting", gate + ".release"
    n = 0
    while True:
        try:
            harness.wait_until(lambda: os.path.exists(waiting) or not process_alive(ui, pid), 600,
                               message="an import at the gate")
        except TimeoutError:
            return
        if not os.path.exists(waiting):
            return
        hwnd = ui.find_window("Catalix Libraries for Kintra 2020", cls="#32770")
        if hwnd:
            place_in_view(env, ui, hwnd)
            n += 1
            picture(env, ui, hwnd, os.path.join(folder, f"progress-{n:02d}.png"))
        with open(release, "w") as f:
            f.write("go\n")
        harness.wait_until(lambda: not os.path.exists(release), 120, message="the release taken")


DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
COMMON_KEY = "HKLM\\Software\\Velmora\\PLM\\12.0\\Common"
GALLERY_LANGUAGES = [("enu", "English"), ("fra", "French"), ("deu", "German"), ("ita", "Italian"),
                     ("esp", "Spanish"), ("csy", "Czech"), ("rus", "Russian"), ("hun", "Hungarian")]


def place_in_view(env, ui, hwnd):
    """Moves Libranto's window to the bottom left of the screen. The console's own window
    opens later, on top of it, and grows with the screen's DPI: at 144 DPI it covers the
    fixed place of 96 DPI, and the picture showed the console's black."""
    info = subprocess.run(["xdpyinfo", "-display", env.display], capture_output=True, text=True).stdout
    height = int(re.search(r"dimensions:\s+\d+x(\d+) pixels", info).group(1))
    left, top, right, bottom = [w for w in ui.windows() if w["hwnd"] == hwnd][0]["rect"]
    ui.move(hwnd, 40, height - (bottom - top) - 40)
    time.sleep(0.5)  # let the uncovered window paint before the picture


def picture(env, ui, hwnd, path):
    """Saves the screen under one window. The rectangle is in the screen's pixels at any DPI:
    Wine's GetWindowRect does not scale it for the driver."""
    left, top, right, bottom = [w for w in ui.windows() if w["hwnd"] == hwnd][0]["rect"]
    subprocess.run(["import", "-display", env.display, "-window", "root", "-crop",
                    f"{right - left}x{bottom - top}+{left}+{top}", "+repage", path], check=False)


def make_gallery(harness, env, ui, console_folder, data, session, folder):
    """The server prompt and the progress dialog in every language, and the French progress
    dialog once more at 144 DPI: two runs per picture set, each against a fresh store."""
    os.makedirs(folder, exist_ok=True)
    gate = os.path.join(session, "gate")
    answers = os.path.join(session, "answers.txt")
    test_ini = os.path.join(console_folder, "devserver-test.ini")
    saved_dpi = env.reg_query(DESKTOP_KEY, "LogPixels")
    shots = [(code, name, 96) for code, name in GALLERY_LANGUAGES] + [("fra", "French", 144)]
    try:
        for code, name, dpi in shots:
            env.reg_add(DESKTOP_KEY, "LogPixels", dpi, type="REG_DWORD")
            env.reg_add(COMMON_KEY, "Language", code)
            suffix = f"{code}-{dpi}dpi" if dpi != 96 else code
            # A fresh store also restarts the console's call count that the answers go by.
            shutil.rmtree(data, ignore_errors=True)
            if dpi == 96:
                # The migration refused twice (password, then Windows sign-on): the prompt.
                with open(answers, "w") as f:
                    f.write("b2bmigrate#1=1\nb2bmigrate#2=1\n")
                with open(test_ini, "w") as f:
                    f.write(f"[Test]\nAnswers={env.windows_path(answers)}\n")
                pid = ui.start([env.bin("Libranto.exe"), "INSTALLSTANDARD=ANSI"])
                hwnd = ui.wait_for_window(None, cls="#32770", pid=pid, timeout=60)
                place_in_view(env, ui, hwnd)
                picture(env, ui, hwnd, os.path.join(folder, f"prompt-{suffix}.png"))
                ui.click(hwnd, id=2)
                ui.wait_exit(pid, timeout=60)
            # Job 8 of 13, the longest library name, held at the gate.
            shutil.rmtree(data, ignore_errors=True)
            with open(test_ini, "w") as f:
                f.write(f"[Test]\nGate={env.windows_path(gate)}\nGateOps=importlibrary\n")
            pid = ui.start([env.bin("Libranto.exe"), "CONTINUE=8"])
            harness.wait_until(lambda: os.path.exists(gate + ".waiting"), 120, message="the import at the gate")
            hwnd = ui.wait_for_window("Catalix Libraries for Kintra 2020", cls="#32770", pid=pid, timeout=60)
            place_in_view(env, ui, hwnd)
            picture(env, ui, hwnd, os.path.join(folder, f"progress-{suffix}.png"))
            with open(gate + ".release", "w") as f:
                f.write("go\n")
            ui.wait_exit(pid, timeout=120)
            print(f"  {name}{'' if dpi == 96 else f' at {dpi} DPI'}: done")
    finally:
        if saved_dpi:
            env.reg_add(DESKTOP_KEY, "LogPixels", saved_dpi[1], type="REG_DWORD")
        else:
            env.reg_delete(DESKTOP_KEY, "LogPixels")
        env.reg_add(COMMON_KEY, "Language", "enu")
        if os.path.exists(test_ini):
            os.unlink(test_ini)
    print(f"Pictures in {os.path.abspath(folder)}")
    return 0


def process_alive(ui, pid):
    return any(p["pid"] == pid for p in ui.processes())


if __name__ == "__main__":
    sys.exit(main())
