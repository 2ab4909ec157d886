#!/usr/bin/env python3
"""An extraction of a book's reading text written apart from the import, to
measure it against: Python's zipfile and html.parser only.

    extract_text.py BOOK.epub|PAGE.html

prints the book's paragraphs, one a line, as LEVEL TAB TEXT (UTF-8): LEVEL
is 1..6 for a heading, 0 for other text. The rules are those the import
promises (docs/tools.md): blocks of the HTML standard make paragraphs and
all other elements run on; a list item begins with "- " or its number, two
blanks further in for each list it is nested in, and its later paragraphs
are indented as far as its text (six levels at most); table cells are joined by a blank; each
line of preformatted text is a paragraph; a line break ends a paragraph;
scripts, styles, pictures, form controls and the head are left out. An
EPUB's spine documents are read once each, in the order they first appear,
linear="no" left out; its nav document or NCX makes the paragraph at each
place it points to a heading of its depth when it is a heading already or
reads as the entry's label.
"""
import html.parser
import posixpath
import re
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

SPACE = ' \t\n\r\f'
SKIPPED = set('script style noscript template img svg math iframe object embed video audio canvas map rt rp '
              'button select textarea input datalist noembed'.split())
BLOCKS = set('html body address article aside blockquote center details dialog dd dir div dl dt fieldset '
             'figcaption figure footer form frameset h1 h2 h3 h4 h5 h6 header hgroup hr legend li listing '
             'main menu nav ol p plaintext pre section summary table caption thead tbody tfoot tr ul xmp '
             'optgroup option search'.split())
VOID = set('area base br col embed hr img input link meta param source track wbr basefont bgsound frame '
           'keygen image isindex'.split())
HEAD_ELEMENTS = set('base basefont bgsound link meta title style script noscript template head'.split())
PRE = {'pre', 'listing', 'xmp', 'plaintext'}
LISTS = {'ul', 'ol', 'menu', 'dir'}
MAX_LIST_INDENT = 6  # levels of nested lists indented: deeper ones as the sixth


def collapse(s):
    return ' '.join(w for w in re.split('[ \t\n\r\f]+', s) if w)


def leading_int(s):
    m = re.match(r'[ \t\n\r\f\v]*([+-]?\d+)', s or '')
    return int(m.group(1)) if m else 0


