"""The comparison behind the reproducibility and signing checks finds planted differences and
names the field or section that holds them; the reproducibility check refuses a time stamp,
a wrong checksum and a build path.

    pe_compare_test.py EXE      (the built Libranto.exe; it is read, never changed)
"""

import os
import struct
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import check_reproducible  # noqa: E402
import pe_compare  # noqa: E402

EXE = None


class Planted(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(EXE, "rb") as f:
            cls.original = f.read()
        cls.pe = pe_compare.PeFile(cls.original)

    def changed(self, offset, data=None):
        copy = bytearray(self.original)
        copy[offset] = copy[offset] ^ 0xFF if data is None else data
        return bytes(copy)

    def section(self, name):
        return next(s for s in self.pe.sections if s[0] == name)

    def test_the_same_bytes_are_identical(self):
        self.assertIsNone(pe_compare.compare(self.original, bytes(self.original)))

    def test_a_link_time_stamp_is_named(self):
        offset = self.pe.coff["TimeDateStamp"][0]
        planted = bytearray(self.original)
        struct.pack_into("<I", planted, offset, 0x5F5F5F5F)
        difference = pe_compare.compare(self.original, bytes(planted))
        self.assertEqual(difference.offset, offset)
        self.assertEqual(difference.what, "COFF header TimeDateStamp")
        self.assertIn(f"0x{offset:x}", str(difference))

    def test_the_checksum_is_named(self):
        difference = pe_compare.compare(self.original, self.changed(self.pe.checksum_offset))
        self.assertEqual(difference.what, "optional header CheckSum")

    def test_code_is_named_by_its_section(self):
        _, _, address, _, raw, _ = self.section(".text")
        difference = pe_compare.compare(self.original, self.changed(raw + 0x123))
        self.assertEqual(difference.offset, raw + 0x123)
        self.assertEqual(difference.what, f"section .text +0x123 (RVA 0x{address + 0x123:x})")

    def test_the_version_resource_is_named(self):
        version = next(r for r in self.pe.details if r.name.startswith("resource VERSION/"))
        difference = pe_compare.compare(self.original, self.changed(version.start + 40))
        self.assertTrue(difference.what.startswith("section .rsrc"), difference.what)
        self.assertTrue(difference.what.endswith("resource VERSION/1/language 0x0409"), difference.what)

    def test_a_longer_file_is_named(self):
        difference = pe_compare.compare(self.original, self.original + b"\0" * 4)
        self.assertEqual(difference.offset, len(self.original))
        self.assertIsNone(difference.byte_a)
        self.assertIn(f"A is {len(self.original)} bytes, B is {len(self.original) + 4} bytes", difference.what)

    def signed(self, original, table=b"\x30" * 24, padding=b""):
        """What signing does to a file: zeros up to 8 bytes, the table after them, its
        directory entry and a new checksum."""
        data = bytearray(original)
        data += padding or b"\0" * (-len(data) % 8)
        start = len(data)
        data += table
        entry = self.pe.directories[pe_compare.CERTIFICATE_TABLE][1]
        struct.pack_into("<II", data, entry, start, len(table))
        struct.pack_into("<I", data, self.pe.checksum_offset, 0x1234)
        return bytes(data)

    def test_a_signature_alone_counts_only_when_asked(self):
        signed = self.signed(self.original)
        self.assertIsNotNone(pe_compare.compare(self.original, signed))
        self.assertIsNone(pe_compare.compare(self.original, signed, ignore_signature=True))
        self.assertIsNone(pe_compare.compare(signed, self.signed(self.original, b"\x31" * 40), ignore_signature=True))
        described = pe_compare.PeFile(signed).describe(len(signed) - 1)
        self.assertTrue(described.startswith("certificate table"), described)

    def test_a_signed_copy_with_other_code_still_differs(self):
        _, _, _, _, raw, _ = self.section(".text")
        signed = self.signed(self.changed(raw + 7))
        difference = pe_compare.compare(self.original, signed, ignore_signature=True)
        self.assertEqual(difference.offset, raw + 7)
        self.assertTrue(difference.what.startswith("section .text"), difference.what)

    def test_data_appended_after_the_signature_differs(self):
        signed = self.signed(self.original)
        difference = pe_compare.compare(self.original, signed + b"payload", ignore_signature=True)
        self.assertIsNotNone(difference)
        self.assertIsNone(difference.byte_a)

    def test_data_hidden_before_the_signature_differs(self):
        if len(self.original) % 8 == 0:
            self.skipTest("the program needs no padding before a signature")
        padding = b"\x01" + b"\0" * (-len(self.original) % 8 - 1)
        difference = pe_compare.compare(self.original, self.signed(self.original, padding=padding),
                                        ignore_signature=True)
        self.assertEqual(difference.offset, len(self.original))

    def test_the_reproducibility_check_refuses_a_time_stamp_and_a_wrong_checksum(self):
        folder = tempfile.TemporaryDirectory(prefix="pe_compare_test.")
        self.addCleanup(folder.cleanup)
        work = folder.name
        first, second = os.path.join(work, "a.exe"), os.path.join(work, "b.exe")
        with open(first, "wb") as f:
            f.write(self.original)
        planted = bytearray(self.original)
        struct.pack_into("<I", planted, self.pe.coff["TimeDateStamp"][0], 0x5F5F5F5F)
        with open(second, "wb") as f:
            f.write(planted)
        self.assertEqual(check_reproducible.check(first, first, ["/nowhere/src"]), [])
        problems = "\n".join(check_reproducible.check(first, second, ["/nowhere/src"]))
        self.assertIn("the two builds differ: first difference at offset 0x", problems)
        self.assertIn("COFF header TimeDateStamp", problems)
        self.assertIn("the second build has a time stamp: COFF header TimeDateStamp", problems)
        self.assertIn("the second build's CheckSum is", problems)
        self.assertNotIn("the first build", problems)

    def test_a_build_path_is_found_in_both_spellings(self):
        path = "/home/someone/libranto-build"
        self.assertEqual(check_reproducible.path_leaks(self.original, [path]), [])
        for planted in (b"x" + path.encode() + b"\0", path.replace("/", "\\").encode("utf-16-le")):
            self.assertTrue(check_reproducible.path_leaks(self.original + planted, [path]), planted)

    def test_the_checksum_is_the_loaders(self):
        # ld writes it; a file whose content changed no longer matches it.
        self.assertEqual(self.pe.computed_checksum(), self.pe.stored_checksum())
        _, _, _, _, raw, _ = self.section(".text")
        self.assertNotEqual(pe_compare.PeFile(self.changed(raw)).computed_checksum(), self.pe.stored_checksum())


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main(verbosity=2)
