#!/usr/bin/env python3
"""Every include points down: checks the project's #include lines against its layers, and that
a portable file includes no system header but the standard C++ library's.

Usage: check_layout.py [TOP]   (TOP defaults to the repository holding this script)
Prints each include against the rule and exits 1 when there is any, 0 otherwise.
"""
import pathlib
import re
import sys

# Each folder and what of the project its files may include, besides their own folder: a
# folder ("ui"), one header of it ("ui/StringTable.h") or a folder inside it ("ui/texts/"). The
# order is the picture in docs/architecture.md, bottom first; what serves only the tests, the
# demo and the benchmark sits under tools/, outside the program's folders.
LAYERS = {
    "common": [],
    # The server's data, looked up with the text helpers (its language codes, compared without
    # regard to case); every folder that reads it may include common/ as well.
    "deployment": ["common"],
    "winapp": ["common"],
    "env": ["common", "deployment", "winapp"],
    "catalog": ["common", "deployment"],
    "console": ["common", "deployment", "winapp"],
    "ui": ["common", "deployment", "winapp"],
    "app": ["common", "deployment", "env", "catalog", "console", "ui", "winapp"],
    # The resource script takes its ids and English texts from the string table and every other
    # language's words from ui/texts/; nothing else of ui/.
    "resources": ["ui/StringTable.h", "ui/texts/"],
    # The development server shares the text helpers and the deployment data, nothing else.
    "tools/devserver": ["common", "deployment"],
}
# Only Win32 sources (named *_win32.*, and the resource script) reach our Win32 application
# layer, whichever layer they sit in.
WIN32_ONLY = {"winapp"}
# Headers the build generates, found by name rather than by folder, and the folders that may
# include them.
GENERATED = {"LibrantoVersion.h": ["resources"]}
# The C++20 standard library's headers, and the C library's in their <cxxx> form. A portable
# file includes nothing else in angle brackets: any other system header (<sddl.h>, <unistd.h>)
# builds on one platform only.
STANDARD_HEADERS = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv", "chrono", "codecvt",
    "compare", "complex", "concepts", "condition_variable", "coroutine", "deque", "exception", "execution",
    "filesystem", "format", "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip",
    "ios", "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory",
    "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random",
    "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location",
    "span", "sstream", "stack", "stdexcept", "stop_token", "streambuf", "string", "string_view", "strstream",
    "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo", "unordered_map",
    "unordered_set", "utility", "valarray", "variant", "vector", "version",
    "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale", "cmath", "csetjmp",
    "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar",
    "cwctype",
}
# The development server's native tests (tools/devserver/tests/) build on Linux only, with
# GoogleTest and the POSIX calls they make besides the standard headers.
NATIVE_TEST_FOLDER = "tests"
NATIVE_TEST_HEADERS = {"gtest/gtest.h", "fcntl.h", "unistd.h"}
SOURCE_SUFFIXES = {".h", ".cpp", ".rc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def is_win32(path):
    return "_win32" in path.stem or path.suffix == ".rc"


def is_native_test(path, base):
    return path.relative_to(base).parts[0] == NATIVE_TEST_FOLDER


def layer_of(name):
    """The folder of LAYERS that the project header `name` sits in, the deepest that holds it;
    None when none does."""
    holding = [folder for folder in LAYERS if name.startswith(folder + "/")]
    return max(holding, key=len) if holding else None


def allows(entry, name):
    """Whether an entry of LAYERS lets a file include the project header `name`."""
    if entry in LAYERS:
        return layer_of(name) == entry
    if entry.endswith("/"):
        return name.startswith(entry)
    return name == entry


def system_header_finding(path, base, name):
    """Why a portable file may not include <name>; None when it may."""
    if name in STANDARD_HEADERS:
        return None
    if is_native_test(path, base) and name in NATIVE_TEST_HEADERS:
        return None
    if name.lower() in ("windows.h", "commctrl.h", "shellapi.h", "msi.h"):
        return "a portable file includes a Windows header"
    return "a portable file includes a header that is not a standard C++ header"


def check(top):
    findings = []
    for folder, allowed in LAYERS.items():
        base = top / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(top)
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                bracket, name = match.groups()
                where = f"{rel}:{number}: {line.strip()}"
                if bracket == "<":
                    if layer_of(name) is not None:
                        findings.append(f"{where}: include project headers in double quotes")
                    elif not is_win32(path):
                        problem = system_header_finding(path, base, name)
                        if problem:
                            findings.append(f"{where}: {problem}")
                    continue
                if "/" not in name:
                    if name in GENERATED:
                        if folder not in GENERATED[name]:
                            findings.append(f"{where}: {name} is for {', '.join(GENERATED[name])}/ only")
                    elif not (path.parent / name).is_file():
                        findings.append(f"{where}: include project headers by their folder")
                    continue
                target = layer_of(name)
                if target is None:
                    findings.append(f"{where}: {name.split('/', 1)[0]}/ is not a layer of the program")
                    continue
                if target != folder and not any(allows(entry, name) for entry in allowed):
                    parts = [entry for entry in allowed if entry.startswith(target + "/")]
                    if parts:
                        findings.append(f"{where}: {folder}/ may include only {' and '.join(parts)} of {target}/")
                    else:
                        findings.append(f"{where}: {folder}/ may not include {target}/ (it sits above or beside it)")
                    continue
                if (target in WIN32_ONLY or name.endswith("_win32.h")) and not is_win32(path):
                    findings.append(f"{where}: a portable file includes a Win32 header")
    return findings


def main():
    top = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    findings = check(top)
    for finding in findings:
        print(finding)
    if findings:
        print(f"layout: {len(findings)} include(s) against the rule; see docs/architecture.md")
        return 1
    print("layout: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
