#!/usr/bin/env python3
"""Benchmark: what a full Libranto run costs beyond waiting for the server console.

Runs Libranto.exe (no arguments) and LibrantoBaseline.exe (the same console calls with
CreateProcessW + WaitForSingleObject and nothing else) against the development server under
Wine, alternating them, with the console taking a fixed time per call, and prints medians and
the ratios Libranto/baseline. tools/bench.sh builds everything and calls this script; see
bench/README.md for what is measured and how.

How each figure is taken:
  wall time         bench-launcher.exe: QueryPerformanceCounter just before CreateProcessW to
                    the moment the program's process handle signals.
  first call        bench-launcher.exe: from the same start to the first process the program
                    creates (a job object's completion port announces it).
  CPU, peak memory  the program's Linux process (under Wine a Windows process is one): this
                    script makes itself a child subreaper, so the program's process, which Wine
                    detaches from its parent, is handed to it when it ends; wait4() then gives
                    the kernel's own rusage of that one process: user+system time and maxrss.
                    The console's processes are separate and never counted.
Before each run the server's store is removed, so every run imports all thirteen libraries.
"""

import argparse
import ctypes
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import time
from datetime import datetime

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "harness"))
import libranto_harness as harness  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
PROGRAMS = ("Libranto.exe", "LibrantoBaseline.exe")
CONSOLE_LOGS = ("B2Bmigration_Log.log", "KAM_MigrationLog.log")


class BenchError(Exception):
    pass


class RunTimeout(Exception):
    pass


def log(message):
    print(f"[bench] {message}", flush=True)


def windows_path(path):
    return harness.WineEnv.windows_path(path)


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise BenchError(f"prctl(PR_SET_CHILD_SUBREAPER) failed: errno {ctypes.get_errno()}")


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as f:
            return f.read().strip()
    except OSError:
        return ""


def _alarm(signum, frame):
    raise RunTimeout()


