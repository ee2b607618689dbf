#!/usr/bin/env python3
"""Builds Libranto.exe a second time, from a copy of the source tree in another folder into
another build folder, and compares it byte for byte with the program of an existing Windows
build. Only the program's target is built, not the tests.

    tools/check_reproducible.py [BUILD]     BUILD defaults to build/windows

The second build takes what decides the program's bytes from BUILD's CMake cache (build type,
toolchain, flags and the LIBRANTO_* settings) and lies in BUILD/reproducible. Beyond the
comparison, neither file may hold a link time stamp or the path of either tree or build.
On a difference it prints the first differing offset and the PE field or section that holds
it (tools/pe_compare.py). Exit status 0 when both programs are the same, 1 when not, 2 when
the second build could not be made.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_compare  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Cache entries that decide what the compiler, the resource compiler and the linker produce.
FORWARDED = re.compile(r"^(CMAKE_BUILD_TYPE|CMAKE_(C|CXX|RC)_FLAGS(_[A-Z]+)?|CMAKE_(EXE|SHARED|MODULE)_LINKER_FLAGS"
                       r"(_[A-Z]+)?|LIBRANTO_[A-Z0-9_]+)$")
CACHE_LINE = re.compile(r"^([A-Za-z0-9_.+-]+):([A-Z]+)=(.*)$")


def read_cache(build):
    entries = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            match = CACHE_LINE.match(line.rstrip("\n"))
            if match:
                entries[match.group(1)] = (match.group(2), match.group(3))
    return entries


def cmake_quote(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$") + '"'


def copy_tree(source, target):
    """The files of the working tree, as git sees them (tracked and new, not ignored: no build
    output); without git, everything but the build folders."""
    if os.path.exists(target):
        shutil.rmtree(target)
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                check=True, capture_output=True).stdout
        names = sorted({n.decode() for n in listed.split(b"\0") if n})
    except (OSError, subprocess.CalledProcessError):
        names = None
    if names is None:
        shutil.copytree(source, target, symlinks=True, ignore=shutil.ignore_patterns(".git", "build", "out"))
        return
    for name in names:
        origin = os.path.join(source, name)
        if not os.path.lexists(origin):  # deleted in the working tree
            continue
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copy2(origin, destination, follow_symlinks=False)


def run(command, log):
    with open(log, "ab") as out:
        out.write(("$ " + " ".join(command) + "\n").encode())
        out.flush()
        return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT).returncode


def build_again(build, work, jobs):
    cache = read_cache(build)
    source = cache["CMAKE_HOME_DIRECTORY"][1]
    copy = os.path.join(work, "source")
    second = os.path.join(work, "build")
    log = os.path.join(work, "build.log")
    os.makedirs(work, exist_ok=True)
    if os.path.exists(log):
        os.unlink(log)
    if os.path.exists(second):
        shutil.rmtree(second)
    copy_tree(source, copy)
    # The settings go through an initial cache file, not the command line: the deployment's
    # passwords are among them.
    settings = os.path.join(work, "settings.cmake")
    with open(settings, "w", encoding="utf-8") as f:
        for name, (kind, value) in sorted(cache.items()):
            if FORWARDED.match(name) and kind not in ("INTERNAL", "STATIC"):
                f.write(f"set({name} {cmake_quote(value)} CACHE {kind} \"\")\n")
    configure = ["cmake", "-S", copy, "-B", second, "-C", settings]
    if "CMAKE_GENERATOR" in cache:
        configure += ["-G", cache["CMAKE_GENERATOR"][1]]
    toolchain = cache.get("CMAKE_TOOLCHAIN_FILE", (None, ""))[1]
    if toolchain:
        inside = os.path.relpath(toolchain, source)
        # The copy's own toolchain file when it is part of the tree.
        configure.append("-DCMAKE_TOOLCHAIN_FILE=" + (os.path.join(copy, inside) if not inside.startswith("..")
                                                      else toolchain))
    if run(configure, log) != 0 or run(["cmake", "--build", second, "--target", "Libranto", "-j", str(jobs)], log) != 0:
        with open(log, encoding="utf-8", errors="replace") as f:
            print("".join(f.readlines()[-40:]), file=sys.stderr)
        raise RuntimeError(f"the second build failed; its log: {log}")
    return source, copy, second


def path_leaks(data, paths):
    """The paths (and their Windows spelling) found in data, as UTF-8/ANSI or UTF-16."""
    found = []
    for path in paths:
        for spelling in {path, path.replace("/", "\\")}:
            for encoding in ("utf-8", "utf-16-le"):
                if spelling.encode(encoding) in data:
                    found.append(f"{spelling} ({encoding})")
    return found


def check(first_exe, second_exe, paths):
    """Problems with the two programs, in words; empty when they are the same and clean."""
    with open(first_exe, "rb") as f:
        first = f.read()
    with open(second_exe, "rb") as f:
        second = f.read()
    problems = []
    difference = pe_compare.compare(first, second)
    if difference is not None:
        problems.append(f"the two builds differ: {difference}")
    for label, data in (("first", first), ("second", second)):
        pe = pe_compare.PeFile(data)
        for name, offset, value in pe.time_stamps():
            if value:
                problems.append(f"the {label} build has a time stamp: {name} at 0x{offset:x} = {value}")
        if pe.stored_checksum() != pe.computed_checksum():
            problems.append(f"the {label} build's CheckSum is 0x{pe.stored_checksum():08x}, "
                            f"its content gives 0x{pe.computed_checksum():08x}")
        for leak in path_leaks(data, paths):
            problems.append(f"the {label} build holds a build path: {leak}")
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(description="Build Libranto.exe again elsewhere and compare")
    parser.add_argument("build", nargs="?", default=os.path.join(TOP, "build", "windows"))
    parser.add_argument("--work", help="folder of the second build (default BUILD/reproducible)")
    parser.add_argument("--jobs", type=int, default=max(1, min(2, os.cpu_count() or 1)))
    options = parser.parse_args(argv)
    build = os.path.abspath(options.build)
    work = os.path.abspath(options.work or os.path.join(build, "reproducible"))
    first_exe = os.path.join(build, "bin", "Libranto.exe")
    if not os.path.exists(first_exe):
        print(f"check_reproducible: {first_exe} is missing: build it first (tools/build.sh)", file=sys.stderr)
        return 2
    try:
        source, copy, second = build_again(build, work, options.jobs)
    except (OSError, KeyError, RuntimeError) as e:
        print(f"check_reproducible: {e}", file=sys.stderr)
        return 2
    second_exe = os.path.join(second, "bin", "Libranto.exe")
    print(f"first:  {first_exe} (source {source})")
    print(f"second: {second_exe} (source {copy})")
    problems = check(first_exe, second_exe, [source, build, copy, second])
    for problem in problems:
        print("FAIL: " + problem)
    if problems:
        return 1
    print(f"identical: {os.path.getsize(first_exe)} bytes, no time stamp, checksum right, no build path")
    return 0


if __name__ == "__main__":
    sys.exit(main())
