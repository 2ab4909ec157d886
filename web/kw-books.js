// KW's web page: EPUB books and HTML pages read with the browser's own
// libraries, by the rules of the native import (src/books: epub.cpp and
// html_text.cpp). The zip through DecompressionStream('deflate-raw') (stored
// entries as they are), container.xml and the package through DOMParser as
// XML, the spine's documents through DOMParser as XHTML, else as HTML. What is
// read (title, author, paragraphs) goes to the import library's core, which
// composes the book's text and converts it; the core also reads the bytes of
// each document in their charset and checks the zip's CRCs (`core`, below).
'use strict';

const kwBooks = (() => {
  const MAX_ENTRY = 64 << 20;  // largest entry unpacked, as the native reader
  const MAX_TOTAL = 256 << 20; // largest sum of all entries unpacked

  // --- The zip archive ---------------------------------------------------
  // As minizip reads it: the central directory found from its end record
  // (zip64 too), entries found by their names exactly and then ignoring
  // case, each checked against its local header and its CRC.
  const u16 = (b, i) => b[i] | (b[i + 1] << 8);
  const u32 = (b, i) => (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)) >>> 0;
  const u64 = (b, i) => u32(b, i) + u32(b, i + 4) * 0x100000000;
  const binary = (b) => {
    let s = '';
    for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
    return s;
  };
  const asciiLower = (s) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());

  function openZip(bytes) {
    const n = bytes.length;
    let end = -1;
    for (let i = n - 22; i >= 0 && i >= n - 0xffff - 22; i--) {
      if (u32(bytes, i) === 0x06054b50) { end = i; break; }
    }
    if (end < 0) return null;
    let disk = u16(bytes, end + 4);
    let cdDisk = u16(bytes, end + 6);
    let entriesHere = u16(bytes, end + 8);
    let count = u16(bytes, end + 10);
    let cdSize = u32(bytes, end + 12);
    let cdOffset = u32(bytes, end + 16);
    let cdEnd = end;
    const locator = end - 20;
    if (locator >= 0 && u32(bytes, locator) === 0x07064b50) {
      const at = u64(bytes, locator + 8);
      if (at + 56 > n || u32(bytes, at) !== 0x06064b50) return null;
      disk = u32(bytes, at + 16);
      cdDisk = u32(bytes, at + 20);
      entriesHere = u64(bytes, at + 24);
      count = u64(bytes, at + 32);
      cdSize = u64(bytes, at + 40);
      cdOffset = u64(bytes, at + 48);
      cdEnd = at;
    }
    if (disk !== 0 || cdDisk !== 0 || entriesHere !== count || cdEnd < cdOffset + cdSize) return null;
    // Bytes before the archive (a self-extractor's) shift every offset.
    const shift = cdEnd - (cdOffset + cdSize);
    const entries = [];
    let p = cdOffset + shift;
    for (let k = 0; k < count; k++) {
      if (p + 46 > n || u32(bytes, p) !== 0x02014b50) break;  // the rest cannot be found
      const nameLength = u16(bytes, p + 28);
      const extraLength = u16(bytes, p + 30);
      const e = {
        flags: u16(bytes, p + 8),
        method: u16(bytes, p + 10),
        crc: u32(bytes, p + 16),
        packed: u32(bytes, p + 20),
        size: u32(bytes, p + 24),
        nameLength,
        name: binary(bytes.subarray(p + 46, p + 46 + nameLength)),
        local: u32(bytes, p + 42),
      };
      // The zip64 extra field holds the values that do not fit.
      for (let x = p + 46 + nameLength; x + 4 <= p + 46 + nameLength + extraLength;) {
        const id = u16(bytes, x);
        const len = u16(bytes, x + 2);
        if (id === 1) {
          let f = x + 4;
          if (e.size === 0xffffffff) { e.size = u64(bytes, f); f += 8; }
          if (e.packed === 0xffffffff) { e.packed = u64(bytes, f); f += 8; }
          if (e.local === 0xffffffff) e.local = u64(bytes, f);
        }
        x += 4 + len;
      }
      e.local += shift;
      entries.push(e);
      p += 46 + nameLength + extraLength + u16(bytes, p + 32);
    }
    return { bytes, entries, total: 0 };
  }

  function findEntry(zip, name) {
    const exact = zip.entries.find((e) => e.name === name);
    if (exact) return exact;
    const lower = asciiLower(name);
    return zip.entries.find((e) => asciiLower(e.name) === lower) || null;
  }

  async function inflate(packed, size) {
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const reader = stream.getReader();
    const parts = [];
    let got = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        got += value.length;
        if (got > size) {
          reader.cancel().catch(() => {});
          return null;
        }
        parts.push(value);
      }
    } catch (e) {
      // Bytes after the end of the deflated data: what came before counts.
      if (got !== size) return null;
    }
    if (got !== size) return null;
    const out = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  // Entry `name` unpacked: { result: 'ok', data } or 'missing', 'encrypted',
  // 'damaged'.
  async function readEntry(zip, name, core) {
    const e = findEntry(zip, name);
    if (!e) return { result: 'missing' };
    if (e.flags & 1) return { result: 'encrypted' };
    if (e.size > MAX_ENTRY) return { result: 'damaged' };
    const b = zip.bytes;
    const h = e.local;
    if (h + 30 > b.length || u32(b, h) !== 0x04034b50 || u16(b, h + 8) !== e.method ||
        (e.method !== 0 && e.method !== 8) || u16(b, h + 26) !== e.nameLength) {
      return { result: 'damaged' };
    }
    if (!(e.flags & 8)) {
      const packed = u32(b, h + 18);
      const size = u32(b, h + 22);
      if (u32(b, h + 14) !== e.crc || (packed !== 0xffffffff && packed !== e.packed) ||
          (size !== 0xffffffff && size !== e.size)) {
        return { result: 'damaged' };
      }
    }
    const start = h + 30 + e.nameLength + u16(b, h + 28);
    if (start + e.packed > b.length) return { result: 'damaged' };
    if (zip.total + e.size > MAX_TOTAL) return { result: 'damaged' };
    const packed = b.subarray(start, start + e.packed);
    let data;
    if (e.method === 0) data = e.packed === e.size ? packed : null;
    else data = await inflate(packed, e.size);
    if (!data || core.crc32(data) !== e.crc) return { result: 'damaged' };
    zip.total += e.size;
    return { result: 'ok', data };
  }

  // --- XML: the container, the package, the encryption list -------------
  // A flat list of the elements in document order, as the native reader's
  // expat gives it: local names, attributes by local names, the text
  // directly inside.
  function parseError(doc) {
    const err = doc.getElementsByTagNameNS('*', 'parsererror')[0];
    if (!err) return null;
    const detail = err.querySelector('div') || err;
    return (detail.textContent || 'not well-formed').trim().split('\n')[0];
  }

  // `xml` with its namespace prefixes that nothing declares declared on its
  // root element: the native reader reads names without namespaces, the
  // browser's refuses a prefix that is not bound (packages written with
  // "dc:" and no xmlns:dc exist).
  function bindPrefixes(xml) {
    const used = new Set();
    for (const m of xml.matchAll(/<\/?([A-Za-z_][\w.-]*):[A-Za-z_]/g)) used.add(m[1]);
    for (const m of xml.matchAll(/\s([A-Za-z_][\w.-]*):[A-Za-z_][\w.-]*\s*=/g)) used.add(m[1]);
    const free = [...used].filter((p) => p !== 'xml' && p !== 'xmlns' && !xml.includes(`xmlns:${p}=`));
    const root = /<[A-Za-z_][\w.:-]*/.exec(xml);
    if (!free.length || !root) return null;
    const at = root.index + root[0].length;
    return xml.slice(0, at) + free.map((p) => ` xmlns:${p}="urn:x-kw:${p}"`).join('') + xml.slice(at);
  }

  function xmlElements(bytes, core) {
    const text = core.pageText(bytes, 0);
    if (text.error) return { error: text.error };
    let doc = new DOMParser().parseFromString(text.text, 'application/xml');
    const error = parseError(doc);
    if (error) {
      const bound = bindPrefixes(text.text);
      if (bound) doc = new DOMParser().parseFromString(bound, 'application/xml');
      if (!bound || parseError(doc)) return { error };
    }
    const out = [];
    for (const el of doc.getElementsByTagName('*')) {
      const attributes = new Map();
      for (const a of el.attributes) attributes.set(a.localName, a.value);
      let inside = '';
      for (const c of el.childNodes) {
        if (c.nodeType === Node.TEXT_NODE || c.nodeType === Node.CDATA_SECTION_NODE) inside += c.data;
      }
      out.push({ name: el.localName, attributes, text: inside });
    }
    return { elements: out };
  }
  const attribute = (e, name) => e.attributes.get(name) || '';

  function trimmed(s) {
    return s.replace(/^[ \t\r\n]+|[ \t\r\n]+$/g, '').replace(/[ \t\r\n]+/g, ' ');
  }

  // Paths inside the archive are bytes (UTF-8), as the zip's names are.
  const utf8Binary = (s) => unescape(encodeURIComponent(s));
  const binaryText = (s) => {
    try { return decodeURIComponent(escape(s)); } catch (e) { return s; }
  };

  // `href` (percent-encoded, maybe with a fragment) taken from folder `base`,
  // "." and ".." resolved; '' when it leaves the archive or is a URL.
  function resolveHref(base, href) {
    href = utf8Binary(href);
    const hash = href.indexOf('#');
    if (hash >= 0) href = href.slice(0, hash);
    if (!href || href.includes('://')) return '';
    const hex = /[0-9a-fA-F]/;
    let decoded = '';
    for (let i = 0; i < href.length; i++) {
      if (href[i] === '%' && i + 2 < href.length && hex.test(href[i + 1]) && hex.test(href[i + 2])) {
        decoded += String.fromCharCode(parseInt(href.substr(i + 1, 2), 16));
        i += 2;
      } else {
        decoded += href[i];
      }
    }
    const path = decoded[0] === '/' ? decoded.slice(1) : base + decoded;
    const parts = [];
    for (const part of path.split('/')) {
      if (part === '..') {
        if (!parts.length) return '';
        parts.pop();
      } else if (part && part !== '.') {
        parts.push(part);
      }
    }
    return parts.join('/');
  }

  const OBFUSCATION = ['http://www.idpf.org/2008/embedding', 'http://ns.adobe.com/pdf/enc#RC'];

  async function encryptedPaths(zip, core) {
    const paths = new Set();
    const r = await readEntry(zip, 'META-INF/encryption.xml', core);
    if (r.result !== 'ok') return paths;
    const xml = xmlElements(r.data, core);
    if (!xml.elements) return paths;
    let algorithm = '';
    for (const e of xml.elements) {
      if (e.name === 'EncryptionMethod') algorithm = attribute(e, 'Algorithm');
      if (e.name === 'CipherReference') {
        const path = resolveHref('', attribute(e, 'URI'));
        if (!OBFUSCATION.includes(algorithm) && path) paths.add(path);
        algorithm = '';
      }
    }
    return paths;
  }

  class Refusal {
    constructor(fault, message) {
      this.fault = fault;  // 'notepub', 'damaged', 'encrypted'
      this.message = message;
    }
  }
  const damaged = (m) => new Refusal('damaged', 'damaged EPUB: ' + m);
  const encrypted = (m) => new Refusal('encrypted', 'encrypted EPUB (DRM): ' + m);

  async function readPackage(zip, encrypted_, book, core) {
    let r = await readEntry(zip, 'META-INF/container.xml', core);
    if (r.result === 'missing') {
      throw new Refusal('notepub', 'a zip archive without META-INF/container.xml, not an EPUB');
    }
    if (r.result === 'encrypted') throw encrypted('its container is encrypted');
    if (r.result === 'damaged') throw damaged('META-INF/container.xml cannot be unpacked');
    let xml = xmlElements(r.data, core);
    if (!xml.elements) throw damaged('META-INF/container.xml: ' + xml.error);
    let opf = '';
    for (const e of xml.elements) {
      if (e.name !== 'rootfile') continue;
      const type = attribute(e, 'media-type');
      if (!opf || type === 'application/oebps-package+xml') opf = resolveHref('', attribute(e, 'full-path'));
      if (type === 'application/oebps-package+xml') break;
    }
    if (!opf) throw damaged('the container names no package');
    const opfName = binaryText(opf);
    r = await readEntry(zip, opf, core);
    if (r.result === 'encrypted' || encrypted_.has(opf)) throw encrypted('its package is encrypted');
    if (r.result !== 'ok') throw damaged('the package ' + opfName + ' cannot be read');
    xml = xmlElements(r.data, core);
    if (!xml.elements) throw damaged(opfName + ': ' + xml.error);

    const base = opf.slice(0, opf.lastIndexOf('/') + 1);
    const manifest = new Map();
    const ids = [];
    for (const e of xml.elements) {
      if (e.name === 'title' && !book.title) book.title = trimmed(e.text);
      if (e.name === 'creator' && trimmed(e.text)) {
        book.author += (book.author ? ', ' : '') + trimmed(e.text);
      }
      if (e.name === 'item') {
        manifest.set(attribute(e, 'id'), { path: resolveHref(base, attribute(e, 'href')),
          type: attribute(e, 'media-type') });
      }
      if (e.name === 'itemref' && attribute(e, 'linear') !== 'no') ids.push(attribute(e, 'idref'));
    }
    if (!ids.length) throw damaged('the package has an empty spine');
    return ids.map((id) => {
      const item = manifest.get(id);
      if (!item || !item.path) throw damaged('the spine names "' + id + '", which the manifest lacks');
      return item;
    });
  }

  // Reads the EPUB in `bytes`: { title, author, paragraphs } or a Refusal.
  async function readEpub(bytes, core) {
    const book = { title: '', author: '', paragraphs: [] };
    try {
      const zip = openZip(bytes);
      if (!zip) throw damaged('not a readable zip archive');
      const locked = await encryptedPaths(zip, core);
      const spine = await readPackage(zip, locked, book, core);
      let documents = 0;
      for (const { path, type } of spine) {
        if (type !== 'application/xhtml+xml' && type !== 'text/html') continue;  // pictures, ...
        const name = binaryText(path);
        if (locked.has(path)) throw encrypted(name + ' is encrypted');
        const r = await readEntry(zip, path, core);
        if (r.result === 'encrypted') throw encrypted(name + ' is encrypted');
        if (r.result === 'missing') throw damaged(name + ' is missing');
        if (r.result === 'damaged') throw damaged(name + ' cannot be unpacked');
        const page = core.pageText(r.data, 1);
        if (page.error) throw damaged(name + ': ' + page.error);
        book.paragraphs.push(...readPage(page.text, true).paragraphs);
        documents++;
      }
      if (!documents) throw damaged('the spine holds no text documents');
      return book;
    } catch (e) {
      if (e instanceof Refusal) return e;
      throw e;
    }
  }

  // --- A page's reading text ---------------------------------------------
  // The native reader's rules (html_text.cpp), on the browser's tree of the
  // page. Elements are told by their names as written, as the HTML parser
  // there tells them: the names it knows, the others (custom elements,
  // prefixed names) running on inline like its unknown tags.
  const KNOWN = new Set(('html head title base link meta style script noscript template body ' +
    'article section nav aside h1 h2 h3 h4 h5 h6 hgroup header footer address p hr pre ' +
    'blockquote ol ul li dl dt dd figure figcaption main div a em strong small s cite q dfn ' +
    'abbr data time code var samp kbd sub sup i b u mark ruby rt rp bdi bdo span br wbr ins ' +
    'del image img iframe embed object param video audio source track canvas map area math ' +
    'mi mo mn ms mtext mglyph malignmark annotation-xml svg foreignobject desc table caption ' +
    'colgroup col tbody thead tfoot tr td th form fieldset legend label input button select ' +
    'datalist optgroup option textarea keygen output progress meter details summary menu ' +
    'menuitem applet acronym bgsound dir frame frameset noframes isindex listing xmp nextid ' +
    'noembed plaintext rb strike basefont big blink center font marquee multicol nobr spacer ' +
    'tt rtc').split(' '));
  const SKIPPED = new Set(('head script style noscript template img svg math iframe object embed ' +
    'video audio canvas map rt rp button select textarea input').split(' '));
  const INLINE = new Set(('a abbr b bdi bdo big cite code data dfn em font i kbd label mark nobr ' +
    'q ruby s samp small span strike strong sub sup time tt u var wbr del ins').split(' '));
  const HEADINGS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6']);
  const isSpace = (c) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';

  function tagOf(el) {
    const name = asciiLower(el.nodeName);
    return KNOWN.has(name) ? name : '';  // '': unknown
  }
  const isInline = (tag) => tag === '' || INLINE.has(tag);

  // The attribute `name` whatever the case of its name, as the HTML parser has it.
  function attributeOf(el, name) {
    for (const a of el.attributes) if (asciiLower(a.name) === name) return a.value;
    return null;
  }

  function collapse(s) {
    let out = '';
    for (const c of s) {
      if (isSpace(c)) {
        if (out && !out.endsWith(' ')) out += ' ';
      } else {
        out += c;
      }
    }
    return out.replace(/ +$/, '');
  }

  function atoi(s) {
    const m = /^[\t\n\v\f\r ]*([+-]?[0-9]+)/.exec(s);
    return m ? parseInt(m[1], 10) | 0 : 0;
  }

  function collectText(root) {
    const out = { title: '', author: '', paragraphs: [] };
    let text = '';
    let prefix = 0;
    let heading = false;
    let pre = 0;
    const lists = [];

    const endParagraph = () => {
      let end = text.length;
      while (end > prefix && text[end - 1] === ' ') end--;
      if (end > prefix) out.paragraphs.push({ text: text.slice(0, end), heading });
      text = '';
      prefix = 0;
      heading = false;
    };
    const addText = (s) => {
      for (const c of s) {
        if (pre > 0 && c === '\n') {
          endParagraph();
          continue;
        }
        if (isSpace(c) && pre === 0) {
          if (text.length > prefix && !text.endsWith(' ')) text += ' ';
          continue;
        }
        if (c === '\r') continue;
        text += c;
      }
    };
    // Takes a node in; true when its children are to be walked.
    const enter = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        addText(node.data);
        return false;
      }
      if (node.nodeType === Node.DOCUMENT_NODE) return true;
      if (node.nodeType !== Node.ELEMENT_NODE) return false;
      const tag = tagOf(node);
      if (tag === 'title') {
        if (!out.title) {
          let s = '';
          for (const c of node.childNodes) if (c.nodeType === Node.TEXT_NODE) s += c.data;
          out.title = collapse(s);
        }
        return false;
      }
      if (tag === 'meta') {
        const name = attributeOf(node, 'name');
        const content = attributeOf(node, 'content');
        if (name !== null && content !== null && asciiLower(name) === 'author' && !out.author) {
          out.author = collapse(content);
        }
        return false;
      }
      if (tag === 'head') return true;  // for its title and meta
      if (SKIPPED.has(tag)) return false;
      if (tag === 'br') {
        endParagraph();
        return false;
      }
      if (tag === 'td' || tag === 'th') {
        if (text) addText(' ');
        return true;
      }
      if (isInline(tag)) return true;
      endParagraph();
      if (tag === 'pre') pre++;
      if (HEADINGS.has(tag)) heading = true;
      if (tag === 'ul' || tag === 'ol') {
        const start = attributeOf(node, 'start');
        lists.push({ ordered: tag === 'ol', next: start !== null ? atoi(start) : 1 });
      }
      if (tag === 'li') {
        const list = lists[lists.length - 1];
        text = list && list.ordered ? String(list.next++) + '. ' : '- ';
        prefix = text.length;
      }
      return true;
    };
    const leave = (node) => {
      if (node.nodeType !== Node.ELEMENT_NODE) return;
      const tag = tagOf(node);
      if (isInline(tag) || tag === 'td' || tag === 'th') return;
      endParagraph();
      if (tag === 'pre' && pre > 0) pre--;
      if ((tag === 'ul' || tag === 'ol') && lists.length) lists.pop();
    };

    // Depth first, without recursion.
    const stack = [];
    if (enter(root)) stack.push({ node: root, child: root.firstChild });
    while (stack.length) {
      const f = stack[stack.length - 1];
      if (!f.child) {
        leave(f.node);
        stack.pop();
        continue;
      }
      const child = f.child;
      f.child = child.nextSibling;
      if (enter(child)) stack.push({ node: child, child: child.firstChild });
    }
    endParagraph();
    return out;
  }

  // The reading text of `html` (made ready by the core): XHTML read as XML
  // when it is well-formed, else as HTML.
  function readPage(html, xhtml) {
    if (xhtml) {
      const doc = new DOMParser().parseFromString(html, 'application/xhtml+xml');
      if (!parseError(doc)) return collectText(doc);
    }
    return collectText(new DOMParser().parseFromString(html, 'text/html'));
  }

  return { readEpub, readPage, Refusal };
})();
