#!/usr/bin/env python3
"""Checks the real kw binary against the reference model in kw_oracle.py.

For each case it makes a random text, random fonts and a configuration, runs
kw headless over a fresh drive (open the only text, a few page keys, '>' and
'q'), and compares the page-index file that kw wrote, and the text window as
shown after each key, with the model's.

  run_oracle.py --kw build/kw --cases 2000 --seed 1 [--jobs 8] [--keep DIR]

Exit status 0 when every case agrees, 1 otherwise (each difference is
printed with its seed, and with --keep the failing cases are kept).
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kw_oracle  # noqa: E402

# ---------------------------------------------------------------- fonts


def font_image(stride, height, first, last, fixed, glyphs):
    """glyphs[c - first] is a list of columns (bytes or words)."""
    out = bytearray(struct.pack('<5h', stride, height, first, last, fixed))
    for i in range(last - first + 1):
        cols = glyphs[i] if i < len(glyphs) else []
        elems = [len(cols)] + list(cols)
        elems += [0] * (stride - len(elems))
        for e in elems:
            if height == 1:
                out.append(e & 0xFF)
            else:
                out += struct.pack('<H', e & 0xFFFF)
    return bytes(out)


def code_font(height, first=1, last=255):
    """Every code c drawn as the columns (c, 0): readable back from memory."""
    glyphs = []
    for c in range(first, last + 1):
        glyphs.append([c | (0x8100 if height == 2 else 0), 0])
    return font_image(3, height, first, last, 0, glyphs)


def random_text_font(rng):
    height = rng.choice([1, 1, 2])
    fixed = rng.random() < 0.3
    kind = rng.random()
    if kind < 0.6:
        first, last = 32, 126
    elif kind < 0.75:
        first, last = 1, 255
    elif kind < 0.85:
        first, last = 33, 126           # no space: blanks measure 0
    elif kind < 0.95:
        first = rng.randint(0, 200)
        last = rng.randint(first, 255)
    elif kind < 0.98:
        first = rng.randint(-40, 40)    # codes beyond the text's bytes
        last = rng.randint(max(first, 100), 300)
    else:
        first = last = rng.choice([32, 97, 101, 200])  # one glyph only
    r = rng.random()
    if r < 0.1:
        stride = rng.randint(1, 3)
    elif r < 0.8:
        stride = rng.randint(3, 12)
    elif r < 0.95:
        stride = rng.randint(12, 40)
    elif r < 0.98:
        stride = rng.randint(60, 130)   # wider than the line
    else:
        stride = rng.randint(200, 255)  # words wider than 32767 pixels
    if first == last and rng.random() < 0.5:
        stride = rng.randint(256, 2000)     # a glyph of more than 255 columns
        height = 2
    if height == 2:
        # a font file holds at most 65525 bytes
        stride = min(stride, (65525 - 10) // (2 * (last - first + 1)))
    else:
        stride = min(stride, 255 + 1, (65525 - 10) // (last - first + 1))
    maxw = stride - 1
    glyphs = []
    zero_share = rng.choice([0.0, 0.0, 0.05, 0.3])
    for _ in range(first, last + 1):
        if maxw == 0 or rng.random() < zero_share:
            n = 0
        elif fixed and rng.random() < 0.7:
            n = maxw
        else:
            n = rng.randint(0, maxw) if rng.random() < 0.3 else rng.randint(max(1, maxw // 2), maxw)
        mask = 0xFF if height == 1 else 0xFFFF
        glyphs.append([rng.randint(1, mask) for _ in range(n)])
    return font_image(stride, height, first, last, 1 if fixed else 0, glyphs)


# ---------------------------------------------------------------- texts

LETTERS = b'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:!?-\'"()'
HIGH = bytes(range(128, 256))


def rand_word(rng, n=None):
    if n is None:
        r = rng.random()
        n = rng.randint(1, 9) if r < 0.85 else (rng.randint(10, 40) if r < 0.97 else rng.randint(100, 600))
    pool = LETTERS if rng.random() < 0.8 else LETTERS + HIGH
    return bytes(rng.choice(pool) for _ in range(n))


def rand_blank(rng):
    r = rng.random()
    if r < 0.8:
        return b' '
    if r < 0.9:
        return b'\t'
    return bytes(rng.choice(b' \t') for _ in range(rng.randint(2, 5)))


def exact_line(rng, length):
    """A line of exactly `length` characters (words and blanks)."""
    out = bytearray()
    while len(out) < length:
        out += rand_word(rng, rng.randint(1, 12))
        if rng.random() < 0.9:
            out += rand_blank(rng)
    out = out[:length]
    if rng.random() < 0.3:
        out[-1:] = rng.choice([b' ', b'\t', b'x'])
    return bytes(out)


def random_text(rng):
    eol_style = rng.choice(['crlf', 'lf', 'mixed'])

    def eol():
        if eol_style == 'crlf':
            return b'\r\n'
        if eol_style == 'lf':
            return b'\n'
        return rng.choice([b'\r\n', b'\n', b'\r\n', b'\r', b'\r\r\n'])

    size_kind = rng.random()
    if size_kind < 0.03:
        return b''
    if size_kind < 0.1:
        target = rng.randint(1, 60)
    elif size_kind < 0.8:
        target = rng.randint(200, 6000)
    else:
        target = rng.randint(6000, 25000)
    out = bytearray()
    while len(out) < target:
        r = rng.random()
        if r < 0.55:                       # a line of words
            words = [rand_word(rng) for _ in range(rng.randint(1, 14))]
            line = bytearray()
            for i, w in enumerate(words):
                if i:
                    line += rand_blank(rng)
                line += w
            if rng.random() < 0.2:
                line += rand_blank(rng)
            out += line + eol()
        elif r < 0.7:                      # empty lines
            for _ in range(rng.choice([1, 1, 1, 2, 3])):
                out += eol()
        elif r < 0.8:                      # a line of blanks
            out += rand_blank(rng) + eol()
        elif r < 0.9:                      # a line of a critical length
            length = rng.choice([253, 254, 255, 256, 257, 509, 510, 511, 512, 765])
            out += exact_line(rng, length) + eol()
        elif r < 0.95:                     # one very long word
            out += rand_word(rng, rng.randint(200, 800)) + eol()
        else:                              # raw bytes 1..255
            out += bytes(rng.randint(1, 255) for _ in range(rng.randint(1, 300)))
    if rng.random() < 0.08:
        cut = rng.randint(0, len(out))
        out[cut:cut] = b'\x1a'
    else:
        # raw byte chunks may carry Ctrl-Z; keep most texts whole
        if rng.random() < 0.7:
            out = out.replace(b'\x1a', b'.')
    if rng.random() < 0.3:
        while out[-1:] in (b'\n', b'\r'):
            del out[-1]
    return bytes(out)


def odd_text(rng):
    """Texts of one kind of piece only: no blanks at all, carriage returns
    in plenty, lines of exactly one chunk, or line ends alone."""
    kind = rng.randint(0, 4)
    n = rng.randint(1, 4000)
    if kind == 0:
        return rand_word(rng, n)
    if kind == 1:
        return bytes(rng.choice(b'\r\r\r\nab \t') for _ in range(n))
    if kind == 2:
        eol = rng.choice([b'\n', b'\r\n', b'\r\r\n', b''])
        return b''.join(exact_line(rng, rng.choice([254, 255, 256])) + eol
                        for _ in range(rng.randint(1, 40)))
    if kind == 3:
        return bytes(rng.choice(b'\n\r \t') for _ in range(n))
    return bytes(rng.randint(1, 255) for _ in range(n))


def many_pages_text(rng):
    """Over 1000 pages: empty lines in plenty, a few words between."""
    out = bytearray()
    while len(out) < rng.randint(40000, 60000):
        out += b'\n' * rng.randint(1, 40)
        if rng.random() < 0.2:
            out += rand_word(rng) + b' ' + rand_word(rng) + b'\n'
    return bytes(out)


# ---------------------------------------------------------------- a case

KEY_CHOICES = [' ', ' ', ' ', '+', '-', '<', '>', 'Left', 'Right', '*'] + list('0123456789')


def key_script_item(k):
    if isinstance(k, tuple):
        return k[0] + '{poll}' * k[1] + '{ahead}x'
    return {' ': '{Space}', 'Left': '{Left}', 'Right': '{Right}'}.get(k, k)


REAL = {'fonts': [], 'texts': []}


def load_real(directory):
    """The default set-up's fonts and texts (KW/*.FNT, TEXTS and BIBLE)."""
    REAL['fonts'], REAL['texts'] = [], []
    if not directory:
        return
    for sub, key, ext in (('KW', 'fonts', '.FNT'), ('TEXTS', 'texts', '.TXT'),
                          ('BIBLE', 'texts', '.TXT')):
        d = os.path.join(directory, sub)
        if os.path.isdir(d):
            for name in sorted(os.listdir(d)):
                if name.upper().endswith(ext):
                    with open(os.path.join(d, name), 'rb') as f:
                        REAL[key].append(f.read())


