#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def font(stride, height, first, last, fixed, glyph):
    out = struct.pack("<5h", stride, height, first, last, fixed)
    for c in range(first, last + 1):
        cols = glyph(c)
        elems = [len(cols)] + cols + [0] * (stride - 1 - len(cols))
        for e in elems:
            out += struct.pack("<B" if height == 1 else "<H", e & (0xFF if height == 1 else 0xFFFF))
    return out


# Configuration files.
put("config", "full.cfg",
    "; KW configuration\r\n[Fonts]\r\nFontdir=C:\\FONTS ; my fonts\r\nFont0 = 'small.fnt'\r\n"
    "Font1='  x  '\r\nMenuFont = 2\r\nTextFont0=0\r\nTextFont1=40000\r\n[Texts]\r\n"
    "DefFont=007\r\nTextExt=*.txt;*.doc\r\n[Options]\r\nSaveStatus=1\r\nInvStat=-1\r\n")
put("config", "edges.cfg",
    "   \r\n;x\r\n   ; x\r\n[ Fonts ]\r\n[Fonts\r\n[a=b]\r\nFont1='\r\nFont1='x\r\nFont0=a=b\r\n"
    "=x\r\nFont0=\r\nmenufont=1\r\n[]\r\nloose line\r\n'7'\r\n\x1a[After]\r\nx=1\r\n")
put("config", "long.cfg", "[Fonts]\r\nFont0=" + "y" * 200 + "\r\n" + "k" * 131 + "\r\n")
put("config", "noeol.cfg", "[Options]\nSaveStatus=65537")

# Font files.
put("font", "code8.fnt", font(3, 1, 1, 255, 0, lambda c: [c, 0]))
put("font", "code16.fnt", font(3, 2, 1, 255, 0, lambda c: [c | 0x8100, 0]))
put("font", "fixed8.fnt", font(6, 1, 32, 126, 1, lambda c: [0x7E, 0x81, 0x81][: c % 4]))
put("font", "prop16.fnt", font(9, 2, 32, 126, 0, lambda c: [0xFFFF] * (c % 9)))
put("font", "short.fnt", font(6, 1, 32, 126, 0, lambda c: [1, 2, 3])[:100])
put("font", "header.fnt", struct.pack("<5h", 6, 1, 32, 126, 0))

# Page-index files (14 lines for one page; then 5 pages; then damaged ones).
def kwp(count, starts, current, marks, fnt):
    lines = [count] + starts + [current] + marks + [fnt]
    return "".join("%d\r\n" % v for v in lines)

put("page_index", "one.kwp", kwp(1, [0], 0, [0] * 10, 0))
put("page_index", "five.kwp", kwp(5, [0, 700, 1400, 2100, 2800], 3, [0, 70000, 0, 1400, 0, 0, 0, 0, 0, 0], 1))
put("page_index", "toomany.kwp", kwp(5000, [0, 10, 20], 4000, [-5] * 10, 99))
put("page_index", "negative.kwp", "-3\r\n-1\r\n  +7\r\nabc\r\n2147483647\r\n")
put("page_index", "short.kwp", "2\r\n0\r\n")

# Texts: an option byte, then the text.
put("text", "plain.txt", b"\x00one two\r\n\r\nthree\r\n")
put("text", "blanks.txt", b"\x10one two \r\n \t \r\n\r\n\r\nfour\r\n")
put("text", "long.txt", b"\x20" + b"L" * 300 + b"\r\n" + b"M" * 255 + b"\r\nend")
put("text", "ctrlz.txt", b"\x60text before\r\n\x1aafter the end\r\n")
put("text", "mixed.txt", b"\x30a\rb\nc\r\r\nd\x00e f\x80\xff\tg\r\n" * 20)

# Sessions: keys (see session_fuzzer.cpp), 0xFF, then the text FUZZ.TXT.
# 0 Enter, 1 Esc, 3 F10, 6 Down, 8 Right, 10 space, 11.. digits, 21 '.',
# 22 '=', 23 '+', 24 '-', 25 '*', 26 '"', 27 '/', 28 '<', 29 '>', 30 '?', 31 'q'.
def keys(*k):
    return bytes(k)

put("session", "read.bin", keys(0, 10, 10, 8, 7, 14, 21, 15, 22, 0, 0, 31) + b"\xffsome text\r\n")
put("session", "scan.bin", keys(0, 29, 10 | 0x80, 23, 28, 25, 26, 6, 0, 30, 0, 1, 0) + b"\xff")
put("session", "menu.bin", keys(0, 3, 6, 6, 0, 3, 1, 27, 6, 6, 0, 9, 6, 0, 31) + b"\xffx y z\r\n" * 50)
put("session", "fuzztext.bin", keys(6, 6, 6, 0, 29, 23, 24, 31) + b"\xff" + b"word " * 400)
