#!/usr/bin/env python3
"""Every include points down: checks the project's #include lines against its layers.

Usage: check_layout.py [TOP]   (TOP defaults to the repository holding this script)
Prints each include against the rule and exits 1 when there is any, 0 otherwise.
"""
import pathlib
import re
import sys

# Each folder and the project folders its files may include, besides itself. The order is
# the picture in docs/architecture.md, bottom first.
LAYERS = {
    "common": [],
    "deployment": [],
    "winapp": ["common"],
    "env": ["common", "deployment", "winapp"],
    "catalog": ["common", "deployment"],
    # The job's command lines are built from the catalog's LibraryJob.
    "console": ["common", "deployment", "catalog", "winapp"],
    # The progress dialog's Cancel writes its mark through the registry classes.
    "ui": ["common", "deployment", "env", "winapp"],
    "app": ["common", "deployment", "env", "catalog", "console", "ui", "winapp"],
    # The resource script takes its ids and texts from the string table.
    "resources": ["ui"],
    # The development server shares the text helpers and the deployment data, nothing else.
    "devserver": ["common", "deployment"],
}
# Only Win32 sources (named *_win32.*, and the resource script) reach our Win32 application
# layer, whichever layer they sit in.
WIN32_ONLY = {"winapp"}
# Headers the build generates; found by name, not by folder.
GENERATED = {"LibrantoVersion.h"}
SOURCE_SUFFIXES = {".h", ".cpp", ".rc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def is_win32(path):
    return "_win32" in path.stem or path.suffix == ".rc"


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
                    if name.lower() in ("windows.h", "commctrl.h", "shellapi.h", "msi.h") and not is_win32(path):
                        findings.append(f"{where}: a portable file includes a Windows header")
                    continue
                target = name.split("/", 1)[0] if "/" in name else None
                if target is None:
                    if name not in GENERATED and not (path.parent / name).is_file():
                        findings.append(f"{where}: include project headers by their folder")
                    continue
                if target not in LAYERS:
                    findings.append(f"{where}: {target}/ is not a layer of the program")
                    continue
                if target != folder and target not in allowed:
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