def code_text(mem, y, inverted):
    """Text drawn in a code font on byte column y: each (c, 0) column pair
    reads as c, blank pairs are skipped."""
    out = bytearray()
    x = 0
    while x < 128:
        b = mem[(127 - x) * 30 + y]
        if inverted:
            b ^= 0xFF
        if b:
            out.append(b)
            x += 1
        x += 1
    return out.decode('latin-1')


def random_keys(rng):
    if rng.random() < 0.5:
        return ['>']
    keys = [rng.choice(KEY_CHOICES) for _ in range(rng.randint(1, 8))]
    for i, k in enumerate(keys):
        if k in ('<', '>') and rng.random() < 0.4:
            keys[i] = (k, rng.choice([0, 1, 2, 3, 5, 10]))
    if rng.random() < 0.5:
        keys.append('>')
    return keys


def random_run(rng):
    """One run of kw over the drive: its fonts, configuration and keys."""
    def text_font():
        if REAL['fonts'] and rng.random() < 0.2:
            return rng.choice(REAL['fonts'])
        return random_text_font(rng)
    run = {'fonts': [text_font()]}
    if rng.random() < 0.3:
        run['fonts'].append(text_font())
    run['title_height'] = rng.choice([1, 2])
    run['status_height'] = rng.choice([1, 2])
    run['frame'] = rng.choice([0, 1])
    run['keys'] = random_keys(rng)
    return run


