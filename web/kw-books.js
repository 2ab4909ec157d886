// KW's web page: the low-level work that the import's reading rules ask of
// the browser. The rules themselves (EPUB spine and table of contents, which
// elements make paragraphs, lists, headings, what is left out) are those of
// the native import, in the import library's core compiled into the page
// (src/books); its steps (BookImports::Step) ask for zip entries to be
// unpacked (DecompressionStream('deflate-raw')) and for markup to be parsed
// (DOMParser), and take back the bytes and the parsed markup as events in
// their compact form (src/books/markup.h).
'use strict';

const kwBooks = (() => {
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

  // --- Markup as events ----------------------------------------------------
  // Records of a kind byte and fields each ended by a NUL: 1 NAME (an
  // element starts), 2 NAME VALUE (its attributes, after it), 3 NAME (it
  // ends), 4 TEXT. Element names whole ("o:p" is no HTML p), HTML's in
  // lower case; attribute names without their namespace prefixes.
  const field = (s) => s.replace(/\0/g, '\uFFFD') + '\0';
  const local = (name) => name.slice(name.lastIndexOf(':') + 1);

  function events(doc, lower) {
    const nameOf = (node) => (lower ? node.nodeName.toLowerCase() : node.nodeName);
    const out = [];
    // Depth first, without recursion.
    const stack = [{ node: doc, child: doc.firstChild }];
    while (stack.length) {
      const f = stack[stack.length - 1];
      if (!f.child) {
        if (f.node !== doc) out.push('\x03', field(nameOf(f.node)));
        stack.pop();
        continue;
      }
      const node = f.child;
      f.child = node.nextSibling;
      if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE) {
        if (node.data) out.push('\x04', field(node.data));
      } else if (node.nodeType === Node.ELEMENT_NODE) {
        out.push('\x01', field(nameOf(node)));
        for (const a of node.attributes) out.push('\x02', field(local(a.name)), field(a.value));
        stack.push({ node, child: node.firstChild });
      }
    }
    return out.join('');
  }

  function htmlEvents(text) {
    const doc = new DOMParser().parseFromString(text, 'text/html');
    return events(doc, true);
  }

  function parseError(doc) {
    const err = doc.getElementsByTagNameNS('*', 'parsererror')[0];
    if (!err) return null;
    const detail = err.querySelector('div') || err;
    return (detail.textContent || 'not well-formed').trim().split('\n')[0];
  }

  // `xml` with its namespace prefixes that nothing declares declared on its
  // root element: the native parser reads names without namespaces, the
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

  // { events } or { error }: the parser's reason.
  function xmlEvents(text) {
    let doc = new DOMParser().parseFromString(text, 'application/xml');
    const error = parseError(doc);
    if (error) {
      const bound = bindPrefixes(text);
      if (bound) doc = new DOMParser().parseFromString(bound, 'application/xml');
      if (!bound || parseError(doc)) return { error };
    }
    return { events: events(doc, false) };
  }

  // Reads book `id` (Start answered "read"), whose file is `bytes`, doing
  // what the core's steps ask (`core`: step, need, give, as kw.js calls
  // them) until they end: the last step's [kind, rest] ("ready" or "error").
  async function read(id, bytes, core) {
    for (;;) {
      const [kind, rest] = core.step(id);
      if (kind !== 'need') return [kind, rest];
      const count = Number(rest);
      for (let i = 0; i < count; i++) {
        const need = core.need(id, i);
        const colon = need.indexOf(':');
        const what = need.slice(0, colon);
        const body = need.slice(colon + 1);
        if (what === 'inflate') {
          const [offset, packed, size] = body.split(':').map(Number);
          const data = await inflate(bytes.subarray(offset, offset + packed), size);
          core.give(id, i, data ? 1 : 0, data || '');
        } else if (what === 'xml') {
          const r = xmlEvents(body);
          core.give(id, i, r.error === undefined ? 1 : 0, r.error === undefined ? r.events : r.error);
        } else if (what === 'html') {
          core.give(id, i, 1, htmlEvents(body));
        } else {
          throw new Error(need);
        }
      }
    }
  }

  return { read };
})();

export { kwBooks };
