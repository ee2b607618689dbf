#!/usr/bin/env python3
"""Compares two Windows programs (PE files) byte for byte and names what holds the first
difference: a header field, a section and the data directory inside it, a resource, or the
certificate table. Python standard library only.

    pe_compare.py A B                      exit 0 when identical, 1 when not, 2 when unreadable
    pe_compare.py --ignore-signature A B   the same, but the Authenticode signature does not
                                           count: the certificate table, its directory entry,
                                           the padding before it and the checksum
    pe_compare.py --describe OFFSET A      what holds that offset of A
    pe_compare.py --info A                 time stamps, stored and computed checksum

As a module: PeFile(data), compare(a, b, ignore_signature=False) -> Difference or None.
"""

import argparse
import struct
import sys

COFF_FIELDS = [("Machine", 2), ("NumberOfSections", 2), ("TimeDateStamp", 4), ("PointerToSymbolTable", 4),
               ("NumberOfSymbols", 4), ("SizeOfOptionalHeader", 2), ("Characteristics", 2)]
_OPTIONAL_START = [("Magic", 2), ("MajorLinkerVersion", 1), ("MinorLinkerVersion", 1), ("SizeOfCode", 4),
                   ("SizeOfInitializedData", 4), ("SizeOfUninitializedData", 4), ("AddressOfEntryPoint", 4),
                   ("BaseOfCode", 4)]
_OPTIONAL_MIDDLE = [("SectionAlignment", 4), ("FileAlignment", 4), ("MajorOperatingSystemVersion", 2),
                    ("MinorOperatingSystemVersion", 2), ("MajorImageVersion", 2), ("MinorImageVersion", 2),
                    ("MajorSubsystemVersion", 2), ("MinorSubsystemVersion", 2), ("Win32VersionValue", 4),
                    ("SizeOfImage", 4), ("SizeOfHeaders", 4), ("CheckSum", 4), ("Subsystem", 2),
                    ("DllCharacteristics", 2)]


def _optional_fields(pe32plus):
    word = 8 if pe32plus else 4
    fields = list(_OPTIONAL_START)
    if not pe32plus:
        fields.append(("BaseOfData", 4))
    fields.append(("ImageBase", word))
    fields += _OPTIONAL_MIDDLE
    fields += [("SizeOfStackReserve", word), ("SizeOfStackCommit", word), ("SizeOfHeapReserve", word),
               ("SizeOfHeapCommit", word), ("LoaderFlags", 4), ("NumberOfRvaAndSizes", 4)]
    return fields


DIRECTORY_NAMES = ["Export Table", "Import Table", "Resource Table", "Exception Table", "Certificate Table",
                   "Base Relocation Table", "Debug Directory", "Architecture", "Global Pointer", "TLS Table",
                   "Load Config Table", "Bound Import", "Import Address Table", "Delay Import Descriptor",
                   "CLR Runtime Header", "Reserved"]
CERTIFICATE_TABLE = 4
RESOURCE_TABLE = 2
DEBUG_DIRECTORY = 6
SECTION_FIELDS = [("Name", 8), ("VirtualSize", 4), ("VirtualAddress", 4), ("SizeOfRawData", 4),
                  ("PointerToRawData", 4), ("PointerToRelocations", 4), ("PointerToLinenumbers", 4),
                  ("NumberOfRelocations", 2), ("NumberOfLinenumbers", 2), ("Characteristics", 4)]
RESOURCE_TYPES = {1: "CURSOR", 2: "BITMAP", 3: "ICON", 4: "MENU", 5: "DIALOG", 6: "STRING", 7: "FONTDIR",
                  8: "FONT", 9: "ACCELERATOR", 10: "RCDATA", 11: "MESSAGETABLE", 12: "GROUP_CURSOR",
                  14: "GROUP_ICON", 16: "VERSION", 17: "DLGINCLUDE", 19: "PLUGPLAY", 20: "VXD",
                  21: "ANICURSOR", 22: "ANIICON", 23: "HTML", 24: "MANIFEST"}
RESOURCE_DIRECTORY_FIELDS = [("Characteristics", 4), ("TimeDateStamp", 4), ("MajorVersion", 2),
                             ("MinorVersion", 2), ("NumberOfNamedEntries", 2), ("NumberOfIdEntries", 2)]
DEBUG_ENTRY_FIELDS = [("Characteristics", 4), ("TimeDateStamp", 4), ("MajorVersion", 2), ("MinorVersion", 2),
                      ("Type", 4), ("SizeOfData", 4), ("AddressOfRawData", 4), ("PointerToRawData", 4)]


class PeError(Exception):
    """Not a PE file, or one whose headers point outside it."""


