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


# Books: an EPUB (stored and deflated), HTML pages, texts in several encodings.
def epub(compression):
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        z.writestr("META-INF/container.xml",
                   '<?xml version="1.0"?><container version="1.0" '
                   'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                   '<rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                   '</rootfiles></container>', compression)
        z.writestr("OEBPS/content.opf",
                   '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
                   '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Seed</dc:title>'
                   '<dc:creator>A. Writer</dc:creator></metadata><manifest>'
                   '<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>'
                   '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>'
                   '</manifest><spine><itemref idref="a"/><itemref idref="a"/></spine></package>',
                   compression)
        z.writestr("OEBPS/nav.xhtml",
                   '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
                   '<body><nav epub:type="toc"><ol><li><a href="a.xhtml#c1">One</a></li></ol></nav>'
                   '</body></html>', compression)
        z.writestr("OEBPS/a.xhtml",
                   '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>A</title>'
                   '</head><body><h1 id="c1">Chapter One</h1><p>It was <em>a</em> night.</p>'
                   '<ul><li><p>first</p><ol><li>inner</li></ol></li></ul></body></html>', compression)
    return buf.getvalue()


put("book_epub", "stored.epub", epub(0))
put("book_epub", "deflated.epub", epub(8))
put("book_html", "page.html",
    "<!DOCTYPE html><html><head><title>Seed</title><meta name=author content=Someone></head>"
    "<body><h2>Part</h2><p>One <acronym>TLA</acronym> two.<br>three</p><table><tr><td>a<td>b</table>"
    "<pre>code\n  line</pre><script>x()</script><ol start=3><li>c<li><p>d</p></ol></body></html>")
put("book_html", "xhtml.html",
    '<?xml version="1.0"?><!DOCTYPE html [<!ENTITY e "x">]><html xmlns="http://www.w3.org/1999/xhtml">'
    "<body><p>self<br/>closed<span/>tags</p></body></html>")
put("book_text", "utf8.txt", "Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve\r\n\r\nChapter 1\r\n\r\nText.\n")
put("book_text", "latin1.txt", "Caf\xe9 na\xefve \xbfQu\xe9?\n")
put("book_text", "utf16.txt", "\xff\xfeH\x00i\x00\n\x00")
put("book_text", "koi8r.txt", "\xf0\xd2\xc9\xd7\xc5\xd4, \xcd\xc9\xd2!\n")
put("book_text", "damaged.txt", "good \xc3\xa9 bad \xff byte\x00 and \x1b esc\n")

# Key scripts.
put("key_script", "named.txt", "{Down}{Enter}  {F10}{Esc}{0x4400}{{q")
put("key_script", "ahead.txt", ">{poll}{poll}{ahead}x{vram:a.bin}{png:b.png}\n{Menu}")
put("key_script", "polls.txt", "{png:p}{poll}" * 20 + "q")

# The terminal's answers: kitty's OK, cell and area sizes, the device
# attributes with sixel, keys typed between them.
put("term_answers", "all.bin",
    "\x03\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[4;384;640tab\x1b[?62;4;22c")
put("term_answers", "huge.bin", "\x05\x1b[6;99999999;100000t\x1b[4;65535;65535t\x1b[?1;2c")
