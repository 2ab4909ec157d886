#!/usr/bin/env python3
"""An independent reference model of KW's page layout.

It reads a text the way the reader does (DOS text mode, chunks of at most 255
characters), cuts it into words and line ends, lays pages out in a KW font
file (drawing or measuring only), and plays the reading view's page keys and
the page scans. From that it gives the page-index file that KW writes when the
text is closed, and the text window's client area as drawn after each key.

Standard library only. Used by run_oracle.py, which checks the real binary
against it.
"""

import struct

WORD_FOUND, WRAP_LINE, END_OF_LINE, END_OF_TEXT = 0, 1, 2, 3
DELIMITERS = (32, 9, 10)
PAGE_TABLE = 1000
CHUNK = 255


def s16(v):
    """The value as a 16-bit signed number."""
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


# ---------------------------------------------------------------- fonts

class Font:
    """A KW font file: five little-endian words, then the glyph entries."""

    def __init__(self, image):
        self.image = bytes(image)
        (self.stride, self.height, self.first, self.last,
         self.fixed) = struct.unpack_from('<5h', self.image, 0)
        self.element = 1 if self.height == 1 else 2
        self.columns = {}
        for c in range(1, 256):
            if self.first <= c <= self.last:
                self.columns[c] = self._glyph(c)

    def _elem(self, index):
        if self.element == 1:
            return self.image[10 + index]
        return struct.unpack_from('<H', self.image, 10 + 2 * index)[0]

    def _glyph(self, c):
        base = (c - self.first) * self.stride
        n = self._elem(base)
        return [self._elem(base + 1 + i) for i in range(n)]

    def width(self, text):
        """TextWidth: fixed fonts count every byte, proportional ones the
        column counts of the characters they cover. A width is a 16-bit
        number; one that would pass 32767 is held at 32767 rather than
        wrapping to a negative width, so that a word that wide is still too
        wide to fit after another one, as it is when drawn."""
        if self.fixed != 0:
            w = len(text) * (self.stride - 1)
        else:
            w = sum(len(self.columns.get(c, ())) for c in text)
        return min(w, 32767)

    def draw(self, text, screen, win, x, y):
        """DrawText: stores glyph columns from x while x < ClientRight and
        returns the x after the last column drawn. screen may be None."""
        for c in text:
            cols = self.columns.get(c)
            if cols is None:
                continue
            for col in cols:
                if x >= win.right:
                    break
                if screen is not None:
                    screen.store(x, y, col, self.height)
                x += 1
        return x

    def clear_to_line_end(self, screen, win, x, y):
        if screen is None:
            return
        for xx in range(x, win.right):
            screen.store(xx, y, 0, self.height)

    def line_feed(self, win):
        if win.cy + 2 * self.height > win.bottom:
            return 0
        win.cy += self.height
        win.cx = win.left
        return 1


class Screen:
    """3840 bytes of display memory; (x, y) is byte (127 - x) * 30 + y."""

    def __init__(self):
        self.mem = bytearray(3840)

    def put(self, x, y, b):
        if 0 <= x < 128 and 0 <= y < 30:
            self.mem[(127 - x) * 30 + y] = b & 0xFF

    def store(self, x, y, col, height):
        if height == 1:
            self.put(x, y, col)
        else:
            self.put(x, y, col & 0xFF)
            self.put(x, y + 1, (col >> 8) & 0xFF)

    def clear(self, win):
        for x in range(win.left, win.right):
            for y in range(win.top, win.bottom):
                self.put(x, y, 0)

    def client(self, win, mem=None):
        """The client area's bytes, x by x."""
        mem = self.mem if mem is None else mem
        out = bytearray()
        for x in range(win.left, win.right):
            for y in range(win.top, win.bottom):
                out.append(mem[(127 - x) * 30 + y])
        return bytes(out)


class Window:
    def __init__(self, left, right, top, bottom):
        self.left, self.right, self.top, self.bottom = left, right, top, bottom
        self.cx, self.cy = left, top