class Region:
    """A named range of the file: [start, start + size)."""

    def __init__(self, start, size, name):
        self.start, self.size, self.name = start, size, name

    def holds(self, offset):
        return self.start <= offset < self.start + self.size


class PeFile:
    """The headers of a PE file and a map of what lies where."""

    def __init__(self, data):
        self.data = bytes(data)
        self.fields = []  # Region per header field, in file order
        if len(self.data) < 0x40 or self.data[:2] != b"MZ":
            raise PeError("no DOS header (MZ)")
        self.pe_offset = self._u32(0x3C)
        if self.data[self.pe_offset:self.pe_offset + 4] != b"PE\0\0":
            raise PeError(f"no PE signature at 0x{self.pe_offset:x}")
        self.fields.append(Region(0, 0x3C, "DOS header"))
        self.fields.append(Region(0x3C, 4, "DOS header e_lfanew"))
        self.fields.append(Region(0x40, self.pe_offset - 0x40, "DOS stub"))
        self.fields.append(Region(self.pe_offset, 4, "PE signature"))
        coff = self.pe_offset + 4
        self.coff = self._layout(coff, COFF_FIELDS, "COFF header")
        optional = coff + 20
        self.magic = self._u16(optional)
        if self.magic not in (0x10B, 0x20B):
            raise PeError(f"unknown optional header magic 0x{self.magic:x}")
        self.optional = self._layout(optional, _optional_fields(self.magic == 0x20B), "optional header")
        self.checksum_offset = self.optional["CheckSum"][0]
        count = self.value(self.optional, "NumberOfRvaAndSizes")
        after_fields = self.fields[-1].start + self.fields[-1].size
        self.directories = []  # (name, entry offset, rva or file offset, size)
        for index in range(min(count, 16)):
            entry = after_fields + 8 * index
            name = DIRECTORY_NAMES[index]
            self.fields.append(Region(entry, 4, f"data directory {name} "
                                      + ("file offset" if index == CERTIFICATE_TABLE else "RVA")))
            self.fields.append(Region(entry + 4, 4, f"data directory {name} size"))
            self.directories.append((name, entry, self._u32(entry), self._u32(entry + 4)))
        self.sections = []  # (name, header offset, virtual address, virtual size, raw offset, raw size)
        headers = optional + self.value(self.coff, "SizeOfOptionalHeader")
        for index in range(self.value(self.coff, "NumberOfSections")):
            header = headers + 40 * index
            name = self._section_name(header)
            layout = self._layout(header, SECTION_FIELDS, f"section header {name}")
            self.sections.append((name, header, self.value(layout, "VirtualAddress"),
                                  self.value(layout, "VirtualSize"), self.value(layout, "PointerToRawData"),
                                  self.value(layout, "SizeOfRawData")))
        self.headers_end = headers + 40 * len(self.sections)
        self.certificate = None  # (file offset, size) of the certificate table
        if len(self.directories) > CERTIFICATE_TABLE:
            _, _, start, size = self.directories[CERTIFICATE_TABLE]
            if size:
                if start + size > len(self.data):
                    raise PeError("the certificate table lies past the end of the file")
                self.certificate = (start, size)
        self.details = []  # Region per structure inside the sections
        self._map_resources()
        self._map_debug_directory()

    # ---- reading ------------------------------------------------------------------------

    def _u16(self, offset):
        return self._unpack("<H", offset)

    def _u32(self, offset):
        return self._unpack("<I", offset)

    def _unpack(self, form, offset):
        size = struct.calcsize(form)
        if offset < 0 or offset + size > len(self.data):
            raise PeError(f"header read at 0x{offset:x} past the end of the file")
        return struct.unpack_from(form, self.data, offset)[0]

    def _layout(self, start, fields, what):
        layout = {}
        offset = start
        for name, size in fields:
            if offset + size > len(self.data):
                raise PeError(f"{what} runs past the end of the file")
            layout[name] = (offset, size)
            self.fields.append(Region(offset, size, f"{what} {name}"))
            offset += size
        return layout

    def value(self, layout, name):
        offset, size = layout[name]
        return int.from_bytes(self.data[offset:offset + size], "little")

    def _section_name(self, header):
        raw = self.data[header:header + 8].rstrip(b"\0").decode("latin-1")
        if raw.startswith("/") and raw[1:].isdigit():  # a long name, in the COFF string table
            table = self.value(self.coff, "PointerToSymbolTable") + 18 * self.value(self.coff, "NumberOfSymbols")
            start = table + int(raw[1:])
            end = self.data.find(b"\0", start)
            if 0 <= start < len(self.data) and end > start:
                return self.data[start:end].decode("latin-1")
        return raw

    def rva_to_offset(self, rva):
        for _, _, address, virtual_size, raw, raw_size in self.sections:
            if address <= rva < address + max(virtual_size, raw_size) and rva - address < raw_size:
                return raw + rva - address
        return None

    # ---- structures inside sections -----------------------------------------------------

    def _map_resources(self):
        if len(self.directories) <= RESOURCE_TABLE or not self.directories[RESOURCE_TABLE][3]:
            return
        base = self.rva_to_offset(self.directories[RESOURCE_TABLE][2])
        if base is None:
            return
        seen = set()

        def walk(offset, path):
            if offset in seen or len(path) > 3 or offset + 16 > len(self.data):
                return
            seen.add(offset)
            label = "resource directory" + (" " + "/".join(path) if path else " (root)")
            position = offset
            for name, size in RESOURCE_DIRECTORY_FIELDS:
                self.details.append(Region(position, size, f"{label} {name}"))
                position += size
            count = self._u16(offset + 12) + self._u16(offset + 14)
            for index in range(count):
                entry = offset + 16 + 8 * index
                if entry + 8 > len(self.data):
                    return
                ident, target = self._u32(entry), self._u32(entry + 4)
                key = self._resource_key(base, ident, len(path))
                self.details.append(Region(entry, 8, f"{label} entry {key}"))
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), path + [key])
                else:
                    self._map_resource_data(base + target, "/".join(path + [key]))

        walk(base, [])

    def _resource_key(self, base, ident, level):
        if ident & 0x80000000:
            start = base + (ident & 0x7FFFFFFF)
            if start + 2 <= len(self.data):
                length = self._u16(start)
                text = self.data[start + 2:start + 2 + 2 * length].decode("utf-16-le", "replace")
                self.details.append(Region(start, 2 + 2 * length, f"resource name string {text}"))
                return text
            return "?"
        if level == 0:
            return RESOURCE_TYPES.get(ident, str(ident))
        if level == 2:
            return f"language 0x{ident:04x}"
        return str(ident)

    def _map_resource_data(self, entry, path):
        if entry + 16 > len(self.data):
            return
        self.details.append(Region(entry, 16, f"resource data entry {path}"))
        start = self.rva_to_offset(self._u32(entry))
        if start is not None:
            self.details.append(Region(start, self._u32(entry + 4), f"resource {path}"))

    def _map_debug_directory(self):
        if len(self.directories) <= DEBUG_DIRECTORY or not self.directories[DEBUG_DIRECTORY][3]:
            return
        _, _, rva, size = self.directories[DEBUG_DIRECTORY]
        start = self.rva_to_offset(rva)
        if start is None:
            return
        for index in range(size // 28):
            offset = start + 28 * index
            for name, field_size in DEBUG_ENTRY_FIELDS:
                self.details.append(Region(offset, field_size, f"debug directory entry {index} {name}"))
                offset += field_size
            raw, length = self._u32(start + 28 * index + 24), self._u32(start + 28 * index + 16)
            if raw and length:
                self.details.append(Region(raw, length, f"debug data of entry {index}"))

    # ---- questions ----------------------------------------------------------------------

    def describe(self, offset):
        """What holds `offset`, in words."""
        if offset >= len(self.data):
            return f"past the end of the file ({len(self.data)} bytes)"
        for region in self.fields:
            if region.holds(offset):
                return f"{region.name} (+{offset - region.start})" if region.size > 8 else region.name
        if self.certificate and self.certificate[0] <= offset < sum(self.certificate):
            return f"certificate table (Authenticode signature) +0x{offset - self.certificate[0]:x}"
        for name, _, address, _, raw, raw_size in self.sections:
            if raw <= offset < raw + raw_size:
                rva = address + offset - raw
                words = f"section {name} +0x{offset - raw:x} (RVA 0x{rva:x})"
                inner = [r for r in self.details if r.holds(offset)]
                if inner:  # the innermost structure: the smallest region
                    words += ", " + min(inner, key=lambda r: r.size).name
                else:
                    for directory, _, start, size in self.directories:
                        if directory != "Certificate Table" and size and start <= rva < start + size:
                            words += f", {directory}"
                            break
                return words
        if offset < self.headers_end:
            return "headers"
        if offset < min([raw for *_, raw, size in self.sections if size] or [len(self.data)]):
            return "padding after the headers"
        return "data after the last section (overlay)"

    def stored_checksum(self):
        return self._u32(self.checksum_offset)

    def computed_checksum(self):
        """The PE checksum as the loader defines it: 16-bit one's complement sum of the file
        with the checksum field taken as zero, plus the file's length."""
        data = bytearray(self.data)
        data[self.checksum_offset:self.checksum_offset + 4] = b"\0\0\0\0"
        if len(data) % 2:
            data.append(0)
        total = sum(memoryview(data).cast("H"))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return (total + len(self.data)) & 0xFFFFFFFF

    def time_stamps(self):
        """Every time stamp field of the file: [(name, offset, value)]."""
        regions = self.fields + self.details
        return [(r.name, r.start, self._u32(r.start)) for r in regions if r.name.endswith("TimeDateStamp")]

    def signature_mask(self):
        """The header bytes that signing changes: the checksum and the certificate table's
        directory entry."""
        ranges = [(self.checksum_offset, 4)]
        if len(self.directories) > CERTIFICATE_TABLE:
            ranges.append((self.directories[CERTIFICATE_TABLE][1], 8))
        return ranges


class Difference:
    def __init__(self, offset, what, byte_a, byte_b, note=""):
        self.offset, self.what, self.byte_a, self.byte_b, self.note = offset, what, byte_a, byte_b, note

    def __str__(self):
        def show(value):
            return "end of file" if value is None else f"0x{value:02x}"
        text = (f"first difference at offset 0x{self.offset:x} ({self.offset}): {self.what}; "
                f"A has {show(self.byte_a)}, B has {show(self.byte_b)}")
        return text + (f"; {self.note}" if self.note else "")


def _first_difference(a, b):
    """Index of the first differing byte of two byte strings, or None when they are equal."""
    if a == b:
        return None
    length = min(len(a), len(b))
    low, high = 0, length  # the prefixes of length `low` are equal
    while high - low > 4096:
        middle = (low + high) // 2
        if a[low:middle] == b[low:middle]:
            low = middle
        else:
            high = middle
    for index in range(low, length):
        if a[index] != b[index]:
            return index
    return length


def compare(data_a, data_b, ignore_signature=False):
    """The first difference between two PE files, or None. With ignore_signature, what
    Authenticode signing changes is left out: the checksum, the certificate table's
    directory entry, the table itself and the zero padding signing puts before it."""
    pe_a, pe_b = PeFile(data_a), PeFile(data_b)
    a, b = bytearray(pe_a.data), bytearray(pe_b.data)
    if ignore_signature:
        for pe, data in ((pe_a, a), (pe_b, b)):
            for start, size in pe.signature_mask():
                data[start:start + size] = b"\0" * size
        # Only the table itself goes: anything appended after it still counts.
        for pe, data in ((pe_a, a), (pe_b, b)):
            if pe.certificate:
                del data[pe.certificate[0]:sum(pe.certificate)]
        # The table starts on an 8-byte boundary: signing pads the file with zeros before it.
        for pe, longer, shorter in ((pe_a, a, b), (pe_b, b, a)):
            extra = longer[len(shorter):]
            if pe.certificate and pe.certificate[0] == len(longer) and 0 < len(extra) < 8 and not any(extra):
                del longer[len(shorter):]
    offset = _first_difference(bytes(a), bytes(b))
    if offset is None:
        return None
    byte_a = a[offset] if offset < len(a) else None
    byte_b = b[offset] if offset < len(b) else None
    what_a, what_b = pe_a.describe(offset), pe_b.describe(offset)
    what = what_a if what_a == what_b or byte_a is None or byte_b is None else f"{what_a} (in B: {what_b})"
    if byte_a is None or byte_b is None:
        what = f"{what_a if byte_a is not None else what_b}; A is {len(a)} bytes, B is {len(b)} bytes"
    return Difference(offset, what, byte_a, byte_b)


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Compare two PE files and name the first difference")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--ignore-signature", action="store_true")
    parser.add_argument("--describe", metavar="OFFSET")
    parser.add_argument("--info", action="store_true")
    options = parser.parse_args(argv)
    try:
        if options.describe is not None or options.info:
            if len(options.files) != 1:
                parser.error("--describe and --info take one file")
            pe = PeFile(_read(options.files[0]))
            if options.describe is not None:
                print(pe.describe(int(options.describe, 0)))
            else:
                for name, offset, value in pe.time_stamps():
                    print(f"0x{offset:x} {name}: {value}")
                print(f"CheckSum stored 0x{pe.stored_checksum():08x}, computed 0x{pe.computed_checksum():08x}")
                if pe.certificate:
                    print(f"certificate table at 0x{pe.certificate[0]:x}, {pe.certificate[1]} bytes")
            return 0
        if len(options.files) != 2:
            parser.error("two files to compare")
        difference = compare(_read(options.files[0]), _read(options.files[1]), options.ignore_signature)
    except (OSError, PeError) as e:
        print(f"pe_compare: {e}", file=sys.stderr)
        return 2
    if difference is None:
        what = "identical but for the signature" if options.ignore_signature else "identical"
        print(f"{options.files[0]} and {options.files[1]} are {what}")
        return 0
    print(f"A = {options.files[0]}\nB = {options.files[1]}\n{difference}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
