#!/usr/bin/env python3
"""An independent model of KW's screens.

The model keeps its own 3840-byte display memory and plays the program's
screens step by step: windows with frames and titles, the four font
operations, message boxes, selection lists, the file selector, the status line
and page drawing. The program model is a generator that yields at every key
wait, so a key script can be played against it and display memory captured at
the same points where the headless launcher's {vram:FILE} captures the real
one.

Only the standard library is used. compare_screens.py drives both sides.
"""

import os
import struct

ROWS, COLS = 128, 30
VRAM_SIZE = ROWS * COLS

# Key codes.
ENTER, ESC, SPACE = 13, 27, 32
F9, F10 = 0x4300, 0x4400
UP, DOWN, LEFT, RIGHT = 0x4800, 0x5000, 0x4B00, 0x4D00
DEL, MENU = 0x5300, 0xC800

NAMED_KEYS = {
    "Enter": ENTER, "Esc": ESC, "Tab": 9, "Space": SPACE, "F9": F9, "F10": F10,
    "Up": UP, "Down": DOWN, "Left": LEFT, "Right": RIGHT, "Del": DEL, "Menu": MENU,
}


# ---------------------------------------------------------------- display ---

class Screen:
    def __init__(self):
        self.mem = bytearray(VRAM_SIZE)

    @staticmethod
    def offset(x, y):
        if 0 <= x < 128 and 0 <= y < 30:
            return (127 - x) * 30 + y
        return None

    def get(self, x, y):
        o = self.offset(x, y)
        return 0 if o is None else self.mem[o]

    def put(self, x, y, v):
        o = self.offset(x, y)
        if o is not None:
            self.mem[o] = v & 0xFF

    def put_word(self, x, y, v):
        self.put(x, y, v & 0xFF)
        self.put(x, y + 1, (v >> 8) & 0xFF)

    def xor(self, x, y, v=0xFF):
        o = self.offset(x, y)
        if o is not None:
            self.mem[o] ^= v


class Window:
    def __init__(self):
        self.saved = None
        self.cx = self.cy = 0
        self.cl = self.cr = self.ct = self.cb = 0
        self.fl = self.fr = self.ft = self.fb = 0


# ------------------------------------------------------------------ fonts ---

class Font:
    def __init__(self, image, name=""):
        self.name = name
        self.stride, self.height, self.first, self.last, self.fixed = \
            struct.unpack_from("<5h", image, 0)
        self.image = image

    def _glyph(self, c):
        """Columns of character c, or None when the font has no glyph."""
        if c < self.first or c > self.last:
            return None
        esize = 1 if self.height == 1 else 2
        base = 10 + (c - self.first) * self.stride * esize
        def elem(i):
            o = base + i * esize
            if o + esize > len(self.image):
                return 0
            if esize == 1:
                return self.image[o]
            return struct.unpack_from("<H", self.image, o)[0]
        n = elem(0)
        n = min(n, self.stride - 1)
        return [elem(1 + i) for i in range(n)]

    def draw_text(self, scr, win, text, x, y):
        for c in text:
            cols = self._glyph(c)
            if cols is None:
                continue
            for col in cols:
                if x >= win.cr:
                    break
                if self.height == 1:
                    scr.put(x, y, col)
                else:
                    scr.put_word(x, y, col)
                x += 1
        return x

    def highlight_line(self, scr, row, win):
        yr = win.ct + row * self.height
        for x in range(win.cl, win.cr):
            scr.xor(x, yr)
            if self.height != 1:
                scr.xor(x, yr + 1)

    def clear_to_line_end(self, scr, x, y, win):
        for xx in range(x, win.cr):
            scr.put(xx, y, 0)
            if self.height != 1:
                scr.put(xx, y + 1, 0)

    def text_width(self, text):
        if self.fixed:
            return (len(text) * (self.stride - 1)) & 0xFFFF
        w = 0
        for c in text:
            cols = self._glyph(c)
            if cols is not None:
                w += len(cols)
        return w

    def line_feed(self, win):
        if win.cy + 2 * self.height > win.cb:
            return 0
        win.cy += self.height
        win.cx = win.cl
        return 1


