#!/usr/bin/env python3
"""The layout check passes on the project as it stands and fails on each planted include
against the rule, planted in a temporary copy (the project itself is never touched)."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

TOP = pathlib.Path(__file__).resolve().parents[2]
CHECK = TOP / "tools" / "check_layout.py"
FOLDERS = ["common", "deployment", "winapp", "env", "catalog", "console", "ui", "app", "resources", "tools/devserver"]

NOT_STANDARD = "a portable file includes a header that is not a standard C++ header"

# (file to plant in, line planted, words the finding must carry)
PLANTS = [
    ("common/Text.h", '#include "app/LibrantoApp.h"', "common/ may not include app/"),
    ("common/Text.cpp", '#include "deployment/ServerLanguages.h"', "common/ may not include deployment/"),
    ("deployment/ServerLanguages.cpp", '#include "ui/Language.h"', "deployment/ may not include ui/"),
    ("env/Registry.cpp", '#include "console/ConsoleRequest.h"', "env/ may not include console/"),
    ("catalog/JobList.cpp", '#include "console/ConsoleCommands.h"', "catalog/ may not include console/"),
    ("console/ConsoleCommands.cpp", '#include "ui/StringTable.h"', "console/ may not include ui/"),
    ("console/ConsoleCommands.h", '#include "catalog/LibraryJob.h"', "console/ may not include catalog/"),
    ("ui/ProgressDialog_win32.cpp", '#include "env/Registry.h"', "ui/ may not include env/"),
    ("winapp/Dialog_win32.cpp", '#include "env/Registry.h"', "winapp/ may not include env/"),
    ("tools/devserver/core/Console.cpp", '#include "env/Registry.h"', "tools/devserver/ may not include env/"),
    # The development server serves the tests and the demo: nothing of the program reaches it,
    # nor anything else under tools/.
    ("app/Run.cpp", '#include "tools/devserver/core/Console.h"', "app/ may not include tools/devserver/"),
    ("common/Text.h", '#include "tools/devserver/core/Text.h"', "common/ may not include tools/devserver/"),
    ("ui/ProgressDialog_win32.cpp", '#include "tools/uidriver/DemoIds_win32.h"', "tools/ is not a layer"),
    ("tools/devserver/core/Store.cpp", "#include <tools/devserver/core/Text.h>",
     "include project headers in double quotes"),
    ("env/ServerLocation.cpp", "#include <windows.h>", "a portable file includes a Windows header"),
    ("console/StartRetry.cpp", '#include "winapp/MessagePump_win32.h"', "a portable file includes a Win32 header"),
    ("app/Run.cpp", '#include "env/RegistryApi_win32.h"', "a portable file includes a Win32 header"),
    ("common/Text.cpp", '#include "tests/unit/Fakes.h"', "tests/ is not a layer"),
    # System headers: a portable file may include the standard C++ library's only.
    ("env/ServerLocation.cpp", "#include <sddl.h>", NOT_STANDARD),
    ("common/Text.cpp", "#include <shlwapi.h>", NOT_STANDARD),
    ("catalog/JobList.cpp", "#include <stdio.h>", NOT_STANDARD),
    ("console/StartRetry.cpp", "#include <gtest/gtest.h>", NOT_STANDARD),
    # POSIX is for the development server's native tests, not for its portable core.
    ("tools/devserver/core/Store.cpp", "#include <unistd.h>", NOT_STANDARD),
    ("ui/Language.cpp", "#include <common/Text.h>", "include project headers in double quotes"),
    # The resource script takes the string table and the translations of ui/, nothing else.
    ("resources/Libranto.rc", '#include "ui/Language.h"', "resources/ may include only ui/StringTable.h and ui/texts/"),
    ("resources/Libranto.rc", '#include "env/Registry.h"', "resources/ may not include env/"),
    ("app/Run.cpp", '#include "LibrantoVersion.h"', "LibrantoVersion.h is for resources/ only"),
]


def run_check(top):
    return subprocess.run([sys.executable, str(CHECK), str(top)], capture_output=True, text=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        copy = pathlib.Path(scratch) / "tree"
        for folder in FOLDERS:
            shutil.copytree(TOP / folder, copy / folder,
                            ignore=shutil.ignore_patterns("*.msi", "*.zip", "__pycache__"))
        clean = run_check(copy)
        if clean.returncode != 0:
            failures.append(f"the copy as it stands fails:\n{clean.stdout}")
        for relative, line, words in PLANTS:
            target = copy / relative
            original = target.read_text(encoding="utf-8")
            target.write_text(line + "\n" + original, encoding="utf-8")
            result = run_check(copy)
            target.write_text(original, encoding="utf-8")
            if result.returncode != 1 or words not in result.stdout or relative not in result.stdout:
                failures.append(f"{line} in {relative}: exit {result.returncode}, said:\n{result.stdout}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"layout check: {len(PLANTS) + 1 - len(failures)} of {len(PLANTS) + 1} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