class Page(html.parser.HTMLParser):
    """One page's paragraphs: [level, text] pairs."""

    def __init__(self, targets=None, at_start=None):
        super().__init__(convert_charrefs=True)
        self.paragraphs = []
        self.title = None
        self.targets = targets or {}
        self.toc = at_start
        self.text = ''
        self.prefix = 0
        self.marker = ''
        self.items = []
        self.item_lists = []  # the number of lists open around each open item
        self.lists = []
        self.heading = 0
        self.pre = 0
        self.skip = 0
        self.head = 0

    def begin(self):
        self.text = self.marker
        self.prefix = len(self.text)

    def add(self, s):
        for c in s:
            if self.pre and c == '\n':
                self.end_paragraph()
                continue
            if c == '\r':
                continue
            if c in SPACE and not self.pre:
                if len(self.text) > self.prefix and self.text[-1] != ' ':
                    self.text += ' '
                continue
            if not self.text:
                self.begin()
            self.text += c

    def end_paragraph(self):
        body = self.text[self.prefix:].rstrip(' ')
        if body:
            level = self.heading
            if self.toc and (level or collapse(body).lower() == self.toc[1].lower()):
                level = min(max(self.toc[0], 1), 6)
            self.toc = None
            self.paragraphs.append([level, self.text[:self.prefix] + body])
            self.marker = self.items[-1] if self.items else ''
        self.text = ''
        self.prefix = 0

    def handle_starttag(self, tag, attrs):
        self.start(tag, attrs)
        if tag in VOID:
            self.end(tag)

    def handle_startendtag(self, tag, attrs):
        self.start(tag, attrs)
        self.end(tag)

    def start(self, tag, attrs):
        attrs = {k.split(':')[-1]: v or '' for k, v in attrs}
        if tag in ('html', 'body') and not self.skip:
            # One each, about the whole page, where text may come before and
            # after their tags.
            self.head = 0 if tag == 'body' else self.head
            return
        if self.skip:
            self.skip += 1
            return
        if tag == 'title':
            self.skip = 1
            return
        if tag == 'head':
            self.head += 1
            return
        # An element of the body ends the head, as the HTML standard builds it.
        if self.head and tag not in HEAD_ELEMENTS:
            self.head = 0
        if tag in SKIPPED:
            self.skip = 1
            return
        if self.head or tag == 'meta':
            return
        if tag == 'br':
            self.end_paragraph()
        elif tag in ('td', 'th'):
            if len(self.text) > self.prefix:
                self.add(' ')
        elif tag in BLOCKS:
            self.end_paragraph()
            if tag in PRE:
                self.pre += 1
            if re.fullmatch('h[1-6]', tag):
                self.heading = int(tag[1])
            if tag in LISTS:
                self.lists.append([tag == 'ol', leading_int(attrs['start']) if attrs.get('start') else 1])
            if tag == 'li':
                # An item open in this list ends where the next begins.
                if self.items and self.item_lists[-1] == len(self.lists):
                    self.items.pop()
                    self.item_lists.pop()
                level = min(max(len(self.lists), 1), MAX_LIST_INDENT)
                indent = '  ' * (level - 1)
                if self.lists and self.lists[-1][0]:
                    if 'value' in attrs:
                        self.lists[-1][1] = leading_int(attrs['value'])
                    self.marker = indent + str(self.lists[-1][1]) + '. '
                    self.lists[-1][1] += 1
                else:
                    self.marker = indent + '- '
                self.items.append('  ' * level)
                self.item_lists.append(len(self.lists))
        if attrs.get('id') in self.targets:
            self.toc = self.targets[attrs['id']]

    def handle_endtag(self, tag):
        if tag not in VOID:
            self.end(tag)

    def end(self, tag):
        if tag in ('html', 'body') and not self.skip:
            return
        if self.skip:
            self.skip -= 1
            return
        if tag == 'head':
            self.head = max(self.head - 1, 0)
            return
        if self.head or tag not in BLOCKS:
            return
        self.end_paragraph()
        if re.fullmatch('h[1-6]', tag):
            self.heading = 0
        if tag in PRE and self.pre:
            self.pre -= 1
        if tag in LISTS and self.lists:
            # The list's items end with it.
            while self.items and self.item_lists[-1] >= len(self.lists):
                self.items.pop()
                self.item_lists.pop()
            self.lists.pop()
            self.marker = self.items[-1] if self.items else ''
        if tag == 'li' and self.items and self.item_lists[-1] == len(self.lists):
            self.items.pop()
            self.item_lists.pop()
            self.marker = self.items[-1] if self.items else ''

    def handle_data(self, data):
        if self.skip:
            return
        if self.head and data.strip(SPACE):
            self.head = 0  # text ends the head too
        if not self.head:
            self.add(data)


def page_text(data):
    """The page's bytes as text: by its byte-order mark, else its declared
    charset, else UTF-8, else Windows-1252."""
    for bom, codec in ((b'\xef\xbb\xbf', 'utf-8-sig'), (b'\xff\xfe', 'utf-16'), (b'\xfe\xff', 'utf-16')):
        if data.startswith(bom):
            return data.decode(codec)
    m = re.search(rb'''<\?xml[^>]*encoding=["']([A-Za-z0-9._-]+)''', data[:1024]) or \
        re.search(rb'''<meta[^>]*charset=["']?([A-Za-z0-9._-]+)''', data[:4096], re.I)
    for charset in ([m.group(1).decode()] if m else []) + ['utf-8', 'cp1252']:
        try:
            return data.decode(charset)
        except (UnicodeDecodeError, LookupError):
            pass
    return data.decode('latin-1')


def without_internal_subset(text):
    return re.sub(r'(<!DOCTYPE[^>\[]*)\[.*?\]\s*>', r'\1>', text, count=1, flags=re.S | re.I)


def read_page(data, targets=None, at_start=None):
    p = Page(targets, at_start)
    p.feed(without_internal_subset(page_text(data)))
    p.close()
    p.end_paragraph()
    return p.paragraphs


def local(tag):
    return tag.rsplit('}', 1)[-1]


def resolve(base, href):
    path, _, fragment = href.partition('#')
    path = urllib.parse.unquote(path)
    return posixpath.normpath(posixpath.join(base, path)) if path else '', urllib.parse.unquote(fragment)