def text_window(text_frame, title_height, status_height):
    """The reading view's window: x 0, y 0, w 128, h = the status window's
    top; a frame with a title is inset 3 pixels left and right, the title
    font's height at the top and one byte column at the bottom."""
    h = 30 - 2 * status_height
    if text_frame:
        return Window(3, 125, title_height, h - 1)
    return Window(0, 128, 0, h)


# ---------------------------------------------------------------- the text

def read_chunk(data, pos):
    """A line read in DOS text mode from byte offset pos: carriage returns are
    dropped, Ctrl-Z ends the text, at most 255 characters, up to and including
    a line end. Gives (characters or None, new offset)."""
    out = bytearray()
    n = len(data)
    while len(out) < CHUNK and pos < n:
        b = data[pos]
        if b == 26:
            break
        pos += 1
        if b == 13:
            continue
        out.append(b)
        if b == 10:
            break
    return (bytes(out) if out else None), pos


class TextDoc:
    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0
        self.chunk_pos = 0
        self.page_starts = [0] * PAGE_TABLE
        self.page_count = 1
        self.current_page = 0
        self.bookmarks = [0] * 10
        self.line = bytearray(257)
        self.parse = None
        self.last_word = 0

    def seek_page(self, n):
        if n < 0 or n >= self.page_count:
            return 0
        self.pos = self.page_starts[n]
        self.current_page = n
        self.parse = None
        return 1

    def next_word(self):
        line = self.line
        if self.parse is None or line[self.parse] == 0:
            self.chunk_pos = self.pos
            chunk, self.pos = read_chunk(self.data, self.pos)
            if chunk is None:
                self.parse = None
                return END_OF_TEXT, None
            line[0:len(chunk)] = chunk
            line[len(chunk)] = 0
            self.parse = 0
            if line[0] == 10:
                return END_OF_LINE, None
            line[len(chunk) + 1] = 0
        p = self.parse
        while line[p] in DELIMITERS:
            p += 1
        if line[p] == 0:
            self.parse = p
            return END_OF_LINE, None
        q = p + 1
        while line[q] != 0 and line[q] not in DELIMITERS:
            q += 1
        word = bytes(line[p:q])
        if line[q] != 0:
            line[q] = 0
            nxt = q + 1
        else:
            nxt = None
        self.last_word = p
        self.parse = nxt
        return WORD_FOUND, word

    def push_back_word(self):
        p = self.last_word
        q = p
        while self.line[q] != 0:
            q += 1
        self.line[q] = 32
        self.parse = p

    def parse_position(self):
        return s32(self.chunk_pos + self.parse)

    def page_index_lines(self, font_index):
        lines = [str(self.page_count)]
        lines += [str(self.page_starts[i]) for i in range(self.page_count)]
        lines.append(str(self.current_page))
        lines += [str(b) for b in self.bookmarks]
        lines.append(str(font_index))
        return lines


def s32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


# ---------------------------------------------------------------- layout

def render_page(doc, win, font, screen=None, draw=False):
    """RenderPage from where doc stands; 1 when the window filled, 0 when the
    text ended on the page."""
    win.cx, win.cy = win.left, win.top
    prev = None
    status = None
    done = False
    if not draw:
        screen = None
    while not done:
        status, word = doc.next_word()
        if status == WORD_FOUND and win.cx > win.left:
            w = font.width(word)
            if win.cx + w >= win.right:
                if draw:
                    font.clear_to_line_end(screen, win, win.cx, win.cy)
                doc.push_back_word()
                status = WRAP_LINE
        if status == WORD_FOUND:
            if draw:
                win.cx = font.draw(word, screen, win, win.cx, win.cy)
                win.cx = font.draw(b' ', screen, win, win.cx, win.cy)
            else:
                # Measuring only, the cursor may run past the right edge (by
                # more than 16 bits can hold, after a word that wide).
                win.cx = win.cx + font.width(word) + font.width(b' ')
        elif status == WRAP_LINE or (status == END_OF_LINE and prev == END_OF_LINE):
            if draw:
                font.clear_to_line_end(screen, win, win.cx, win.cy)
            done = not font.line_feed(win)
        elif status == END_OF_TEXT:
            if draw:
                while True:
                    font.clear_to_line_end(screen, win, win.cx, win.cy)
                    if not font.line_feed(win):
                        break
            done = True
        prev = status
    return 0 if status == END_OF_TEXT else 1