class Bench:
    def __init__(self, options):
        self.options = options
        self.bin_dir = os.path.abspath(options.bin)
        self.launcher = os.path.join(self.bin_dir, "bench", "bench-launcher.exe")
        self.session_dir = os.path.abspath(options.session)
        stamp = datetime.now().strftime("%Y%m%d-%H%M%S")
        self.results_dir = os.path.join(os.path.abspath(options.results), stamp)
        self.env = None
        self.keeper = None
        self.records = []
        self.reference = None  # the console calls of the first run; every run must make them

    # ---- the Wine session ---------------------------------------------------------------

    def setup(self):
        for name in (*PROGRAMS, "LibrantoDevServer.msi", os.path.join("bench", "bench-launcher.exe")):
            if not os.path.exists(os.path.join(self.bin_dir, name)):
                raise BenchError(f"{name} is missing in {self.bin_dir}: build the target `bench` first")
        os.makedirs(self.results_dir, exist_ok=True)
        harness.session_setup(self.session_dir, self.options.build, self.bin_dir, self.options.source)
        with open(os.path.join(self.session_dir, "env.json"), encoding="utf-8") as f:
            state = json.load(f)
        self.env = harness.WineEnv(state["prefix"], state["display"], state["build_dir"], state["bin_dir"],
                                   state["source_dir"], self.results_dir)
        status = self.env.msi_install(os.path.join(self.bin_dir, "LibrantoDevServer.msi"))
        if status != 0:
            raise BenchError(f"installing the development server failed with status {status}")
        prefix_c = os.path.join(self.env.prefix, "drive_c")
        self.data_dir = os.path.join(prefix_c, "ProgramData", "Velmora", "DevServer")
        users = os.path.join(prefix_c, "users")
        temps = [os.path.join(users, u, "Temp") for u in os.listdir(users)
                 if os.path.isdir(os.path.join(users, u, "Temp")) and u != "Public"]
        if len(temps) != 1:
            raise BenchError(f"cannot tell the user's temporary folder among {temps}")
        self.temp_dir = temps[0]
        # From here on, processes that Wine detaches from their parents end up ours.
        become_subreaper()
        self.keeper = subprocess.Popen([self.env.wine, self.launcher, "--keep-desktop"], env=self.env.environ(),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if self.keeper.stdout.readline().strip() != b"ready":
            raise BenchError("bench-launcher --keep-desktop did not start")

    def cleanup(self):
        if self.keeper is not None and self.keeper.returncode is None:
            self.keeper.stdin.close()
            try:
                _, status = os.waitpid(self.keeper.pid, 0)
                self.keeper.returncode = os.waitstatus_to_exitcode(status)
            except ChildProcessError:
                pass
        harness.session_cleanup(self.session_dir)

    # ---- one run ------------------------------------------------------------------------

    def reset_server(self):
        shutil.rmtree(self.data_dir, ignore_errors=True)
        for name in os.listdir(self.temp_dir):
            if name in CONSOLE_LOGS or name == "Libranto.log" or (name.startswith("Import_") and name.endswith(".log")):
                os.unlink(os.path.join(self.temp_dir, name))

    def run_once(self, program, delay_ms, tag):
        self.reset_server()
        journal = os.path.join(self.results_dir, f"journal-{tag}.jsonl")
        env = self.env.environ()
        env["DEVSERVER_DELAY_MS"] = str(delay_ms)
        env["DEVSERVER_JOURNAL"] = windows_path(journal)
        out_path = os.path.join(self.results_dir, f"launcher-{tag}.out")
        with open(out_path, "wb") as out, open(out_path + ".err", "wb") as err:
            launcher = subprocess.Popen([self.env.wine, self.launcher, windows_path(os.path.join(self.bin_dir, program))],
                                        cwd=self.bin_dir, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        wanted = program[:15]  # the kernel keeps 15 characters of a process name
        usage = None
        launcher_status = None
        limit = 120 + 40 * delay_ms / 1000.0
        previous = signal.signal(signal.SIGALRM, _alarm)
        signal.setitimer(signal.ITIMER_REAL, limit)
        try:
            while launcher_status is None or usage is None:
                flags = os.WEXITED | os.WNOWAIT
                if launcher_status is not None:
                    flags |= os.WNOHANG  # only the program's own end is still to come
                info = os.waitid(os.P_ALL, 0, flags)
                if info is None:
                    time.sleep(0.01)
                    continue
                name = process_name(info.si_pid)  # read before reaping: a zombie still has it
                pid, status, rusage = os.wait4(info.si_pid, 0)
                if pid == launcher.pid:
                    launcher_status = os.waitstatus_to_exitcode(status)
                    launcher.returncode = launcher_status
                elif name == wanted:
                    usage = rusage
                elif self.keeper is not None and pid == self.keeper.pid:
                    raise BenchError("the desktop keeper ended during a run")
        except RunTimeout:
            subprocess.run(["wineserver", "-k"], env=self.env.environ(), check=False)
            raise BenchError(f"{program} did not finish within {limit:.0f} s") from None
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)
        with open(out_path, encoding="utf-8", errors="replace") as f:
            text = f.read().strip()
        try:
            measured = json.loads(text.splitlines()[-1])
        except (ValueError, IndexError):
            raise BenchError(f"bench-launcher printed no result for {program} (status {launcher_status}): {text!r}")
        calls = []
        if os.path.exists(journal):
            with open(journal, encoding="utf-8") as f:
                calls = [json.loads(line) for line in f if line.strip()]
        record = {
            "program": program, "delayMs": delay_ms, "tag": tag,
            "exitCode": measured["exitCode"],
            "wallMs": measured["wallMs"], "firstCallMs": measured["firstChildMs"],
            "children": measured["children"],
            "cpuMs": (usage.ru_utime + usage.ru_stime) * 1000.0,
            "userMs": usage.ru_utime * 1000.0, "systemMs": usage.ru_stime * 1000.0,
            "peakRssKB": usage.ru_maxrss,
            "windowsReport": {"userMs": measured["userMs"], "kernelMs": measured["kernelMs"],
                              "peakWorkingSetKB": measured["peakWorkingSetKB"]},
            "calls": [[c["operation"], c["argv"][1:], c["answer"]] for c in calls],
        }
        if program == "Libranto.exe":
            saved = os.path.join(self.results_dir, f"Libranto-{tag}.log")
            shutil.copyfile(os.path.join(self.temp_dir, "Libranto.log"), saved)
            record["runLog"] = saved
        if record["exitCode"] != 0:
            raise BenchError(f"{program} ended with exit code {record['exitCode']} (run {tag})")
        return record

    def add(self, record):
        """Keeps a run, also on disk at once, so that an interrupted benchmark loses nothing."""
        if self.reference is None:
            self.reference = record["calls"]
        record["sameCalls"] = record["calls"] == self.reference
        if not record["sameCalls"]:
            theirs, ours = record["calls"], self.reference
            first = next((i for i, (a, b) in enumerate(zip(theirs, ours)) if a != b), min(len(theirs), len(ours)))
            log(f"  run {record['tag']} made other console calls than the first run ({len(theirs)} instead of "
                f"{len(ours)}, first difference at call {first + 1}): left out of the figures")
        self.records.append(record)
        with open(os.path.join(self.results_dir, "results.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")

    def series(self, delay_ms, runs):
        log(f"console time per call {delay_ms} ms: {runs} run(s) of each program, alternating")
        for i in range(runs):
            order = PROGRAMS if i % 2 == 0 else tuple(reversed(PROGRAMS))
            for program in order:
                tag = f"{program.split('.')[0]}-{delay_ms}ms-{i + 1}"
                record = self.run_once(program, delay_ms, tag)
                self.add(record)
                log(f"  {program:<21} wall {record['wallMs'] / 1000:7.2f} s  cpu {record['cpuMs']:7.0f} ms  "
                    f"peak {record['peakRssKB'] / 1024:5.1f} MB  first call {record['firstCallMs']:6.1f} ms  "
                    f"calls {len(record['calls'])}")

    # ---- the report ---------------------------------------------------------------------

    def of(self, program, delay_ms):
        return [r for r in self.records if r["program"] == program and r["delayMs"] == delay_ms
                and not r.get("warmup") and r["sameCalls"]]

    def compared_runs(self):
        """(calls per run, runs left out): both programs must make the same console calls
        with the same answers; a run that did not (a console that failed to start on a loaded
        machine, say) is not compared."""
        return len(self.reference or []), [r["tag"] for r in self.records if not r["sameCalls"]]


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values):
    return (max(values) - min(values)) if values else float("nan")


def run_log_breakdown(path):
    """Where Libranto's time outside the console goes, from the timestamps of its run log."""
    stamps = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            try:
                moment = datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
            except ValueError:
                continue
            stamps.append((moment, line[24:].strip()))
    totals = {"console calls": 0.0, "progress dialog shown": 0.0, "progress dialog closed": 0.0, "other": 0.0}
    for (when, text), (after, next_text) in zip(stamps, stamps[1:]):
        gap = (after - when).total_seconds() * 1000.0
        if text.startswith("Console call:"):
            totals["console calls"] += gap
        elif text.startswith("Progress dialog:"):
            totals["progress dialog shown"] += gap
        elif next_text.startswith("Progress dialog closed"):
            totals["progress dialog closed"] += gap
        else:
            totals["other"] += gap
    return totals


def machine_description():
    model = ""
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as f:
        memory_kb = int(f.readline().split()[1])
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()
    return (f"{os.cpu_count()} CPU(s), {model}, {memory_kb / 1024 / 1024:.1f} GiB memory, {platform.system()} "
            f"{platform.release()}, {wine}; load average at the end {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")


def report(bench, delays, long_delay, calls, left_out):
    libranto, baseline = PROGRAMS
    short_delay = delays[0]
    lines = []
    out = lines.append
    out("")
    out(f"Libranto benchmark, {datetime.now().strftime('%Y-%m-%d %H:%M')}")
    out(f"machine: {machine_description()}")
    out(f"each run: {calls} console calls, every library imported; medians (min-max) of alternating runs")
    out(f"both programs made the same console calls with the same answers in every compared run; "
        f"left out: {', '.join(left_out) if left_out else 'none'}")
    verdicts = []
    for delay in delays:
        lib, base = bench.of(libranto, delay), bench.of(baseline, delay)
        out("")
        out(f"console time per call {delay} ms ({len(lib)} run(s) of each)")
        out(f"  {'':<32}{'Libranto':>22}{'baseline':>22}{'ratio':>8}")

        def row(label, key, scale, fmt, target=None):
            a = [r[key] * scale for r in lib]
            b = [r[key] * scale for r in base]
            ratio = median(a) / median(b) if median(b) else float("nan")
            cell = lambda v: f"{fmt.format(median(v))} ({fmt.format(min(v))}-{fmt.format(max(v))})" if v else "n/a"
            verdict = ""
            if target is not None:
                ok = ratio <= target
                verdict = f"  target <= {target}: {'met' if ok else 'MISSED'}"
                verdicts.append((f"{label} at {delay} ms", ok))
            out(f"  {label:<32}{cell(a):>22}{cell(b):>22}{ratio:>8.3f}{verdict}")
            return median(a), median(b)

        wall = row("wall time (s)", "wallMs", 0.001, "{:.2f}", 1.02 if delay == short_delay else None)
        row("CPU of the program (ms)", "cpuMs", 1, "{:.0f}")
        row("peak resident memory (MB)", "peakRssKB", 1 / 1024, "{:.1f}", 1.5 if delay == short_delay else None)
        row("start to first console call (ms)", "firstCallMs", 1, "{:.0f}")
        out(f"  Libranto's extra wall time per console call: {(wall[0] - wall[1]) * 1000 / calls:.1f} ms; "
            f"baseline wall time per call: {wall[1] * 1000 / calls:.1f} ms")
        logs = [r["runLog"] for r in lib if r.get("runLog")]
        if logs:
            parts = [run_log_breakdown(p) for p in logs]
            keys = parts[0].keys()
            out("  Libranto's run log, median ms per run: " +
                ", ".join(f"{k} {median([p[k] for p in parts]):.0f}" for k in keys))
    out("")
    out(f"CPU growth with the console's time ({long_delay} ms minus {short_delay} ms per call)")
    for program in PROGRAMS:
        short = [r["cpuMs"] for r in bench.of(program, short_delay)]
        long_ = [r["cpuMs"] for r in bench.of(program, long_delay)]
        growth = median(long_) - median(short)
        noise = max(spread(short), spread(long_) if len(long_) > 1 else 0.0)
        per_second = growth / (calls * (long_delay - short_delay) / 1000.0)
        grows = growth > noise
        out(f"  {program:<21} {median(short):7.0f} ms -> {median(long_):7.0f} ms: {growth:+7.0f} ms "
            f"({per_second:+.2f} ms per second of console time); spread of repeated runs {noise:.0f} ms: "
            f"{'GROWS' if grows else 'no growth beyond the spread'}")
        if program == libranto:
            verdicts.append(("Libranto's CPU does not grow with the console's time", not grows))
    out("")
    out("targets: " + "; ".join(f"{name}: {'met' if ok else 'MISSED'}" for name, ok in verdicts))
    out(f"raw figures: {bench.results_dir}/results.jsonl")
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the Windows build folder")
    parser.add_argument("--bin", required=True, help="its bin folder (Libranto.exe, LibrantoBaseline.exe)")
    parser.add_argument("--source", default="", help="the source tree")
    parser.add_argument("--session", required=True, help="folder for the Wine session (prefix, Xvfb)")
    parser.add_argument("--results", required=True, help="folder for the raw results")
    parser.add_argument("--runs", type=int, default=5, help="runs of each program per console time")
    parser.add_argument("--long-runs", type=int, default=3, help="runs of each program with the long console time")
    parser.add_argument("--delay", type=int, default=200, help="console time per call, ms")
    parser.add_argument("--long-delay", type=int, default=2000, help="the long console time per call, ms")
    parser.add_argument("--quick", action="store_true", help="2 runs each, 1 with a 1000 ms console time")
    options = parser.parse_args(argv)
    if options.quick:
        options.runs, options.long_runs, options.long_delay = 2, 1, 1000

    def stop(signum, frame):
        raise KeyboardInterrupt()
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)  # also when started in the background, which ignores it

    bench = Bench(options)
    began = time.monotonic()
    try:
        bench.setup()
        log(f"session ready in {time.monotonic() - began:.0f} s; warming up (one run of each, not counted)")
        for program in PROGRAMS:
            record = bench.run_once(program, 0, f"{program.split('.')[0]}-warmup")
            record["warmup"] = True
            bench.add(record)
        bench.series(options.delay, options.runs)
        bench.series(0, options.runs)
        bench.series(options.long_delay, options.long_runs)
        calls, left_out = bench.compared_runs()
        text = report(bench, [options.delay, 0, options.long_delay], options.long_delay, calls, left_out)
        print(text)
        with open(os.path.join(bench.results_dir, "report.txt"), "w", encoding="utf-8") as f:
            f.write(text + "\n")
        log(f"done in {time.monotonic() - began:.0f} s")
        return 0
    except (BenchError, harness.HarnessError) as e:
        print(f"[bench] FAILED: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("[bench] interrupted; the runs so far are in " + os.path.join(bench.results_dir, "results.jsonl"),
              file=sys.stderr)
        return 130
    finally:
        bench.cleanup()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
