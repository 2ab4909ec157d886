#!/usr/bin/env python3
"""Plays key scripts on the real KW binary and on screen_oracle's model and
compares display memory at every {vram:FILE} point.

usage: compare_screens.py [path/to/kw] [-v]
Exit status 0 when every screen matches, 1 otherwise.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_oracle as so  # noqa: E402


# ------------------------------------------------------------------ fonts ---

def font_image(stride, height, first, last, fixed, widths, column):
    """widths(c) -> column count; column(c, i) -> column value."""
    out = bytearray(struct.pack("<5h", stride, height, first, last, fixed))
    for c in range(first, last + 1):
        n = min(widths(c), stride - 1)
        elems = [n] + [column(c, i) for i in range(n)]
        elems += [0] * (stride - len(elems))
        for e in elems:
            out += bytes([e & 0xFF]) if height == 1 else struct.pack("<H", e & 0xFFFF)
    return bytes(out)


def col8(c, i):
    return ((c * 37 + i * 91) ^ (c >> 1)) & 0xFF | 0x01


def col16(c, i):
    return (col8(c, i) | (col8(c + 11, i + 3) << 8)) & 0xFFFF


FONTS = {
    # 8 pixels, proportional, widths 1..5; '{' has no columns
    "P8.FNT": font_image(6, 1, 32, 126, 0,
                         lambda c: 0 if c == ord("{") else 1 + c % 5, col8),
    # 8 pixels, fixed 5, range without '~'
    "F8.FNT": font_image(6, 1, 32, 125, 1, lambda c: 5, col8),
    # 16 pixels, proportional, widths 2..8
    "P16.FNT": font_image(9, 2, 32, 126, 0, lambda c: 2 + c % 7, col16),
    # 16 pixels, fixed 7 (stride 8), glyphs of 4 columns
    "F16.FNT": font_image(8, 2, 32, 126, 1, lambda c: 4, col16),
    # 8 pixels, proportional, wide glyphs (stride 10): long titles
    "W8.FNT": font_image(10, 1, 32, 126, 0, lambda c: 5 + c % 5, col8),
    # 8 pixels, proportional, codes 1..255
    "H8.FNT": font_image(5, 1, 1, 255, 0, lambda c: 1 + c % 4, col8),

    # 8 and 16 pixels, proportional, codes 40..126 only: no space glyph
    "N8.FNT": font_image(6, 1, 40, 126, 0, lambda c: 1 + c % 5, col8),
    "N16.FNT": font_image(7, 2, 48, 126, 0, lambda c: 1 + c % 6, col16),
}

SLOTS = ["P8.FNT", "F8.FNT", "P16.FNT", "F16.FNT", "W8.FNT", "H8.FNT", "N8.FNT", "N16.FNT"]


def words_text(n_words, seed=1, line_len=40):
    words, x = [], seed
    for k in range(n_words):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        words.append("w%d%s" % (k, "abcdefghij"[: x % 9]))
    lines, cur = [], ""
    for w in words:
        if len(cur) + len(w) + 1 > line_len:
            lines.append(cur)
            cur = ""
            if len(lines) % 7 == 3:
                lines.append("")  # paragraph break
        cur = (cur + " " + w) if cur else w
    lines.append(cur)
    return ("\r\n".join(lines) + "\r\n").encode()


EDGE_TEXT = (
    b"averyveryveryveryveryverylongwordthatcannotfitonanylineatall short\r\n"
    b"tabs\there\tand  two  spaces   \r\n"
    b"trailing blanks   \r\n\r\n\r\nafter two empty lines\r\n"
    b"braces {x} and tildes ~~ and {{ }}\r\n"
    + b"y" * 255 + b"\r\n" + b"q" * 300 + b" end\r\n"
    b"lone\rcarriage returns\r\r\n\r\n"
    + b" ".join(b"w%d" % k for k in range(150)) + b"\r\n"
    b"last line before the end of file mark\r\n\x1agarbage after ctrl-z\r\n"
)


BIG_TEXT = words_text(45000, 11, 60)


def make_drive(root, cfg):
    for name, img in FONTS.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(img)
    with open(os.path.join(root, "KW.cfg"), "wb") as f:
        f.write(cfg.replace("\n", "\r\n").encode())
    os.mkdir(os.path.join(root, "books"))
    os.mkdir(os.path.join(root, "old"))
    files = {
        "a.txt": words_text(260, 3),
        "b.txt": b"",
        "long.txt": words_text(600, 7, 70),
        "notes.doc": b"not listed\r\n",
        "books/c.txt": b"one two\r\n\r\nthree\r\n",
        "books/d.txt": b"x" * 2048,
        "edge.txt": EDGE_TEXT.replace(b"\x1a", bytes(range(1, 26)) + bytes(range(128, 256)) + b"\r\n\x1a"),
    }
    os.mkdir(os.path.join(root, "books", "many"))
    os.mkdir(os.path.join(root, ".hidden"))
    os.mkdir(os.path.join(root, "old", "empty"))
    files[".h.txt"] = b"hidden file\r\n"
    files["old/big.txt"] = BIG_TEXT
    for k in range(25):
        files["books/many/f%02d.txt" % k] = b"z" * (k * 700)
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


def config_text(menu, title, status, text, inv, frame, ext=None, deffont=None):
    lines = ["[Fonts]"]
    lines += ["Font%d=%s" % (i, n) for i, n in enumerate(SLOTS)]
    lines += ["MenuFont=%d" % menu, "TitleFont=%d" % title, "StatusFont=%d" % status]
    lines += ["TextFont%d=%d" % (i, s) for i, s in enumerate(text)]
    lines += ["[Options]", "InvStat=%s" % inv, "TextFrame=%s" % frame, "SaveStatus=0"]
    lines += ["[Texts]"]
    if ext is not None:
        lines += ["TextExt=" + ext]
    if deffont is not None:
        lines += ["DefFont=%d" % deffont]
    return "\n".join(lines) + "\n"


def config_int(value, default):
    """A configured integer: its leading digits, modulo 65536, signed."""
    value = str(value).strip()
    if len(value) >= 2 and value[0] == value[-1] == "'":
        value = value[1:-1]
    digits = ""
    for ch in value:
        if not ch.isdigit():
            break
        digits += ch
    if not digits:
        return default
    v = int(digits) & 0xFFFF
    return v - 65536 if v >= 32768 else v


def model_for(root, menu, title, status, text, inv, frame, ext=None, deffont=None):
    fonts = [so.Font(FONTS[n], n) for n in SLOTS]
    inv, frame = config_int(inv, 1), config_int(frame, 1)
    m = so.Model(fonts[menu], fonts[title], fonts[status],
                 [fonts[s] if 0 <= s < len(fonts) else None for s in text],
                 {"InvStat": inv, "TextFrame": frame})
    names = {i: SLOTS[s] for i, s in enumerate(text)}
    if deffont is not None and 0 <= deffont < len(text) and m.text_fonts[deffont]:
        m.current_text_font = deffont
    return so.Program(m, so.Drives({"C": root}), texts_ext=ext or "*.txt", font_names=names)


# -------------------------------------------------------------- scenarios ---

MAIN_SCRIPT = (
    "{vram:@sel0}{Down}{vram:@sel1}{Esc}{vram:@quit}n{vram:@sel2}"
    "{Down}{Down}{Enter}{vram:@page0}{Space}{vram:@page1}"
    "{F10}{vram:@menu}{Down}{Up}{Up}{vram:@menuwrap}{Esc}{vram:@page1b}"
    ".{vram:@bmk}{Esc}?{vram:@about}{Enter}"
    "{Del}{vram:@delsel}{Down}{Enter}{vram:@delask}{Esc}{vram:@afterdel}"
    ">{vram:@scan}{ahead}x{vram:@afterscan}"
    "3={vram:@goto}{Esc}{F9}{vram:@quit2}{Enter}"
)

BROWSE_SCRIPT = (
    "{Enter}{vram:@books}{Down}{vram:@books1}{Up}{Up}{vram:@books2}"
    "{Down}{Enter}{vram:@root}c{vram:@c}a{vram:@a}{Down}{Enter}{vram:@old}"
    "{Down}{Enter}{vram:@empty}{Enter}{vram:@old2}{Enter}{vram:@root2}"
    "{Esc}{vram:@q}n{Down}{Down}{Down}{Enter}{vram:@btxt}{Space}{vram:@btxt2}q"
)

EDGE_SCRIPT = (
    "{Down}{Down}{Down}{Down}{Enter}{vram:@e0}{Space}{vram:@e1}{Space}{vram:@e2}"
    "{Space}{vram:@e3}{Space}{vram:@e4}+{vram:@e5}>{vram:@e5s}{vram:@e5t}*{vram:@e6}\"{vram:@e7}{Down}{Enter}{vram:@e8}"
    "<{poll}{vram:@e9}{ahead}x{vram:@e10}>{vram:@e11}+{vram:@e12}-{Right}{vram:@e13}q"
)

BMK_SCRIPT = (
    "{Down}{Down}{Down}{Down}{Down}{Enter}{Space}{Space}{Space}5*-{Space}{Space}{Space}{Space}"
    "={vram:@glist}5{vram:@mismatch}y{vram:@done}{Enter}{vram:@after}"
    "={vram:@glist2}{Down}{Down}{Enter}.{vram:@dlist}{Up}{Enter}{vram:@dropped}"
    "{F10}{vram:@menu}{Up}{Up}{Up}{Enter}{vram:@menufirst}{Menu}{vram:@menu2}Q"
)

MANY_SCRIPT = (
    "{Enter}{Down}{Enter}{vram:@m0}{Up}{vram:@m1}{Down}{vram:@m2}"
    "{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}"
    "{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{vram:@m3}{Down}{vram:@m4}"
    "{Down}{vram:@m5}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}{Up}"
    "{Up}{Up}{Up}{vram:@m6}{Down}{Down}{Down}{Enter}{vram:@m7}q"
)

DELETE_SCRIPT = (
    "{Down}{Down}{Enter}{Del}{Down}{Enter}y{vram:@d0}{Del}{vram:@d1}{Enter}"
    "{vram:@d2}y{vram:@d3}{Esc}{vram:@d4}{Enter}"
)

SUB_SCRIPT = (
    "{Enter}{Down}{Down}{Enter}{vram:@s0}/{vram:@s1}{Esc}{vram:@s2}{F9}{vram:@s3}n{vram:@s4}"
    "{Del}{vram:@s5}{Down}{Enter}y{vram:@s6}/{vram:@s7}{Enter}{vram:@s8}q"
)

BIG_SCRIPT = (
    "{Down}{Enter}{Down}{Down}{Enter}{vram:@b0}>{vram:@b1}+{vram:@b2}7{vram:@b3}"
    "={vram:@b4}{Esc}{Left}{vram:@b5}<{poll}{poll}{poll}{ahead}x{vram:@b6}+{vram:@b7}q"
)

FONTLIST_SCRIPT = (
    "{Down}{Down}{Enter}{vram:@f0}\"{vram:@f1}{Esc}{vram:@f2}*{vram:@f3}\"{vram:@f4}{Down}{Enter}"
    "{vram:@f5}*{vram:@f6}*{vram:@f7}\"{Down}{vram:@f8}{Up}{vram:@f9}{Enter}{vram:@f10}"
    "\"{Up}{Up}{vram:@f11}{Down}{Down}{Down}{vram:@f12}{Enter}{vram:@f13}q"
)

KWP_FILE = b"\r\n".join(b"%d" % v for v in
                        [5, 0, 100, 250, 400, 777, 3, 0, 400, 0, 0, 0, 0, 0, 0, 0, 300, 1]) + b"\r\n"

KWP_SCRIPT = (
    "{vram:@k0}{Enter}{vram:@k1}{Space}{vram:@k2}+{vram:@k3}.{vram:@k4}{Esc}"
    "={vram:@k5}9{vram:@k6}n{vram:@k7}{Enter}{vram:@k8}{Left}{vram:@k9}{Esc}{Enter}"
)

LAST_SCRIPT = "{vram:@l0}{Enter}{vram:@l1}{Esc}{vram:@l2}{Enter}"

SCRIPTS = [
    ("main", MAIN_SCRIPT, {}), ("browse", BROWSE_SCRIPT, {}), ("edge", EDGE_SCRIPT, {}),
    ("bmk", BMK_SCRIPT, {}), ("many", MANY_SCRIPT, {}), ("delete", DELETE_SCRIPT, {}),
    ("last", LAST_SCRIPT, {"KW.SAV": b"C:\\BOOKS\\D.TXT\r\n"}),
    ("last-lower", LAST_SCRIPT, {"KW.SAV": b"c:\\books\\d.txt\r\n"}),
    ("last-gone", LAST_SCRIPT, {"KW.SAV": b"C:\\NOWHERE\\X.TXT\r\n"}),
    ("last-empty", LAST_SCRIPT, {"KW.SAV": b""}),
    ("kwp", KWP_SCRIPT, {"KW.SAV": b"C:\\LONG.TXT\r\n", "long.kwp": KWP_FILE}),
    ("sub", SUB_SCRIPT, {}), ("big", BIG_SCRIPT, {}), ("fontlist", FONTLIST_SCRIPT, {}),
]

CONFIGS = {
    # menu, title, status, text fonts, InvStat, TextFrame
    "p8-t16-s16": (0, 2, 2, [1, 0], 1, 1),
    "f16-tp8-s8": (3, 0, 0, [2, 1], 0, 0),
    "all-p8": (0, 0, 0, [0], 1, 1),
    "f8-tf16-sp16": (1, 3, 2, [4, 3], 0, 1),
    "wide-title": (0, 4, 1, [0], 1, 1),
    "wide-menu": (4, 4, 4, [5, 0], 1, 1, "*.doc;*.t*;*.txt", 1),
    "f16-all": (3, 3, 3, [3, 2], 0, 0, "*.*", 5),
    "gap": (2, 0, 1, [0, 2, -1, 1], 1, 1, None, 3),
    "one-font-tall-title": (0, 2, 0, [1], 1, 1),
    "odd-options": (1, 1, 0, [0, 1], "-1", "65536x"),
    "odd-options2": (2, 2, 2, [2], "0007", "' 0'"),
    "odd-options3": (3, 0, 3, [1], "'0'", " 0 "),
    "no-space": (6, 7, 6, [6, 7, 0], 1, 1),
    "no-space16": (7, 6, 7, [7], 0, 1),
    "32-fonts": (0, 0, 0, [k % 8 for k in range(32)], 1, 1, None, 25),
}


def run_real(kw, root, script, tmp):
    s = script.replace("@", tmp + "/real_")
    r = subprocess.run([kw, "--ui=headless", "--drive=C:" + root, "--exe=C:\\KW.EXE",
                        "--cwd=C:\\", "--keys=" + s], capture_output=True, timeout=60)
    return r.returncode, r.stderr.decode(errors="replace")


def describe(a, bb):
    diffs = []
    for o in range(so.VRAM_SIZE):
        if a[o] != bb[o]:
            x, y = 127 - o // 30, o % 30
            diffs.append((x, y, a[o], bb[o]))
    return diffs


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("-")]
    verbose = "-v" in sys.argv
    kw = args[0] if args else os.path.join(os.path.dirname(__file__), "../../build/kw")
    failures = 0
    compared = 0
    for cname, conf in CONFIGS.items():
        for sname, script, extra in SCRIPTS:
            tmp = tempfile.mkdtemp(prefix="kwso-")
            root = os.path.join(tmp, "c")
            os.mkdir(root)
            make_drive(root, config_text(*conf))
            for name, data in extra.items():
                with open(os.path.join(root, name), "wb") as f:
                    f.write(data)
            mroot = os.path.join(tmp, "drive_model")
            shutil.copytree(root, mroot)
            rc, err = run_real(kw, root, script, tmp)
            if rc != 0:
                print("%s/%s: exit status %d %s" % (cname, sname, rc, err.strip()))
                failures += 1
            prog = model_for(mroot, *conf)
            model_dumps = so.play(prog, script.replace("@", tmp + "/model_"))
            for item in so.parse_keys(script):
                if item[0] != "vram":
                    continue
                tag = item[1][1:]
                rf = os.path.join(tmp, "real_" + tag)
                mf = os.path.join(tmp, "model_" + tag)
                mdump = model_dumps.get(mf)
                if not os.path.exists(rf):
                    print("%s/%s/%s: real binary wrote no dump (rc %d %s)" % (cname, sname, tag, rc, err.strip()))
                    failures += 1
                    continue
                real = open(rf, "rb").read()
                if mdump is None:
                    print("%s/%s/%s: model took no dump" % (cname, sname, tag))
                    failures += 1
                    continue
                compared += 1
                with open(mf, "wb") as f:
                    f.write(mdump)
                d = describe(mdump, real)
                if d:
                    failures += 1
                    xs = [p[0] for p in d]
                    ys = [p[1] for p in d]
                    print("%s/%s/%s: %d bytes differ, x %d..%d, y %d..%d" % (
                        cname, sname, tag, len(d), min(xs), max(xs), min(ys), max(ys)))
                    if verbose:
                        for x, y, mv, rv in d[:40]:
                            print("   (x %3d, y %2d) model %02X real %02X" % (x, y, mv, rv))
            if not verbose:
                shutil.rmtree(tmp, ignore_errors=True)
            else:
                print("   kept", tmp)
    print("%d screens compared, %d differ" % (compared, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
