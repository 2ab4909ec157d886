#!/usr/bin/env python3
"""Checks the tools' code-page tables against Python's codecs.

Reads lines "NAME CODE UNICODE GLYPH" (hex; UNICODE as a text reads the code,
0 for none; GLYPH what a font draws for it) written by the tool tests and
compares every code with Python's decoding of that byte. The codes a DOS font
draws as pictures (0x01..0x1F and 0x7F, where Python rightly gives controls)
are checked against the PC's own set: 0x7F is the house.
"""
import codecs
import sys

PC_LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
          0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
          0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
          0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]
HOUSE = 0x2302


def python_char(name, code):
    codec = "latin-1" if name == "latin1" else name
    try:
        return ord(bytes([code]).decode(codec))
    except UnicodeDecodeError:
        return 0


def main(path):
    faults, checked, pages = [], 0, set()
    for line in open(path, encoding="ascii"):
        name, code, char, glyph = line.split()
        code, char, glyph = int(code, 16), int(char, 16), int(glyph, 16)
        try:
            codecs.lookup(name if name != "latin1" else "latin-1")
        except LookupError:
            continue  # a code page this Python does not know
        pages.add(name)
        want = python_char(name, code)
        if char != want:
            faults.append(f"{name} 0x{code:02X}: U+{char:04X}, Python has U+{want:04X}")
        dos = name != "latin1"
        if dos and (1 <= code < 32 or code == 127):
            want_glyph = HOUSE if code == 127 else PC_LOW[code]
        else:
            want_glyph = want
        if glyph != want_glyph:
            faults.append(f"{name} 0x{code:02X}: glyph U+{glyph:04X}, expected U+{want_glyph:04X}")
        checked += 1
    for f in faults[:40]:
        print(f)
    print(f"{checked} codes of {len(pages)} code pages checked, {len(faults)} differ")
    return 1 if faults or len(pages) < 10 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