def handmade_index(rng, size):
    """A page-index file within a TextDoc's limits, in the forms its reader
    takes: blanks and signs before the number, text after it, LF or CR LF."""
    count = rng.randint(1, 30)
    starts = [0] + [rng.randint(0, size + 5) for _ in range(count - 1)]
    if rng.random() < 0.5:
        starts.sort()
    current = rng.randint(0, count - 1)
    bookmarks = [rng.randint(0, size + 5) if rng.random() < 0.3 else 0 for _ in range(10)]
    font = rng.choice([0, 0, 1, 1, 2, 31, 40, -1])
    out = bytearray()
    for v in [count] + starts + [current] + bookmarks + [font]:
        text = str(v)
        if rng.random() < 0.1:
            text = rng.choice([' ', '\t', '  ']) + text
        if rng.random() < 0.05 and v >= 0:
            text = '+' + text
        if rng.random() < 0.05:
            text += rng.choice([' x', 'abc', ' 12'])
        out += text.encode() + rng.choice([b'\r\n', b'\n'])
    return bytes(out)


def make_case(seed):
    rng = random.Random(seed)
    case = {'seed': seed}
    r = rng.random()
    if REAL['fonts'] and REAL['texts'] and r < 0.1:
        text = rng.choice(REAL['texts'])
        start = rng.randint(0, len(text))
        case['text'] = text[start:start + rng.randint(1, 80000)]
    elif r < 0.11:
        case['text'] = many_pages_text(rng)
    elif r < 0.2:
        case['text'] = odd_text(rng)
    else:
        case['text'] = random_text(rng)
    case['index'] = handmade_index(rng, len(case['text'])) if rng.random() < 0.1 else None
    case['runs'] = [random_run(rng)]
    while rng.random() < 0.2 and len(case['runs']) < 3:
        # opened again later, perhaps with other fonts or another window
        case['runs'].append(random_run(rng) if rng.random() < 0.5 else
                            dict(case['runs'][-1], keys=random_keys(rng)))
    return case


def model_run(text, run, index):
    fonts = [kw_oracle.Font(f) for f in run['fonts']]
    win = kw_oracle.text_window(run['frame'], run['title_height'], run['status_height'])
    reader = kw_oracle.Reader(text, fonts, win, index=index)
    lines = reader.run(run['keys'] + ['q'])
    return lines, reader.pictures, reader.statuses, win


def write_run(case, run, drive):
    def put(name, data):
        with open(os.path.join(drive, name), 'wb') as f:
            f.write(data)
    put('MENU.FNT', code_font(1))
    put('TITLE.FNT', code_font(run['title_height']))
    put('STATUS.FNT', code_font(run['status_height']))
    for i, f in enumerate(run['fonts']):
        put('TEXT%d.FNT' % i, f)
    cfg = ['[Fonts]', 'Font1=MENU.FNT', 'Font2=TITLE.FNT', 'Font3=STATUS.FNT',
           'MenuFont=1', 'TitleFont=2', 'StatusFont=3']
    for i in range(len(run['fonts'])):
        cfg.append('Font%d=TEXT%d.FNT' % (4 + i, i))
        cfg.append('TextFont%d=%d' % (i, 4 + i))
    cfg += ['[Options]', 'SaveStatus=1', 'TextFrame=%d' % run['frame']]
    put('KW.CFG', ('\r\n'.join(cfg) + '\r\n').encode())