def b(s):
    return s.encode("latin-1") if isinstance(s, str) else s


# --------------------------------------------------------------- the model ---

class Model:
    """Display-level operations over one display memory and one font set."""

    def __init__(self, menu, title, status, text_fonts, options=None):
        self.scr = Screen()
        self.menu, self.title, self.status = menu, title, status
        self.text_fonts = text_fonts
        self.current_text_font = 0
        self.options = options or {}

    def opt(self, key, default):
        return self.options.get(key, default)

    # windows
    def create_window(self, x, y, w, h, save, title):
        win = Window()
        x, y, w, h = self.hold_inside(x, y, w, h)
        win.fl, win.ft, win.fr, win.fb = x, y, x + w, y + h
        if save:
            win.saved = [[self.scr.get(xx, yy) for yy in range(win.ft, win.fb)]
                         for xx in range(win.fl, win.fr)]
        if title is not None:
            th = self.title.height
            win.cl, win.cr, win.ct, win.cb = x + 3, x + w - 3, y + th, y + h - 1
        else:
            win.cl, win.cr, win.ct, win.cb = win.fl, win.fr, win.ft, win.fb
        win.cx, win.cy = win.cl, win.ct
        if title is not None:
            self.draw_frame(win, b(title))
        self.clear_window(win)
        return win

    def draw_frame(self, win, title):
        s = self.scr
        L, R, T, B = win.fl, win.fr, win.ft, win.fb
        for y in range(T + 1, B - 1):
            for x, v in ((L, 0), (L + 1, 0xFF), (L + 2, 0), (R - 3, 0), (R - 2, 0xFF), (R - 1, 0)):
                s.put(x, y, v)
        for x in range(L + 2, R - 2):
            s.put(x, T, 0x08)
            s.put(x, B - 1, 0x08)
        for x, y in ((L, T), (L, B - 1), (R - 1, T), (R - 1, B - 1)):
            s.put(x, y, 0)
        s.put(L + 1, T, 0x0F)
        s.put(R - 2, T, 0x0F)
        s.put(L + 1, B - 1, 0xF8)
        s.put(R - 2, B - 1, 0xF8)
        if self.title.height > 1:
            for x in range(L + 2, R - 2):
                s.put(x, T + 1, 0)
        tw = self.title.text_width(title)
        num = L + R - tw
        tx = int(num / 2)  # truncated toward zero
        tx = self.title_start(win, tx)
        self.title.draw_text(s, win, title, tx, T)

    @staticmethod
    def hold_inside(x, y, w, h):
        """Windows are kept inside the display: moved in, then cut."""
        x, y = max(x, 0), max(y, 0)
        return x, y, min(w, 128 - x), min(h, 30 - y)

    def title_start(self, win, tx):
        """A title wider than its window starts at the frame's left edge."""
        return max(tx, win.fl)

    def free_window(self, win):
        if win is None:
            return
        if win.saved is not None:
            for i, xx in enumerate(range(win.fl, win.fr)):
                for j, yy in enumerate(range(win.ft, win.fb)):
                    self.scr.put(xx, yy, win.saved[i][j])

    def clear_window(self, win):
        for x in range(win.cl, win.cr):
            for y in range(win.ct, win.cb):
                self.scr.put(x, y, 0)

    def clear_and_home(self, win):
        self.clear_window(win)
        win.cx, win.cy = win.cl, win.ct

    def invert_window(self, win):
        for x in range(win.fl, win.fr):
            for y in range(win.ft, win.fb):
                self.scr.xor(x, y)

    # message boxes
    def open_message_box(self, text, title):
        if title is None:
            title = "[Message]"
        # At most 20 lines, and no more than the 30 byte columns hold:
        # (n + 1) * height + 1 <= 30.
        fit = min(20, max(0, 29 // self.menu.height - 1))
        lines = [p for p in b(text)[:511].split(b"|") if p][:fit]
        widest = max([self.menu.text_width(l) for l in lines] or [0])
        w = widest + 9
        h = (len(lines) + 1) * self.menu.height + 1
        x = 64 - w // 2
        y = 15 - h // 2
        box = self.create_window(x, y, w, h, True, title)
        for line in lines:
            # When no further line fits (a title font taller than the menu
            # font), the cursor stays and the next line is drawn over it.
            self.menu.draw_text(self.scr, box, line, box.cx, box.cy)
            self.menu.line_feed(box)
        return box

    # lists
    def create_list_window(self, x, y, title, labels):
        t = 1 if title is not None else 0
        widest = self.title.text_width(b(title)) if t else 0
        for l in labels:
            widest = max(widest, self.menu.text_width(b(l)))
        m = min(len(labels), 20)
        h = (m + t) * self.menu.height + t
        if t and h - self.title.height - 1 < self.menu.height:
            # A title taller than the menu font leaves no row for a short
            # list: the window grows to hold one row.
            h = self.title.height + 1 + self.menu.height
        return self.create_window(x, y, widest + 9, h, True, title)


def hotkey_matches(hot, key):
    if hot >= 256 or key >= 256:
        return hot == key
    up = lambda c: c - 32 if 97 <= c <= 122 else c
    return up(hot) == up(key)


class ListRun:
    """One RunList call, stepped by keys; the highlight is on while waiting."""

    def __init__(self, model, x, y, title, items, initial):
        self.m = model
        self.items = items  # [(label, hotkey)]
        self.win = model.create_list_window(x, y, title, [l for l, _ in items])
        n = len(items)
        self.rows = (self.win.cb - self.win.ct) // model.menu.height
        rows = self.rows
        if initial < 0 or initial >= n:
            initial = 0  # a position outside the list opens on the first entry
        self.current = initial
        self.row = initial % rows
        self.top = initial - self.row
        if self.top + rows > n:
            self.top = n - rows
            self.row = initial - self.top
        self.drawn_top = -1

    def show(self):
        m, w = self.m, self.win
        if self.top != self.drawn_top:
            m.clear_and_home(w)
            for k in range(self.rows):
                m.menu.draw_text(m.scr, w, b(self.items[self.top + k][0]), w.cx + 3, w.cy)
                m.menu.line_feed(w)
            self.drawn_top = self.top
        m.menu.highlight_line(m.scr, self.row, w)

    def press(self, key):
        """Removes the highlight and acts; returns the result when the list ends."""
        m, n, rows = self.m, len(self.items), self.rows
        m.menu.highlight_line(m.scr, self.row, self.win)
        res = None
        if key in (ESC, F9, MENU):
            res = -1
        elif key in (ENTER, F10):
            res = self.current
        elif key in (UP, LEFT):
            if self.current != 0:
                self.current -= 1
                self.row -= 1
                if self.row < 0:
                    self.row = 0
                    self.top -= 1
            else:
                self.current, self.top, self.row = n - 1, n - rows, rows - 1
        elif key in (DOWN, RIGHT):
            if self.current + 1 < n:
                self.current += 1
                self.row += 1
                if self.row >= rows:
                    self.row = rows - 1
                    self.top += 1
            else:
                self.current = self.top = self.row = 0
        else:
            for i, (_, hot) in enumerate(self.items):
                if hotkey_matches(hot, key):
                    res = i
                    break
        if res is not None:
            m.free_window(self.win)
        return res


def run_list(model, x, y, title, items, initial):
    """Generator: yields at each key wait, returns the chosen position or -1."""
    lr = ListRun(model, x, y, title, items, initial)
    while True:
        lr.show()
        key = yield "key"
        r = lr.press(key)
        if r is not None:
            return r


YES_NO = [(" No  ", ord("n")), (" Yes ", ord("y"))]


def ask_yes_no(model, question, default):
    r = yield from run_list(model, 3, 1, question, YES_NO, default)
    return 0 if r < 0 else r


def message_box(model, text, title, keys=None):
    keys = keys or [F10, ENTER]
    box = model.open_message_box(text, title)
    while True:
        key = yield "key"
        res = None
        if key in (ESC, F9):
            res = -1
        for i, k in enumerate(keys):
            if k == key:
                res = i
        if res is not None:
            model.free_window(box)
            return res


# ------------------------------------------------------------ file system ---

class Drives:
    """The DOS view of host directories: names upper case, sorted by name."""

    def __init__(self, roots):
        self.roots = roots  # {'C': host dir}
        self.default = "C"
        self.cwd = {d: "" for d in roots}  # path below the root, '\\'-joined

    def host(self, drive, rel):
        p = self.roots[drive]
        for part in [q for q in rel.split("\\") if q]:
            for e in os.listdir(p):
                if e.upper() == part.upper():
                    p = os.path.join(p, e)
                    break
            else:
                return None
        return p

    def getcwd(self):
        return "%s:\\%s" % (self.default, self.cwd[self.default])

    def chdir(self, path):
        drive = self.default
        if len(path) >= 2 and path[1] == ":":
            drive, path = path[0].upper(), path[2:]
        if drive not in self.roots:
            return
        if path.startswith("\\"):
            parts = []
        else:
            parts = [q for q in self.cwd[drive].split("\\") if q]
        for q in path.split("\\"):
            if q in ("", "."):
                continue
            if q == "..":
                if parts:
                    parts.pop()
            else:
                parts.append(q.upper())
        rel = "\\".join(parts)
        hp = self.host(drive, rel)
        if hp and os.path.isdir(hp):
            self.cwd[drive] = rel

    def entries(self):
        """(name, is_dir, size) of the current directory, in search order."""
        hp = self.host(self.default, self.cwd[self.default])
        out = []
        if self.cwd[self.default]:
            out += [(".", True, 0), ("..", True, 0)]
        for e in sorted(os.listdir(hp), key=lambda n: n.upper()):
            if e.startswith("."):
                continue
            full = os.path.join(hp, e)
            out.append((e.upper(), os.path.isdir(full),
                        0 if os.path.isdir(full) else os.path.getsize(full)))
        return out


def dos_match(pattern, name):
    import fnmatch
    pb, pe = (pattern.upper().split(".", 1) + [""])[:2]
    nb, ne = (name.upper().split(".", 1) + [""])[:2]
    return fnmatch.fnmatchcase(nb, pb) and fnmatch.fnmatchcase(ne, pe)


def select_file(model, drives, x, y, title, patterns, current):
    saved_drive, saved_dir = drives.default, drives.getcwd()
    current = current or ""
    name = current
    if "\\" in current:
        drives.chdir(current[:current.rfind("\\")] or "\\")
        name = current[current.rfind("\\") + 1:]
    result = None
    while True:
        items, pre = [], 0
        for n, isdir, _ in drives.entries():
            if isdir and n != ".":
                items.append(("<%s>" % n, 0))
        for pat in [p for p in patterns.split(";") if p]:
            for n, isdir, size in drives.entries():
                if not isdir and dos_match(pat, n):
                    if n.upper() == name.upper():
                        pre = len(items)
                    kib = size // 1024
                    if kib == 0 and size > 0:
                        kib = 1  # a file of 1 to 1023 bytes shows 1K
                    items.append(("%-12.12s [%3dK]" % (n, kib), 0))
        for d in ("A:", "C:"):
            items.append(("[%s]" % d, ord(d[0].lower())))
        r = yield from run_list(model, x, y, title, items, pre)
        if r == -1:
            break
        label = items[r][0]
        if label[0] == "<":
            drives.chdir(label[1:label.rfind(">")])
        elif label[0] == "[":
            if label[1].upper() in drives.roots:
                drives.default = label[1].upper()
        else:
            p = drives.getcwd()
            if p and not p.endswith("\\"):
                p += "\\"
            result = (p + label).split(" ")[0]
            break
    drives.default = saved_drive
    drives.chdir(saved_dir)
    return result


# ------------------------------------------------------------ text reader ---

WORD, WRAP, EOL, EOT = 0, 1, 2, 3


class TextDoc:
    def __init__(self, path, data):
        self.path = path
        self.data = data
        self.file_size = len(data)
        self.pos = 0
        self.chunk_pos = 0
        self.line = b""
        self.parse = None
        self.last_word = 0
        self.page_starts = [0] * 1000
        self.page_count = 1
        self.current_page = 0
        self.bookmarks = [0] * 10
        self.buf = bytearray()

    def _read_chunk(self):
        out = bytearray()
        p = self.pos
        while p < len(self.data) and len(out) < 255:
            c = self.data[p]
            if c == 26:
                break
            p += 1
            if c == 13:
                continue
            out.append(c)
            if c == 10:
                break
        self.pos = p
        return bytes(out)

    def next_word(self):
        if self.parse is None or self.buf[self.parse] == 0:
            self.chunk_pos = self.pos
            chunk = self._read_chunk()
            if not chunk:
                self.parse = None
                return EOT, b""
            self.buf = bytearray(chunk) + b"\0\0"
            self.parse = 0
            if chunk[0] == 10:
                return EOL, b""
        p = self.parse
        while self.buf[p] in (32, 9, 10):
            p += 1
        self.parse = p
        if self.buf[p] == 0:
            return EOL, b""
        q = p
        while self.buf[q] not in (0, 32, 9, 10):
            q += 1
        word = bytes(self.buf[p:q])
        if self.buf[q] != 0:
            self.buf[q] = 0
            nxt = q + 1
        else:
            nxt = None
        self.last_word = p
        self.parse = nxt
        self._word_end = q
        return WORD, word

    def push_back(self):
        self.parse = self.last_word
        self.buf[self._word_end] = 32

    def seek_page(self, n):
        if n < 0 or n >= self.page_count:
            return 0
        self.pos = self.page_starts[n]
        self.current_page = n
        self.parse = None
        return 1

    def page_of(self, position):
        i = 0
        while i < self.page_count and self.page_starts[i] <= position:
            i += 1
        return i - 1

    def parse_position(self):
        return self.chunk_pos + self.parse


def render_page(model, doc, win, draw):
    font = model.text_fonts[model.current_text_font]
    scr = model.scr
    win.cx, win.cy = win.cl, win.ct
    done, prev, status = False, None, None
    while not done:
        status, text = doc.next_word()
        if status == WORD and win.cx > win.cl:
            width = font.text_width(text)
            if win.cx + width >= win.cr:
                if draw:
                    font.clear_to_line_end(scr, win.cx, win.cy, win)
                doc.push_back()
                status = WRAP
        if status == WORD:
            if draw:
                win.cx = font.draw_text(scr, win, text, win.cx, win.cy)
                win.cx = font.draw_text(scr, win, b" ", win.cx, win.cy)
            else:
                win.cx += font.text_width(text) + font.text_width(b" ")
        elif status == WRAP or (status == EOL and prev == EOL):
            if draw:
                font.clear_to_line_end(scr, win.cx, win.cy, win)
            done = not font.line_feed(win)
        elif status == EOT:
            if draw:
                while True:
                    font.clear_to_line_end(scr, win.cx, win.cy, win)
                    if not font.line_feed(win):
                        break
            done = True
        prev = status
    return 0 if status == EOT else 1


STATUS_SECOND = " KW V1.05 by the KW team"
ABOUT_TEXT = " | KW Version 1.05| Text reader for| HP 95LX & 100LX| |     (Hit [F10]) | "


def show_status(model, status_win, doc):
    f = model.status
    model.clear_and_home(status_win)
    if doc is not None:
        if doc.file_size == 0:
            pct = 100
        else:
            pct = int(doc.chunk_pos * 100 / doc.file_size)
        line = " PAG:%2d/%2d (%02d%%) FNT:%d" % (doc.current_page + 1, doc.page_count,
                                               pct, model.current_text_font)
        for k in range(10):
            if doc.page_of(doc.bookmarks[k]) == doc.current_page:
                line += " BMK:%d" % k
                break
    else:
        line = " [No text selected]"
    f.draw_text(model.scr, status_win, b(line), status_win.cx, status_win.cy)
    f.line_feed(status_win)
    f.draw_text(model.scr, status_win, b(STATUS_SECOND), status_win.cx, status_win.cy)
    if model.opt("InvStat", 1) != 0:
        model.invert_window(status_win)


MAIN_MENU = [
    (" New Text ... [/]", 0x2F), (" Del Text ... [Del]", DEL),
    (' Sel Font ... ["]', 0x22), (" Nxt Font     [*]", 0x2A),
    (" First Page   [-]", 0x2D), (" Last  Page   [+]", 0x2B),
    (" Drop Bmk ... [.]", 0x2E), (" Goto Bmk ... [=]", 0x3D),
    (" Full rescan  [<]", 0x3C), (" Scan to end  [>]", 0x3E),
    (" About KW ... [?]", 0x3F), (" Quit         [Q]", 0x71),
]


class Program:
    """The command loop, its reading view and dialogs, as a generator."""

    def __init__(self, model, drives, texts_ext="*.txt", font_names=None):
        self.font_names = font_names or {}  # text font index -> its file name
        self.m = model
        self.drives = drives
        self.texts_ext = texts_ext
        self.last_menu_pos = 0
        self.last_bmk_pos = 0
        h = model.status.height
        self.status_win = model.create_window(0, 30 - 2 * h, 128, 2 * h, False, None)

    def read_file(self, path):
        drive, rel = path[0].upper(), path[3:]
        hp = self.drives.host(drive, rel)
        if hp is None or not os.path.isfile(hp):
            return None
        with open(hp, "rb") as f:
            return f.read()

    def open_view(self, path):
        data = self.read_file(path)
        if data is None:
            return None
        doc = TextDoc(path, data)
        self.load_page_index(doc)
        title = path[path.rfind("\\") + 1:]
        if self.m.opt("TextFrame", 1) == 0:
            title = None
        win = self.m.create_window(0, 0, 128, self.status_win.ft, False, title)
        return [doc, win]

    def load_page_index(self, doc):
        """Reads a well-formed page-index file beside the text, if any."""
        path = doc.path
        dot = path.rfind(".")
        kwp = (path[:dot] if dot >= 0 else path) + ".KWP"
        data = self.read_file(kwp)
        if data is None:
            return
        nums = [int(l.strip() or b"0") for l in data.replace(b"\r", b"").split(b"\n")]
        it = iter(nums)
        doc.page_count = next(it)
        for i in range(doc.page_count):
            doc.page_starts[i] = next(it)
        doc.current_page = next(it)
        doc.bookmarks = [next(it) for _ in range(10)]
        font = next(it)
        fonts = self.m.text_fonts
        ok = 0 <= font < 32 and font < len(fonts) and fonts[font] is not None
        self.m.current_text_font = font if ok else 0

    def host_path(self, path):
        return self.drives.host(path[0].upper(), path[3:])

    def delete_file(self, path):
        hp = self.host_path(path)
        if hp and os.path.isfile(hp):
            os.remove(hp)

    def read_last_text(self):
        hp = self.drives.host("C", "KW.SAV")
        if not hp or not os.path.isfile(hp):
            return None
        data = open(hp, "rb").read().replace(b"\r", b"")
        line = data.split(b"\n")[0] if data else b""
        if not data:
            return None
        return line[:79].decode("latin-1")

    def choose_text_font(self):
        items = []
        for i, f in enumerate(self.m.text_fonts[:32]):
            if f is None:
                break
            items.append((self.font_names.get(i, "ERR"), 0))
        r = yield from run_list(self.m, 3, 1, "Select text font", items,
                                self.m.current_text_font)
        if r >= 0:
            self.m.current_text_font = r
        return r

    def get_command_key(self):
        key = yield "key"
        if key == ESC:
            return F9
        if key in (F10, MENU):
            pos = yield from run_list(self.m, 3, 1, " Select ", MAIN_MENU, self.last_menu_pos)
            self.last_menu_pos = pos
            if pos < 0:
                self.last_menu_pos = 0
                return 0
            return MAIN_MENU[pos][1]
        return key

    def choose_bookmark(self, doc, title):
        items = [("#%d (Page %d)" % (n, doc.page_of(doc.bookmarks[n]) + 1), 0x30 + n)
                 for n in range(10)]
        r = yield from run_list(self.m, 3, 1, title, items, self.last_bmk_pos)
        if r >= 0:
            self.last_bmk_pos = r
        return r

    def read_pages(self, view):
        doc, win = view
        while True:
            doc.seek_page(doc.current_page)
            r = render_page(self.m, doc, win, True)
            if r == 1:
                nxt = doc.parse_position()
                if doc.current_page + 1 < 1000:
                    doc.page_starts[doc.current_page + 1] = nxt
                    if doc.current_page + 1 >= doc.page_count:
                        doc.page_count += 1
            show_status(self.m, self.status_win, doc)
            key = yield from self.get_command_key()
            if 0x30 <= key <= 0x39:
                doc.bookmarks[key - 0x30] = doc.page_starts[doc.current_page]
            if key in (SPACE, RIGHT):
                if doc.current_page + 1 < doc.page_count:
                    doc.current_page += 1
            elif key == LEFT:
                if doc.current_page > 0:
                    doc.current_page -= 1
            elif key == 0x2B:
                doc.current_page = doc.page_count - 1
            elif key == 0x2D:
                doc.current_page = 0
            elif key == 0x2E:
                n = yield from self.choose_bookmark(doc, " Drop bookmark ")
                if n >= 0:
                    doc.bookmarks[n] = doc.page_starts[doc.current_page]
            elif key == 0x3D:
                n = yield from self.choose_bookmark(doc, " Goto bookmark ")
                if n >= 0:
                    page = doc.page_of(doc.bookmarks[n])
                    if page > 0 and doc.page_starts[page] != doc.bookmarks[n]:
                        a = yield from message_box(
                            self.m, " | Bookmark and page | positions differ. |  correct page pos ? | ([Y]es/[N]o) | ",
                            "Position mismatch", [ord("n"), ord("y")])
                        if a > 0:
                            doc.page_starts[page] = doc.bookmarks[n]
                        yield from message_box(self.m, " | Eventually do a | rescan, and set | bookmark anew | ", "Done")
                    doc.current_page = page
            else:
                return key

    def scan_pages(self, view):
        doc, win = view
        back = doc.current_page
        box = self.m.open_message_box(" | Hit any key | to abort | ", " Scanning ")
        self.m.invert_window(box)
        while True:
            doc.seek_page(doc.current_page)
            r = render_page(self.m, doc, win, False)
            if r == 1:
                if doc.current_page + 1 < 1000:
                    doc.page_starts[doc.current_page + 1] = doc.parse_position()
                    if doc.current_page + 1 >= doc.page_count:
                        doc.page_count += 1
                show_status(self.m, self.status_win, doc)
                doc.current_page += 1
                waiting = yield "poll"
                if waiting:
                    break
            else:
                # A text of more pages than the table holds keeps 1000.
                doc.page_count = min(doc.current_page + 1, 1000)
                break
        waiting = yield "poll"
        if waiting:
            yield "key"
        doc.seek_page(back)
        self.m.free_window(box)

    def run(self):
        show_status(self.m, self.status_win, None)
        view, quit_ = None, False
        while not quit_:
            key = (yield from self.read_pages(view)) if view else 0x2F
            if key == 0x2F:
                start = view[0].path if view else self.read_last_text()
                path = yield from select_file(self.m, self.drives, 3, 1, " Select text ",
                                              self.texts_ext, start)
                if path is not None:
                    view = self.open_view(path)
                if view is None:
                    quit_ = yield from ask_yes_no(self.m, "Quit KW ?", 1)
            elif key == 0x71:
                quit_ = True
            elif key == F9:
                quit_ = yield from ask_yes_no(self.m, "Quit KW ?", 1)
            elif key == 0x3E:
                yield from self.scan_pages(view)
            elif key == 0x3C:
                view[0].seek_page(0)
                yield from self.scan_pages(view)
                view[0].seek_page(0)
            elif key == 0x3F:
                yield from message_box(self.m, ABOUT_TEXT, " [ About KW ] ")
            elif key == 0x2A:
                nxt = self.m.current_text_font + 1
                if nxt >= len(self.m.text_fonts) or self.m.text_fonts[nxt] is None:
                    nxt = 0
                self.m.current_text_font = nxt
                self.m.clear_window(view[1])
            elif key == 0x22:
                yield from self.choose_text_font()
                self.m.clear_window(view[1])
            elif key == DEL:
                path = yield from select_file(self.m, self.drives, 3, 1, " Text to delete ? ",
                                              self.texts_ext, view[0].path)
                if path is not None:
                    self.m.invert_window(view[1])
                    yes = yield from ask_yes_no(self.m, "Sure delete file ?", 0)
                    if yes:
                        if view[0].path.upper() == path.upper():
                            self.m.invert_window(view[1])
                            view = None
                        self.delete_file(path)
                        dot = path.rfind(".")
                        self.delete_file((path[:dot] if dot > path.rfind("\\") else path) + ".KWP")
                    if view is not None:
                        self.m.invert_window(view[1])


# ------------------------------------------------------------- key script ---

def parse_keys(script):
    """Items: ('key', code, ahead) | ('vram', file) | ('poll',)."""
    items, i, ahead = [], 0, False
    while i < len(script):
        c = script[i]
        if c == "{":
            if script.startswith("{{", i):
                items.append(("key", ord("{"), ahead))
                ahead = False
                i += 2
                continue
            j = script.index("}", i)
            name = script[i + 1:j]
            i = j + 1
            if name.startswith("vram:"):
                items.append(("vram", name[5:]))
            elif name == "ahead":
                ahead = True
            elif name == "poll":
                items.append(("poll",))
            elif name.startswith("0x"):
                items.append(("key", int(name, 16), ahead))
                ahead = False
            else:
                items.append(("key", NAMED_KEYS[name], ahead))
                ahead = False
        else:
            i += 1
            if c in "\t\r\n":
                continue
            items.append(("key", ord(c), ahead))
            ahead = False
    return items


def play(program, script):
    """Plays a key script against the program model.

    Returns {file: bytes} of the display memory at each {vram:FILE}."""
    items = parse_keys(script)
    dumps, pending = {}, []
    gen = program.run()
    try:
        req = next(gen)
        while True:
            # vram items before the next key take effect at this wait
            while items and items[0][0] == "vram":
                pending.append(items.pop(0)[1])
            if req == "key":
                while items and items[0][0] == "poll":
                    items.pop(0)
                for f in pending:
                    dumps[f] = bytes(program.m.scr.mem)
                pending = []
                if not items:
                    break
                req = gen.send(items.pop(0)[1])
            else:  # poll
                if items and items[0][0] == "poll":
                    items.pop(0)
                    req = gen.send(False)
                elif items and items[0][0] == "key" and items[0][2]:
                    for f in pending:
                        dumps[f] = bytes(program.m.scr.mem)
                    pending = []
                    req = gen.send(True)
                else:
                    req = gen.send(False)
    except StopIteration:
        pass
    return dumps