def read_epub(name):
    z = zipfile.ZipFile(name)
    container = ET.fromstring(z.read('META-INF/container.xml'))
    opf = next(e.get('full-path') for e in container.iter() if local(e.tag) == 'rootfile')
    package = ET.fromstring(z.read(opf))
    base = posixpath.dirname(opf)
    manifest = {}
    nav = ncx = None
    for e in package.iter():
        if local(e.tag) == 'item':
            path, _ = resolve(base, e.get('href', ''))
            manifest.setdefault(e.get('id'), (path, e.get('media-type', '')))  # the first of an id
            if 'nav' in (e.get('properties') or '').split() and nav is None:
                nav = path
            if e.get('media-type') == 'application/x-dtbncx+xml' and ncx is None:
                ncx = path
    spine, seen = [], set()
    for e in package.iter():
        if local(e.tag) == 'spine' and e.get('toc') in manifest:
            ncx = manifest[e.get('toc')][0]
        if local(e.tag) == 'itemref' and e.get('linear') != 'no':
            path, kind = manifest[e.get('idref')]
            if path not in seen:
                seen.add(path)
                spine.append((path, kind))
    toc = {}  # path -> {'': (level, label), id: (level, label)}

    def target(where, href, level, label):
        path, fragment = resolve(posixpath.dirname(where), href)
        if path:
            toc.setdefault(path, {}).setdefault(fragment, (level, collapse(label)))

    if nav:
        class Nav(html.parser.HTMLParser):
            def __init__(self):
                super().__init__()
                self.links, self.depth, self.inside, self.link, self.done = [], 0, 0, None, False
                self.seen = self.toc = False

            def handle_starttag(self, tag, attrs):
                attrs = {k.split(':')[-1]: v or '' for k, v in attrs}
                if self.done:
                    return
                # The nav of type toc, else the first nav.
                if tag == 'nav' and not self.inside and ('toc' in attrs.get('type', '').split() or
                                                         not self.seen):
                    self.toc = 'toc' in attrs.get('type', '').split()
                    self.seen = True
                    self.links, self.depth, self.inside = [], 0, 1
                    return
                if tag == 'nav' and not self.inside:
                    return
                if self.inside:
                    self.inside += 1
                    if tag in ('ol', 'ul'):
                        self.depth += 1
                    if tag == 'a':
                        self.link = [attrs.get('href', ''), max(self.depth, 1), '']
                        self.links.append(self.link)

            def handle_endtag(self, tag):
                if self.inside and not self.done:
                    if tag in ('ol', 'ul'):
                        self.depth -= 1
                    if tag == 'a':
                        self.link = None
                    self.inside -= 1
                    if not self.inside and self.toc:
                        self.done = True

            def handle_data(self, data):
                if self.link is not None:
                    self.link[2] += data

        n = Nav()
        n.feed(page_text(z.read(nav)))
        for href, level, label in n.links:
            target(nav, href, level, label)
    elif ncx:
        def points(e, depth):
            for p in e:
                if local(p.tag) == 'navPoint':
                    lab = next((c for c in p if local(c.tag) == 'navLabel'), None)
                    label = ''.join(''.join(t.itertext()) for t in lab.iter() if local(t.tag) == 'text') \
                        if lab is not None else ''
                    src = next((c.get('src') for c in p if local(c.tag) == 'content'), '')
                    target(ncx, src or '', depth, label)
                    points(p, depth + 1)
                elif local(p.tag) == 'navMap':
                    points(p, depth)
        points(ET.fromstring(z.read(ncx)), 1)
    out = []
    for path, kind in spine:
        if kind not in ('application/xhtml+xml', 'text/html'):
            continue
        targets = {k: v for k, v in toc.get(path, {}).items() if k}
        out += read_page(z.read(path), targets, toc.get(path, {}).get(''))
    return out


def main():
    name = sys.argv[1]
    paragraphs = read_epub(name) if name.lower().endswith('.epub') else read_page(open(name, 'rb').read())
    out = sys.stdout.buffer
    for level, text in paragraphs:
        out.write(f'{level}\t{text}\n'.encode('utf-8', 'surrogateescape'))


if __name__ == '__main__':
    main()