def compare_run(kw, work, drive, n, run, index, text):
    """Runs kw once over the drive and compares; gives (problems, the
    page-index file it wrote, the model's lines)."""
    lines, pictures, statuses, win = model_run(text, run, index)
    script = '{Enter}'
    keys = run['keys'] + ['q']
    for i, k in enumerate(keys):
        script += '{vram:%s}' % os.path.join(work, 'r%dv%d.bin' % (n, i)) + key_script_item(k)
    with open(os.path.join(work, 'keys%d.txt' % n), 'w') as f:
        f.write(script + '\n')
    proc = subprocess.run([kw, '--ui=headless', '--drive=C:' + drive, '--exe=C:\\KW.EXE',
                           '--cwd=C:\\', '--keys=' + script],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    problems = []
    where = 'run %d: ' % (n + 1)
    if proc.returncode != 0:
        problems.append(where + 'exit status %d: %s'
                        % (proc.returncode, proc.stderr.decode(errors='replace')[-300:]))
    raw = None
    kwp_path = os.path.join(drive, 'T.KWP')
    if not os.path.exists(kwp_path):
        problems.append(where + 'no T.KWP written')
    else:
        with open(kwp_path, 'rb') as f:
            raw = f.read()
        if raw != kw_oracle.page_index_bytes(lines):
            got = raw.decode(errors='replace').split('\r\n')
            for i, (a, b) in enumerate(zip(got, lines)):
                if a != b:
                    problems.append(where + 'KWP line %d: kw %r, model %r' % (i + 1, a, b))
                    break
            else:
                problems.append(where + 'KWP differs in length: kw %d lines, model %d'
                                % (len(got) - 1, len(lines)))
    for i, want in enumerate(pictures):
        path = os.path.join(work, 'r%dv%d.bin' % (n, i))
        if not os.path.exists(path):
            problems.append(where + 'no picture %d' % i)
            break
        with open(path, 'rb') as f:
            mem = f.read()
        status = code_text(mem, 30 - 2 * run['status_height'], True)
        if status != statuses[i]:
            problems.append(where + 'status line before key %d (%r): kw %r, model %r'
                            % (i, keys[i], status, statuses[i]))
            break
        got = kw_oracle.Screen().client(win, mem)
        if got != want:
            idx = next(j for j in range(len(want)) if got[j] != want[j])
            h = win.bottom - win.top
            problems.append(where + 'screen before key %d (%r): first difference at x %d, y %d'
                            % (i, keys[i], win.left + idx // h, win.top + idx % h))
            break
    with open(os.path.join(work, 'model%d.KWP' % n), 'wb') as f:
        f.write(kw_oracle.page_index_bytes(lines))
    return problems, raw, lines


def run_case(args):
    kw, seed, keep = args
    case = make_case(seed)
    work = tempfile.mkdtemp(prefix='kworacle-')
    problems = []
    pages = 0
    try:
        drive = os.path.join(work, 'C')
        os.mkdir(drive)
        with open(os.path.join(drive, 'T.TXT'), 'wb') as f:
            f.write(case['text'])
        index = case['index']
        if index is not None:
            with open(os.path.join(drive, 'T.KWP'), 'wb') as f:
                f.write(index)
        for n, run in enumerate(case['runs']):
            write_run(case, run, drive)
            problems, index, lines = compare_run(kw, work, drive, n, run, index, case['text'])
            pages += len(lines) - 13
            if problems:
                break
        if problems and keep:
            dest = os.path.join(keep, 'case-%d' % seed)
            shutil.rmtree(dest, ignore_errors=True)
            shutil.copytree(work, dest)
            if case['index'] is not None:
                with open(os.path.join(dest, 'first.KWP'), 'wb') as f:
                    f.write(case['index'])
        return seed, problems, pages
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kw', required=True)
    ap.add_argument('--cases', type=int, default=200)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--jobs', type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument('--keep', default='')
    ap.add_argument('--only', type=int, default=None, help='run one seed')
    ap.add_argument('--real', default='', help='a drive with KW/*.FNT, TEXTS/ and BIBLE/ to draw on too')
    a = ap.parse_args()
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
    seeds = [a.only] if a.only is not None else [a.seed * 1000003 + i for i in range(a.cases)]
    passed = failed = 0
    pages = 0
    load_real(a.real)
    with concurrent.futures.ProcessPoolExecutor(max_workers=a.jobs, initializer=load_real,
                                                initargs=(a.real,)) as pool:
        for seed, problems, n in pool.map(run_case, [(a.kw, s, a.keep) for s in seeds]):
            pages += n
            if problems:
                failed += 1
                print('seed %d:' % seed)
                for p in problems:
                    print('   ' + p)
            else:
                passed += 1
    print('oracle: %d pages known in all' % pages)
    print('%d passed, %d failed' % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
