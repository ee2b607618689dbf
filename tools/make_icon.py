#!/usr/bin/env python3
"""Writes the program's icon: three books on a shelf, as one .ico holding the 16 x 16 picture
as a 16-colour (4-bit) and a 256-colour (8-bit) image, and the same picture enlarged pixel by
pixel for high DPI: 32 x 32 and 48 x 48 with an alpha channel, 256 x 256 as PNG (how icons of
that size are stored). Generated at build time so that no binary is kept in the repository.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys
import zlib

# One character per pixel, top row first; '.' is transparent.
PICTURE = [
    "................",
    ".KKKK...........",
    ".KBbK..KKKK.....",
    ".KBbK..KRrK.....",
    ".KYYK..KRrK.KKK.",
    ".KBbK..KYYK.KGK.",
    ".KBbK..KRrK.KGK.",
    ".KBbK..KRrK.KYK.",
    ".KBbK..KRrK.KGK.",
    ".KBbK..KRrK.KGK.",
    ".KYYK..KYYK.KYK.",
    ".KBbK..KRrK.KGK.",
    ".KBbK..KRrK.KGK.",
    ".KKKK..KKKK.KKK.",
    "WWWWWWWWWWWWWWWW",
    "DDDDDDDDDDDDDDDD",
]

# The standard 16-colour palette, as (red, green, blue).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# Pixel key -> index into VGA16 for the 4-bit image.
INDEX_4BIT = {
    ".": 0, "K": 0, "B": 12, "b": 4, "R": 9, "r": 1, "G": 2,
    "Y": 11, "W": 3, "D": 8,
}

# Pixel key -> colour for the 8-bit image, which can afford softer shades.
COLOUR_8BIT = {
    ".": (0, 0, 0), "K": (32, 24, 16), "B": (58, 110, 200), "b": (30, 62, 128),
    "R": (200, 52, 44), "r": (128, 28, 24), "G": (52, 150, 72), "Y": (236, 196, 64),
    "W": (150, 100, 50), "D": (96, 60, 28),
}

SIZE = 16


def palette_256():
    """VGA16 first, then our own shades, then black up to 256 entries."""
    colours = list(VGA16)
    for c in COLOUR_8BIT.values():
        if c not in colours:
            colours.append(c)
    colours += [(0, 0, 0)] * (256 - len(colours))
    return colours


def rgbquads(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)


def row_stride(bits_per_row):
    return ((bits_per_row + 31) // 32) * 4


def and_mask():
    """1 bit per pixel, 1 = transparent; rows bottom-up, padded to 32 bits."""
    stride = row_stride(SIZE)
    out = bytearray()
    for line in reversed(PICTURE):
        bits = 0
        for x, ch in enumerate(line):
            if ch == ".":
                bits |= 1 << (SIZE - 1 - x)
        row = bits.to_bytes(SIZE // 8, "big")
        out += row + b"\0" * (stride - len(row))
    return bytes(out)


def xor_bitmap(bpp, index_of):
    stride = row_stride(SIZE * bpp)
    out = bytearray()
    for line in reversed(PICTURE):
        row = bytearray()
        if bpp == 4:
            for x in range(0, SIZE, 2):
                row.append((index_of(line[x]) << 4) | index_of(line[x + 1]))
        else:
            row.extend(index_of(ch) for ch in line)
        out += row + b"\0" * (stride - len(row))
    return bytes(out)


def image(bpp, colours, index_of):
    pixels = xor_bitmap(bpp, index_of)
    mask = and_mask()
    # The header's height counts the colour bitmap and the mask together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, bpp, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + rgbquads(colours) + pixels + mask


def pixel_rgba(ch):
    return (0, 0, 0, 0) if ch == "." else COLOUR_8BIT[ch] + (255,)


def scaled_rows(size):
    """The picture enlarged to size x size, each of its pixels a square; top row first."""
    factor = size // SIZE
    return [[pixel_rgba(line[x // factor]) for x in range(size)] for line in PICTURE for _ in range(factor)]


def image_32bit(size):
    """BGRA rows bottom-up; the AND mask is there for old readers, the alpha decides."""
    rows = scaled_rows(size)
    pixels = b"".join(bytes(v for (r, g, b, a) in row for v in (b, g, r, a)) for row in reversed(rows))
    stride = row_stride(size)
    mask = bytearray()
    for row in reversed(rows):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (size - 1 - x)
        line = bits.to_bytes(size // 8, "big")
        mask += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + bytes(mask)


def image_png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in scaled_rows(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file():
    full = palette_256()
    # (size, colour count, bits per pixel, data); a size of 256 is written as 0.
    images = [
        (SIZE, 16, 4, image(4, VGA16, lambda ch: INDEX_4BIT[ch])),
        (SIZE, 0, 8, image(8, full, lambda ch: full.index(COLOUR_8BIT[ch]))),
        (32, 0, 32, image_32bit(32)),
        (48, 0, 32, image_32bit(48)),
        (256, 0, 32, image_png(256)),
    ]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, colour_count, bpp, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bpp, len(data), offset)
        offset += len(data)
    for _, _, _, data in images:
        out += data
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_icon.py OUTPUT.ico\n")
        return 2
    for line in PICTURE:
        assert len(line) == SIZE, line
    with open(argv[1], "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
