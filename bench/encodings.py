#!/usr/bin/env python3
"""How often the import reads a text's encoding right, on real texts.

The texts: the manual pages of the machine in other languages
(/usr/share/man/LANG/man1, rendered with groff and col) and data/world. Each is cut
into pieces of SIZE characters; each piece is written in every single-byte
encoding that holds most of its letters (Python's codecs, characters that do
not fit as '?') and given to kwtext; the piece is read right when the bytes,
decoded in the encoding kwtext names, give the piece again (an encoding that
reads the piece the same as the one used counts as right).

Usage: bench/encodings.py KWTEXT [SIZE...]   (sizes default to 400 3000 30000)
"""
import collections, glob, gzip, os, subprocess, sys, tempfile

NAMES = {'Windows-1252': 'cp1252', 'Windows-1250': 'cp1250', 'ISO-8859-2': 'iso8859_2',
         'Windows-1251': 'cp1251', 'KOI8-R': 'koi8_r', 'KOI8-U': 'koi8_u', 'ISO-8859-5': 'iso8859_5',
         'CP866 (DOS)': 'cp866', 'ISO-8859-7': 'iso8859_7', 'Windows-1253': 'cp1253',
         'CP437 (DOS)': 'cp437', 'CP850 (DOS)': 'cp850', 'CP852 (DOS)': 'cp852', 'Windows-1254': 'cp1254',
         'CP737 (DOS)': 'cp737', 'CP857 (DOS)': 'cp857', 'UTF-8': 'utf-8'}
ENCODINGS = ['cp1252', 'cp1250', 'iso8859_2', 'cp1251', 'koi8_r', 'koi8_u', 'iso8859_5', 'cp866',
             'iso8859_7', 'cp1253', 'cp1254', 'cp437', 'cp850', 'cp852', 'cp737', 'cp857']
LANGS = 'de fr es it pt pl cs hu ru uk sr tr ro sv da nl hr'.split()


def texts(root):
    out = {}
    for lang in LANGS:
        pages = sorted(glob.glob('/usr/share/man/%s/man1/*.gz' % lang))[:25]
        text = ''
        for page in pages:
            src = gzip.open(page).read()
            r = subprocess.run(['groff', '-Kutf-8', '-man', '-Tutf8', '-P-c'], input=src, capture_output=True)
            r = subprocess.run(['col', '-b'], input=r.stdout, capture_output=True)
            text += r.stdout.decode('utf-8', errors='replace')
        if text:
            out[lang] = text
    for name in ('CZECH', 'GREEK', 'RUSSIAN'):
        out[name.lower()] = open(os.path.join(root, 'data/world/%s.TXT' % name), encoding='utf-8').read()
    return out


def main():
    kwtext = sys.argv[1]
    sizes = [int(a) for a in sys.argv[2:]] or [400, 3000, 30000]
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    corpus = texts(root)
    work = tempfile.mkdtemp()
    src, dos = os.path.join(work, 'in.txt'), os.path.join(work, 'OUT.TXT')
    for size in sizes:
        right = wrong = 0
        misses = collections.Counter()
        for lang, text in corpus.items():
            for piece in (text[i:i + size] for i in range(0, min(len(text), size * 6), size)):
                for enc in ENCODINGS:
                    data = piece.encode(enc, errors='replace')
                    back = data.decode(enc)
                    high = sum(1 for c in back if ord(c) > 127)
                    if high < 3 or back.count('?') > high:
                        continue
                    open(src, 'wb').write(data)
                    out = subprocess.run([kwtext, src, dos], capture_output=True, text=True).stdout
                    got = next((NAMES[k] for k in NAMES if 'read as ' + k in out), None)
                    if got and got != 'utf-8' and data.decode(got, errors='replace') == back:
                        right += 1
                    else:
                        wrong += 1
                        misses[(lang, enc, got)] += 1
        print('pieces of %d characters: %d read right, %d wrong' % (size, right, wrong))
        for (lang, enc, got), n in sorted(misses.items(), key=str):
            print('  %s in %s read as %s: %d' % (lang, enc, got, n))


if __name__ == '__main__':
    main()
