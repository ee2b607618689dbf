#!/usr/bin/env python3
"""Writes the thirteen library archives of the catalog into a folder: real zip files, each
holding library.ini (stored, so the development console reads it without a decompressor) and
a few small sample part files (deflated). The libraries, their archives' names and identifiers
come from the catalog in DeploymentData.cpp; the archives are byte-for-byte reproducible."""
import argparse
import os
import sys
import zipfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import deployment_data  # noqa: E402

FIXED_TIME = (2020, 1, 1, 0, 0, 0)
SAMPLE_PARTS = ["HexBolt_M6x20", "FlatWasher_6", "HexNut_M6"]


def member(name, data, compression):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = compression
    info.external_attr = 0o644 << 16
    return info, data


def write_archive(path, code, name, identifier):
    manifest = (f"[Library]\r\nIdentifier={identifier}\r\nName={name}\r\nCode={code}\r\n"
                "Format=1\r\n").encode("utf-8")
    members = [member("library.ini", manifest, zipfile.ZIP_STORED)]
    for index, part in enumerate(SAMPLE_PARTS):
        text = (f"; sample part of {name}\r\npart={code}_{part}\r\nindex={index}\r\n"
                + "".join(f"dimension{k}={k * 1.5:.1f}\r\n" for k in range(12)))
        members.append(member(f"parts/{code}_{part}.prt", text.encode("utf-8"), zipfile.ZIP_DEFLATED))
    temp = path + ".tmp"
    with zipfile.ZipFile(temp, "w") as archive:
        for info, data in members:
            archive.writestr(info, data)
    os.replace(temp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--deployment", required=True, help="path of DeploymentData.cpp")
    parser.add_argument("--out", required=True, help="folder for the archives")
    args = parser.parse_args()
    try:
        catalog = deployment_data.read(args.deployment)["g_catalog"]
    except (OSError, ValueError) as error:
        print(f"make_libraries: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for library in catalog:
        write_archive(os.path.join(args.out, library.archive), library.code, library.name, library.identifier)
    return 0


if __name__ == "__main__":
    sys.exit(main())
