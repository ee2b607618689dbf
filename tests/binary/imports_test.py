"""Libranto.exe may import only DLLs that Windows never looks for in the program's folder: a
setup often runs it elevated from a folder that others can write to, and any other DLL named in
the import table could be planted there. Everything else is loaded at run time from the system
folder.

    imports_test.py OBJDUMP EXE [--expect-refused NAME ...]

With --expect-refused the check is turned on a program known to import those DLLs, and passes
only when it refuses exactly them: the check itself can fail."""

import argparse
import re
import subprocess
import sys

# Known DLLs are always mapped from the system folder, whatever the search order.
ALLOWED = {
    "kernel32.dll": "known DLL: processes, files, modules",
    "user32.dll": "known DLL: windows, dialogs, message boxes",
    "gdi32.dll": "known DLL: the bold font of the progress dialog",
    "advapi32.dll": "known DLL: the registry, descriptors and accounts",
    "shell32.dll": "known DLL: the command line split",
    "msvcrt.dll": "known DLL: the C runtime that mingw-w64 programs use",
    "comctl32.dll": "not a known DLL, but the manifest binds it to the side-by-side common controls 6 "
                    "in the system's WinSxS store",
}

# What the manifest must say for comctl32.dll to be taken from WinSxS.
COMMON_CONTROLS_ASSEMBLY = b"Microsoft.Windows.Common-Controls"


def imported_dlls(objdump, exe):
    output = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    return [name.lower() for name in re.findall(r"^\s*DLL Name:\s*(\S+)\s*$", output, re.MULTILINE)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("objdump")
    parser.add_argument("exe")
    parser.add_argument("--expect-refused", nargs="*", default=None)
    options = parser.parse_args()

    names = imported_dlls(options.objdump, options.exe)
    if not names:
        print(f"FAIL: no import table read from {options.exe}")
        return 1
    refused = sorted(set(n for n in names if n not in ALLOWED))
    problems = []
    if "comctl32.dll" in names:
        with open(options.exe, "rb") as f:
            if COMMON_CONTROLS_ASSEMBLY not in f.read():
                problems.append("comctl32.dll is imported but the manifest does not name the common controls "
                                "assembly")
    print(f"{options.exe} imports: {', '.join(names)}")
    if options.expect_refused is not None:
        expected = sorted(n.lower() for n in options.expect_refused)
        if refused != expected:
            problems.append(f"the check refused {refused}, expected {expected}")
        else:
            print(f"refused as expected: {', '.join(refused)}")
    elif refused:
        problems.append("imports outside the allowed list (load them from the system folder at run time): "
                        + ", ".join(refused))
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
