#!/usr/bin/env python3
"""Runs Libranto.exe under Wine against the development server and reports the outcome.
Called by tools/demo.sh after the build."""

import argparse
import os
import shutil
import subprocess
import sys
import time

EXIT_MEANINGS = {0: "success", 1602: "cancelled by the user", 1603: "failure", 1639: "invalid argument"}


def main():
    parser = argparse.ArgumentParser(description="Libranto against the development server, under Wine")
    parser.add_argument("--top", required=True)
    parser.add_argument("--screenshots", default="", help="folder for pictures of the progress dialogs")
    parser.add_argument("--fresh", action="store_true", help="empty the server's library store first")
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
        log = os.path.join(temp, "Libranto.log")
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
            ui.move(hwnd, 40, 440)  # clear of the console's own window
            time.sleep(0.5)  # let the raised window paint before the picture
            left, top, right, bottom = [w for w in ui.windows() if w["hwnd"] == hwnd][0]["rect"]
            n += 1
            path = os.path.join(folder, f"progress-{n:02d}.png")
            subprocess.run(["import", "-display", env.display, "-window", "root", "-crop",
                            f"{right - left}x{bottom - top}+{left}+{top}", path], check=False)
        with open(release, "w") as f:
            f.write("go\n")
        harness.wait_until(lambda: not os.path.exists(release), 120, message="the release taken")


def process_alive(ui, pid):
    return any(p["pid"] == pid for p in ui.processes())


if __name__ == "__main__":
    sys.exit(main())