# ---------------------------------------------------------------- the reader

class Reader:
    """One text opened in the reading view, with the page keys, the scans,
    the font keys and the quit key."""

    def __init__(self, data, text_fonts, win, current_font=0, index=None):
        self.doc = TextDoc(data)
        self.fonts = text_fonts          # list of Font or None, index = text font
        self.font_index = current_font
        if index is not None:
            self.load_page_index(index)
        self.win = win
        self.screen = Screen()
        self.screen.clear(win)
        self.pictures = []               # client area at each wait for a key
        self.statuses = []               # the status line's first line then

    def load_page_index(self, raw):
        """LoadPageIndex from the bytes of a page-index file; a file that
        ends early or holds values outside a TextDoc's limits is ignored."""
        values = parse_page_index(raw)
        if values is None:
            return
        count, starts, current, bookmarks, font = values
        doc = self.doc
        doc.page_starts[:count] = starts
        doc.page_count = count
        doc.current_page = current
        doc.bookmarks = list(bookmarks)
        ok = 0 <= font < 32 and font < len(self.fonts) and self.fonts[font] is not None
        self.font_index = font if ok else 0

    @property
    def font(self):
        return self.fonts[self.font_index]

    def record_next(self, r):
        doc = self.doc
        if r == 1:
            nxt = doc.parse_position()
            if doc.current_page + 1 < PAGE_TABLE:
                doc.page_starts[doc.current_page + 1] = nxt
                if doc.current_page + 1 >= doc.page_count:
                    doc.page_count += 1
            return True
        return False

    def show_page(self):
        doc = self.doc
        doc.seek_page(doc.current_page)
        r = render_page(doc, self.win, self.font, self.screen, draw=True)
        self.record_next(r)
        self.pictures.append(self.screen.client(self.win))
        self.statuses.append(self.status_line())

    def page_of_position(self, position):
        doc = self.doc
        i = 0
        while i < doc.page_count and doc.page_starts[i] <= position:
            i += 1
        return i - 1

    def status_line(self):
        """The first line of the status window, as ShowStatus makes it."""
        doc = self.doc
        size = len(doc.data)
        percent = 100 if size == 0 else s16(s32(doc.chunk_pos * 100) // size)
        line = ' PAG:%2d/%2d (%02d%%) FNT:%d' % (doc.current_page + 1, doc.page_count,
                                               percent, self.font_index)
        for b in range(10):
            if self.page_of_position(doc.bookmarks[b]) == doc.current_page:
                line += ' BMK:%d' % b
                break
        return line

    def scan_pages(self, polls=None):
        """ScanPages. polls None: no key is typed during the scan; a number
        k: the key test finds no key k times, then a key typed ahead. Gives
        True when that key was taken and dropped by the scan."""
        doc = self.doc
        back = doc.current_page
        left = [polls]

        def key_waiting():
            if left[0] is None:
                return False
            if left[0] > 0:
                left[0] -= 1
                return False
            return True

        while True:
            doc.seek_page(doc.current_page)
            r = render_page(doc, self.win, self.font, None, draw=False)
            if r == 1:
                if doc.current_page + 1 >= PAGE_TABLE:
                    # The table is full: the scan stops, PageCount stays 1000.
                    break
                self.record_next(r)
                doc.current_page += 1
                if key_waiting():
                    break
            else:
                doc.page_count = doc.current_page + 1
                break
        dropped = key_waiting()
        doc.seek_page(back)
        return dropped

    def rescan_all(self, polls=None):
        self.doc.seek_page(0)
        dropped = self.scan_pages(polls)
        self.doc.seek_page(0)
        return dropped

    def next_text_font(self):
        n = self.font_index + 1
        if n >= 32 or n >= len(self.fonts) or self.fonts[n] is None:
            n = 0
        self.font_index = n

    def key(self, k):
        """One key pressed in the reading view: a key name, or ('>', k) or
        ('<', k) for a scan with a key typed ahead after k empty key tests.
        Gives 'quit', 'done', or 'undropped' when a key typed ahead was not
        taken by the scan and comes next as a key of its own."""
        doc = self.doc
        if isinstance(k, tuple):
            scan, polls = k
            dropped = (self.scan_pages if scan == '>' else self.rescan_all)(polls)
            return 'done' if dropped else 'undropped'
        if k == 'q':
            return 'quit'
        if k in (' ', 'Right'):
            if doc.current_page + 1 < doc.page_count:
                doc.current_page += 1
        elif k == 'Left':
            if doc.current_page > 0:
                doc.current_page -= 1
        elif k == '+':
            doc.current_page = doc.page_count - 1
        elif k == '-':
            doc.current_page = 0
        elif len(k) == 1 and '0' <= k <= '9':
            doc.bookmarks[ord(k) - 0x30] = doc.page_starts[doc.current_page]
        elif k == '>':
            self.scan_pages()
        elif k == '<':
            self.rescan_all()
        elif k == '*':
            self.next_text_font()
            self.screen.clear(self.win)
        return 'done'

    def run(self, keys):
        """Shows the first page, then plays the keys up to 'q'. Gives the
        page-index file's lines; pictures[i] is the client area as shown
        when key i of the list is waited for."""
        self.show_page()
        for k in keys:
            action = self.key(k)
            if action == 'quit':
                break
            self.show_page()
            if action == 'undropped':
                # The key typed ahead (no command) is read here: the page is
                # shown again before the next key of the list.
                self.pictures.pop()
                self.statuses.pop()
                self.show_page()
        return self.doc.page_index_lines(self.font_index)


def index_number(line):
    """A line of a page-index file as a number: white space skipped, a sign,
    the digits up to the first other character (none: 0), in 32 bits."""
    p = 0
    while p < len(line) and line[p] in b' \t\n\r\v\f':
        p += 1
    negative = False
    if p < len(line) and line[p] in b'+-':
        negative = line[p] == 0x2D
        p += 1
    v = 0
    while p < len(line) and 0x30 <= line[p] <= 0x39:
        v = (v * 10 + line[p] - 0x30) & 0xFFFFFFFF
        p += 1
    return s32(-v if negative else v)


def parse_page_index(raw):
    """(PageCount, starts, CurrentPage, bookmarks, font) of a page-index file
    read in text mode with lines of at most 79 characters, or None when it
    ends early or breaks a limit (count 1..1000, first start 0, no negative
    position, the current page below the count)."""
    lines = []
    pos = 0
    while True:
        chunk = bytearray()
        n = len(raw)
        while len(chunk) < 79 and pos < n and raw[pos] != 26:
            b = raw[pos]
            pos += 1
            if b == 13:
                continue
            chunk.append(b)
            if b == 10:
                break
        if not chunk:
            break
        if len(chunk) == 79 and chunk[-1] != 10:
            lines.append(None)          # longer than any line of the file
            break
        lines.append(bytes(chunk))
    it = iter(lines)

    def nxt():
        line = next(it, None)
        if line is None:
            raise ValueError
        return index_number(line)
    try:
        count = s16(nxt())
        if not 1 <= count <= PAGE_TABLE:
            return None
        starts = [nxt() for _ in range(count)]
        if any(v < 0 for v in starts) or starts[0] != 0:
            return None
        current = s16(nxt())
        if not 0 <= current < count:
            return None
        bookmarks = [nxt() for _ in range(10)]
        if any(v < 0 for v in bookmarks):
            return None
        font = s16(nxt())
    except ValueError:
        return None
    return count, starts, current, bookmarks, font


def page_index_bytes(lines):
    return b''.join(l.encode() + b'\r\n' for l in lines)


if __name__ == '__main__':
    import sys
    if len(sys.argv) < 3:
        print('usage: kw_oracle.py TEXT FONT [TextFrame TitleHeight StatusHeight]')
        sys.exit(2)
    data = open(sys.argv[1], 'rb').read()
    font = Font(open(sys.argv[2], 'rb').read())
    frame = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    th = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    sh = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    r = Reader(data, [font], text_window(frame, th, sh))
    sys.stdout.write('\n'.join(r.run(['>', 'q'])) + '\n')
