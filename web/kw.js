// KW's web page: the page side of the web host (src/frontends/web). It draws
// the display, queues the keys of the keyboard, the touch screen and the
// buttons for the program's key waits, keeps the DOS drive C: in the browser's
// storage (IndexedDB), stores the books picked on the device, and plays the
// key script of the URL fragment (#keys=...).
'use strict';

const kwPage = (() => {
  const DRIVE = '/drive';
  const SAV = DRIVE + '/KW/KW.SAV';
  const SETUP_STAMP = DRIVE + '/KW/.SETUP';
  const BOOKS = 'C:\\BOOKS\\';    // the library's books folder, as the native kw's
  const BOOKS_DIR = DRIVE + '/BOOKS';
  const NOTICES = 'kw-notices';  // what the page said before it started KW again
  const KEY_QUIT = -1;
  const KEY_BUFFER = 16;        // keys waiting at most, like the palmtop's buffer
  const YIELD_MS = 50;          // a busy program lets the page draw this often
  const JOURNAL = 'kw-journal'; // files changed while the tab closed
  const RESUME = 'kw-resume';   // open the last text again at the next start
  const JOURNAL_MAX = 2 << 20;  // bytes of files the journal carries at most
  const INK = [0x1e, 0x26, 0x18];

  const $ = (id) => document.getElementById(id);
  const canvas = $('page');
  const ctx = canvas.getContext('2d');

  const state = {
    keys: [],
    waiter: null,        // resolves the program's key wait
    quit: null,          // why the page asked the program to end: 'hidden' (the tab
                         // hidden), 'leaving' (the tab closed or reloaded), 'books'
                         // (books to place into the library)
    books: [],           // books read and converted, to be placed once the program ended
    importing: false,    // books are being read
    savTime: 0,          // KW.SAV's time when the quit was asked for
    running: false,
    graphics: false,
    lastYield: 0,
    synced: new Map(),   // path -> time of every file the storage holds
    journals: 0,         // journals written
    script: '',
    dumps: {},           // {vram:NAME} pictures of the fragment script
    pictures: {},        // {png:NAME} pictures, as data URLs
    waits: 0,            // key waits of the program that reached the page
    keyText: 0,          // a buffer in the program's memory for key names
  };

  // --- Messages ------------------------------------------------------------
  let noticeTimer = 0;
  function notice(text, error) {
    const n = $('notice');
    n.textContent = text;
    n.className = error ? 'error' : '';
    n.hidden = false;
    clearTimeout(noticeTimer);
    if (!error) noticeTimer = setTimeout(() => { n.hidden = true; }, 4000);
  }
  function say(line) {
    const c = $('console');
    c.textContent += line + '\n';
  }
  function storageError(err) {
    const name = (err && (err.name || (err.target && err.target.error && err.target.error.name))) || '';
    if (name === 'QuotaExceededError') return 'the browser\'s storage for this page is full';
    if (name === 'SecurityError' || name === 'InvalidStateError') return 'the browser refuses this page storage';
    return 'the browser\'s storage failed' + (name ? ' (' + name + ')' : '');
  }

  // --- Display -------------------------------------------------------------
  // The page at the largest whole scale that fits, placed and sized in whole
  // device pixels, so that no edge is blended and every page pixel is scale x
  // scale device pixels. At ratios such as 2.625 a device pixel is a fraction
  // of a CSS pixel that layout cannot hold (it rounds to 1/64): the canvas
  // keeps its 128 x 240 CSS pixels and a transform, which is not rounded,
  // moves and scales it.
  function layout() {
    const screen = $('screen');
    const dpr = window.devicePixelRatio || 1;
    const box = screen.getBoundingClientRect();
    // The screen's box in device pixels, its edges rounded inwards.
    const x0 = Math.ceil(box.left * dpr - 0.01);
    const y0 = Math.ceil(box.top * dpr - 0.01);
    const x1 = Math.floor(box.right * dpr + 0.01);
    const y1 = Math.floor(box.bottom * dpr + 0.01);
    const scale = Math.max(1, Math.floor(Math.min((x1 - x0) / 128, (y1 - y0) / 240)));
    const x = x0 + Math.max(0, Math.floor((x1 - x0 - 128 * scale) / 2));
    const y = y0 + Math.max(0, Math.floor((y1 - y0 - 240 * scale) / 2));
    canvas.style.transform =
      `translate(${x / dpr - box.left}px, ${y / dpr - box.top}px) scale(${scale / dpr})`;
  }

  // A new ratio without a resize (the window moved to another screen).
  function watchRatio() {
    const ratio = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratio.addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  }

  function present(rgba, width, height) {
    ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
  }

  function videoMode(graphics) {
    state.graphics = graphics;
    if (graphics) document.body.dataset.kwGraphics = '';
    else delete document.body.dataset.kwGraphics;
    $('console').hidden = graphics;
  }

  // The script's pictures: {vram:NAME} keeps the 3840 bytes, {png:NAME} the
  // page as the reader holds it, ink black on white, as a PNG data URL.
  function picture(png, name, vram) {
    if (!png) {
      state.dumps[name] = vram;
      return;
    }
    const c = document.createElement('canvas');
    c.width = 128;
    c.height = 240;
    const g = c.getContext('2d');
    const img = g.createImageData(128, 240);
    for (let py = 0; py < 240; py++) {
      for (let px = 0; px < 128; px++) {
        const ink = (vram[(127 - px) * 30 + (py >> 3)] >> (7 - (py & 7))) & 1;
        const i = (py * 128 + px) * 4;
        img.data[i] = img.data[i + 1] = img.data[i + 2] = ink ? 0 : 255;
        img.data[i + 3] = 255;
      }
    }
    g.putImageData(img, 0, 0);
    state.pictures[name] = c.toDataURL('image/png');
  }

  // --- Keys ----------------------------------------------------------------
  function push(code) {
    if (!state.running || !code) return;
    if (state.waiter) {
      const wake = state.waiter;
      state.waiter = null;
      wake(code);
    } else if (state.keys.length < KEY_BUFFER) {
      state.keys.push(code);
    }
  }

  function waitKey() {
    state.lastYield = performance.now();
    if (state.quit) return Promise.resolve(KEY_QUIT);
    if (state.keys.length) return Promise.resolve(state.keys.shift());
    state.waits++;
    document.body.dataset.kw = 'waiting';
    return new Promise((resolve) => {
      state.waiter = (code) => {
        document.body.dataset.kw = 'busy';
        resolve(code);
      };
    });
  }

  function peekKey() {
    if (state.quit) return KEY_QUIT;
    return state.keys.length ? state.keys[0] : 0;
  }

  function shouldYield() {
    return performance.now() - state.lastYield > YIELD_MS;
  }

  function yieldToPage() {
    return new Promise((resolve) => setTimeout(() => {
      state.lastYield = performance.now();
      resolve();
    }, 0));
  }

  function keyCode(key, mods) {
    if (!state.keyText) state.keyText = Module._malloc(64);
    Module.stringToUTF8(key, state.keyText, 64);
    return Module._kw_web_key(state.keyText, mods);
  }

  function onKeyDown(e) {
    if (e.isComposing || !state.running) return;
    if (e.target instanceof HTMLInputElement && e.target.id !== 'typed') return;
    const mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0);
    const code = keyCode(e.key, mods);
    if (!code) return;
    // The browser keeps its own shortcuts (Ctrl or Cmd with a key).
    if (!(e.ctrlKey || e.metaKey) || e.altKey) e.preventDefault();
    push(code);
  }

  // Characters typed on a phone's on-screen keyboard arrive as input.
  function onTyped(e) {
    const t = e.target;
    for (const ch of t.value) {
      const code = ch.codePointAt(0);
      if (code >= 32 && code <= 126) push(code);
    }
    t.value = '';
  }

  // Touch and mouse on the page, as the window's clicks: a tap or click on its
  // right half is the next page (space), on its left half the previous one
  // (Left); a swipe to the left or right pages the same way, a swipe down
  // opens the menu.
  let down = null;
  function onPointerDown(e) {
    down = { x: e.clientX, y: e.clientY };
    e.preventDefault();
  }
  function onPointerUp(e) {
    if (!down) return;
    const dx = e.clientX - down.x;
    const dy = e.clientY - down.y;
    down = null;
    const swipe = 40;
    if (Math.abs(dy) > swipe && Math.abs(dy) > Math.abs(dx)) {
      if (dy > 0) push(0xC800);
      return;
    }
    if (Math.abs(dx) > swipe) {
      push(dx < 0 ? 32 : 0x4B00);
      return;
    }
    const r = canvas.getBoundingClientRect();
    const px = Math.floor((e.clientX - r.left) * 128 / r.width);
    const py = Math.floor((e.clientY - r.top) * 240 / r.height);
    push(Module._kw_web_click_key(px, py));
  }

  // The mouse wheel as in the window: scrolled down the next page.
  let wheelRest = 0;
  function onWheel(e) {
    e.preventDefault();
    wheelRest += e.deltaMode === 0 ? e.deltaY / 100 : e.deltaY;
    const notches = Math.trunc(wheelRest);
    if (!notches) return;
    wheelRest -= notches;
    push(Module._kw_web_wheel_key(-notches));
  }

  // --- Storage ---------------------------------------------------------------
  function fileTimes() {
    const times = new Map();
    const walk = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        const st = FS.stat(path);
        if (FS.isDir(st.mode)) walk(path);
        else if (FS.isFile(st.mode)) times.set(path, st.mtime.getTime());
      }
    };
    walk(DRIVE);
    return times;
  }

  function mtime(path) {
    try { return FS.stat(path).mtime.getTime(); } catch (e) { return 0; }
  }

  // Every write of the drive to storage, the DOS drives' own (a file synced)
  // among them, goes through here one after another; the files' times of a
  // write that succeeded are what storage holds.
  let chain = Promise.resolve();
  function wrapStorage() {
    // Emscripten's IndexedDB file system, mended where it loses failures: a
    // database that cannot be opened was taken as opened, and a write that
    // the browser refuses as a whole (storage full) was never answered, or
    // answered as a success. Writes to storage are one transaction: it stores
    // all the changes or none, so a refused write loses nothing stored.
    const getDB = IDBFS.getDB;
    IDBFS.getDB = (name, callback) => getDB(name, (err, db) =>
      callback(err || (db ? null : new DOMException('IndexedDB refused', 'SecurityError')), db));
    const reconcile = IDBFS.reconcile;
    IDBFS.reconcile = (src, dst, callback) => {
      if (dst.type !== 'remote') return reconcile(src, dst, callback);
      const create = Object.keys(src.entries).filter((key) => !dst.entries[key] ||
        src.entries[key].timestamp.getTime() !== dst.entries[key].timestamp.getTime());
      const remove = Object.keys(dst.entries).filter((key) => !src.entries[key]);
      if (!create.length && !remove.length) return callback(null);
      let tx;
      try {
        tx = dst.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      } catch (e) {
        return callback(e);
      }
      const store = tx.objectStore(IDBFS.DB_STORE_NAME);
      let failed = null;
      const fail = (err) => {
        if (failed) return;
        failed = err || new DOMException('storage failed', 'UnknownError');
        try { tx.abort(); } catch (e) { /* ended already */ }
      };
      tx.oncomplete = () => callback(failed);
      tx.onabort = () => callback(failed || tx.error || new DOMException('aborted', 'AbortError'));
      tx.onerror = (e) => { if (!failed) failed = e.target.error; };
      for (const path of create.sort()) {
        IDBFS.loadLocalEntry(path, (err, entry) => {
          if (err) return fail(err);
          try { store.put(entry, path); } catch (e) { fail(e); }
        });
      }
      for (const path of remove.sort().reverse()) {
        try { store.delete(path); } catch (e) { fail(e); }
      }
    };
    const original = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, callback) => {
      chain = chain.then(() => new Promise((done) => {
        const times = populate ? null : fileTimes();
        const journals = state.journals;
        original.call(IDBFS, mount, populate, (err) => {
          if (!err) {
            state.synced = populate ? fileTimes() : times;
            // A journal written after this write began holds more.
            if (!populate && journals === state.journals) localStorage.removeItem(JOURNAL);
          }
          callback(err);
          done();
        });
      }));
    };
  }

  function sync(populate) {
    return new Promise((resolve) => FS.syncfs(populate, (err) => resolve(err || null)));
  }

  // While the tab closes there is no time to wait for IndexedDB: the files
  // changed since the last write go into a journal in localStorage, which is
  // written at once and laid over the drive at the next start.
  function writeJournal() {
    const files = {};
    const removed = [];
    let bytes = 0;
    const now = fileTimes();
    for (const [path, time] of now) {
      if (state.synced.get(path) === time) continue;
      const data = FS.readFile(path);
      bytes += data.length;
      if (bytes > JOURNAL_MAX) return;
      let bin = '';
      for (let i = 0; i < data.length; i += 0x8000) {
        bin += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      }
      files[path] = btoa(bin);
    }
    for (const path of state.synced.keys()) if (!now.has(path)) removed.push(path);
    if (!Object.keys(files).length && !removed.length) return;
    state.journals++;
    try {
      localStorage.setItem(JOURNAL, JSON.stringify({ files, removed }));
    } catch (e) { /* no room: the write to IndexedDB may still get through */ }
  }

  function applyJournal() {
    const text = localStorage.getItem(JOURNAL);
    if (!text) return false;
    try {
      const j = JSON.parse(text);
      for (const [path, b64] of Object.entries(j.files || {})) {
        if (!path.startsWith(DRIVE + '/')) continue;
        const bin = atob(b64);
        const data = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; i++) data[i] = bin.charCodeAt(i);
        makeDirs(path);
        FS.writeFile(path, data);
      }
      for (const path of j.removed || []) {
        if (path.startsWith(DRIVE + '/')) try { FS.unlink(path); } catch (e) { /* gone */ }
      }
    } catch (e) {
      console.warn('KW: journal not applied', e);
    }
    return true;
  }

  function makeDirs(path) {
    const parts = path.split('/').slice(1, -1);
    let dir = '';
    for (const p of parts) {
      dir += '/' + p;
      try { FS.mkdir(dir); } catch (e) { /* there */ }
    }
  }

  // Called by the host whenever the program waits with files written, and
  // when it ends: 0 when storage holds the drive, else 1 (told on the page).
  async function persist() {
    if (state.quit === 'hidden' || state.quit === 'leaving') {
      writeJournal();
      if (mtime(SAV) > state.savTime) localStorage.setItem(RESUME, '1');
    }
    const err = await sync(false);
    if (err) {
      notice('Not saved: ' + storageError(err) + '. KW keeps trying.', true);
      return 1;
    }
    if ($('notice').classList.contains('error')) $('notice').hidden = true;
    return 0;
  }

  // The default set-up (configuration, fonts, the welcome texts), laid into
  // the drive at the first start; the program's own files are laid again when
  // the site brings a new set-up. KW.SAV, the page indexes and the books stay.
  async function installSetup() {
    const index = await (await fetch('setup/index.json', { cache: 'no-cache' })).json();
    let stamp = '';
    try { stamp = FS.readFile(SETUP_STAMP, { encoding: 'utf8' }); } catch (e) { /* first */ }
    if (stamp === index.version) return;
    for (const file of index.files) {
      const path = DRIVE + '/' + file;
      const program = file.startsWith('KW/');
      if (!program && (stamp !== '' || mtime(path))) continue;
      const response = await fetch('setup/' + file);
      if (!response.ok) throw new Error('setup/' + file + ': ' + response.status);
      makeDirs(path);
      FS.writeFile(path, new Uint8Array(await response.arrayBuffer()));
    }
    FS.writeFile(SETUP_STAMP, index.version);
  }

  async function mountDrive() {
    FS.mkdir(DRIVE);
    FS.mount(IDBFS, {}, DRIVE);
    wrapStorage();
    const err = await sync(true);
    if (err) {
      notice('KW cannot keep books here: ' + storageError(err) +
             '. What you read is kept until this tab closes.', true);
    }
    const journal = applyJournal();
    await installSetup();
    makeDirs(DRIVE + '/TEXTS/x');
    if (!err) {
      const e2 = await sync(false);
      if (e2) notice('Not saved: ' + storageError(e2) + '.', true);
      else if (journal) localStorage.removeItem(JOURNAL);
    }
  }

  // --- Books ---------------------------------------------------------------
  // A picked book goes through the import library's core (the program's
  // kw_web_book_* functions): a plain text is converted at once; an HTML page
  // or an EPUB is read by the core's rules, with the page's inflater and
  // parser doing what they ask (kw-books.js), then composed and converted. A
  // book refused says why at once, and KW goes on. Books that were made are
  // placed into C:\BOOKS once the program has ended as on 'q' (placing may
  // split a long book, which lays pages out with the reader's own code); then
  // KW starts again on the first of them.
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // Calls `fn` with each of `blobs` (Uint8Arrays or strings, as UTF-8) in
  // the program's memory as (pointer, size) pairs; the answer as a string.
  function call(fn, ...args) {
    const ptrs = [];
    const flat = [];
    for (const a of args) {
      if (typeof a === 'number') {
        flat.push(a);
        continue;
      }
      const bytes = typeof a === 'string' ? encoder.encode(a) : a;
      const p = Module._malloc(Math.max(1, bytes.length));
      Module.HEAPU8.set(bytes, p);
      ptrs.push(p);
      flat.push(p, bytes.length);
    }
    try {
      const at = fn(...flat);
      if (!at) return '';
      return decoder.decode(Module.HEAPU8.subarray(at, at + Module._kw_web_answer_size()));
    } finally {
      for (const p of ptrs) Module._free(p);
    }
  }
  function split(answer) {
    const colon = answer.indexOf(':');
    return [answer.slice(0, colon), answer.slice(colon + 1)];
  }

  // The import library's steps that kw-books.js takes for a book it reads.
  const core = {
    step: (id) => split(call(() => Module._kw_web_book_step(id))),
    need: (id, index) => call(() => Module._kw_web_book_need(id, index)),
    give: (id, index, ok, data) => call((...a) => Module._kw_web_book_give(id, index, ok, ...a), data),
  };

  // Reads and converts one book: its id in the core, or a refusal's reason.
  async function readBook(file) {
    const most = Module._kw_web_max_book_bytes();
    if (file.size > most) return { error: 'larger than ' + most + ' bytes' };
    const data = new Uint8Array(await file.arrayBuffer());
    let [kind, rest] = split(call((...a) => Module._kw_web_book_start(...a), file.name, data));
    if (kind === 'error') return { error: rest };
    const id = Number(rest);
    if (kind === 'read') {
      try {
        [kind, rest] = await kwBooks.read(id, data, core);
      } catch (e) {
        Module._kw_web_book_drop(id);
        throw e;
      }
    }
    return kind === 'ready' ? { id } : { error: rest };
  }

  async function importFiles(files) {
    if ((!state.running && !state.ended) || state.quit || state.importing) return;
    state.importing = true;
    try {
      for (const file of files) {
        let r;
        try {
          r = await readBook(file);
        } catch (e) {
          r = { error: 'cannot be read here (' + (e && e.message || e) + ')' };
        }
        if (r.error) notice(file.name + ': ' + r.error + '.', true);
        else state.books.push({ id: r.id, name: file.name });
      }
    } finally {
      state.importing = false;
    }
    if (!state.books.length) return;
    if (state.running) requestQuit('books');
    else placeBooks();
  }

  // The books folder as it is: its names and its list of imports.
  function booksFolder() {
    let names = [];
    try { names = FS.readdir(BOOKS_DIR).filter((n) => n !== '.' && n !== '..'); } catch (e) { /* none */ }
    let list = null;
    try { list = FS.readFile(BOOKS_DIR + '/.kwbooks'); } catch (e) { /* none yet */ }
    return { names: new Set(names), list };
  }
  function restoreBooksFolder(before) {
    for (const n of booksFolder().names) {
      if (!before.names.has(n)) try { FS.unlink(BOOKS_DIR + '/' + n); } catch (e) { /* gone */ }
    }
    if (before.list) FS.writeFile(BOOKS_DIR + '/.kwbooks', before.list);
  }

  // The program has ended: the books made are placed and stored, each in one
  // write to storage (all its files or none), and KW starts again on the
  // first, saying what became of each.
  async function placeBooks() {
    notice('Storing ' + (state.books.length === 1 ? state.books[0].name : state.books.length + ' books') + '...');
    await new Promise((resolve) => setTimeout(resolve, 0));  // the notice shows first
    const said = [];
    let first = null;
    for (const book of state.books.splice(0)) {
      const before = booksFolder();
      const [kind, rest] = split(call(() => Module._kw_web_book_place(book.id)));
      if (kind === 'error') {
        restoreBooksFolder(before);
        said.push({ text: book.name + ': ' + rest + '.', error: true });
        continue;
      }
      const [name, parts] = rest.split(':');
      if (kind === 'new') {
        const err = await sync(false);
        if (err) {
          // Storage holds what it held: the new files go again.
          restoreBooksFolder(before);
          await sync(false);
          said.push({ text: book.name + ' is not stored: ' + storageError(err) + '.', error: true });
          continue;
        }
      }
      if (!first) first = BOOKS + name;
      const as = BOOKS + name + (Number(parts) > 1 ? ' (' + parts + ' parts)' : '');
      said.push({ text: (kind === 'new' ? 'Stored ' : 'Already stored: ') + book.name + ' as ' + as });
    }
    try { sessionStorage.setItem(NOTICES, JSON.stringify(said)); } catch (e) { /* not said */ }
    // KW opens the first book; with none, the text that was open (the quit
    // wrote KW.SAV), at its page.
    if (first) {
      makeDirs(SAV);
      FS.writeFile(SAV, first + '\r\n');
      await sync(false);
    }
    if (first || mtime(SAV) > state.savTime) localStorage.setItem(RESUME, '1');
    location.reload();
  }

  // What the page said before KW started again.
  function sayAgain() {
    let said = [];
    try {
      said = JSON.parse(sessionStorage.getItem(NOTICES) || '[]');
      sessionStorage.removeItem(NOTICES);
    } catch (e) { /* nothing */ }
    if (said.length) notice(said.map((s) => s.text).join('\n'), said.some((s) => s.error));
  }

  // --- The program's run ------------------------------------------------
  function requestQuit(why) {
    if (!state.running || state.quit) return;
    state.quit = why;
    state.savTime = mtime(SAV);
    if (state.waiter) {
      const wake = state.waiter;
      state.waiter = null;
      wake(KEY_QUIT);
    }
  }

  function ended(status) {
    state.running = false;
    state.ended = true;
    document.body.dataset.kw = 'ended';
    document.body.dataset.kwStatus = String(status);
    if (state.quit === 'books') {
      // Once the program has come to rest (this is called from inside it).
      setTimeout(placeBooks, 0);
    } else if (state.quit === 'hidden') {
      if (document.visibilityState === 'visible') location.reload();
    } else if (state.quit !== 'leaving') {
      videoMode(false);
      $('ended').hidden = false;
    }
  }

  function onVisibility() {
    if (document.visibilityState === 'hidden') {
      requestQuit('hidden');
    } else if (state.quit === 'hidden' && state.ended) {
      location.reload();
    }
  }

  // The program ended as the tab was hidden or closed (or to open a book)
  // with a text open: the file selector starts at that text, and Enter opens
  // it again at its page. Taken only when the program starts, so that a tab
  // closed while loading keeps it.
  function resume() {
    const again = localStorage.getItem(RESUME) === '1';
    localStorage.removeItem(RESUME);
    if (again && !state.script) state.keys.push(13);
  }

  function start() {
    const hash = location.hash;
    if (hash.startsWith('#keys=')) {
      try {
        state.script = decodeURIComponent(hash.slice(6));
      } catch (e) {
        say('kw: the key script in the address is not well encoded');
      }
    }

    layout();
    watchRatio();
    sayAgain();
    window.addEventListener('resize', layout);
    // A notice takes room below the page: the page is laid out again to fit.
    if (window.ResizeObserver) new ResizeObserver(layout).observe($('screen'));
    $('notice').addEventListener('click', () => { $('notice').hidden = true; });
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('visibilitychange', onVisibility);
    // The earliest word of a tab or browser being closed; a browser may end
    // a page without the later ones.
    window.addEventListener('beforeunload', () => requestQuit('leaving'));
    window.addEventListener('pagehide', () => requestQuit('leaving'));
    canvas.addEventListener('pointerdown', onPointerDown);
    canvas.addEventListener('pointerup', onPointerUp);
    canvas.addEventListener('wheel', onWheel, { passive: false });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    for (const b of document.querySelectorAll('button[data-key]')) {
      b.addEventListener('click', () => push(Number(b.dataset.key)));
    }
    $('typing').addEventListener('click', () => $('typed').focus());
    $('typed').addEventListener('input', onTyped);
    $('open').addEventListener('change', (e) => {
      importFiles(Array.from(e.target.files));
      e.target.value = '';
    });
    $('restart').addEventListener('click', () => location.reload());
    document.addEventListener('dragover', (e) => {
      e.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (e) => {
      e.preventDefault();
      document.body.classList.remove('dragging');
      if (e.dataTransfer && e.dataTransfer.files.length) importFiles(Array.from(e.dataTransfer.files));
    });
    if ('serviceWorker' in navigator && location.protocol !== 'file:') {
      navigator.serviceWorker.register('sw.js').catch(() => { /* online only */ });
    }
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  }

  return {
    start, present, videoMode, picture, waitKey, peekKey, shouldYield, yieldToPage,
    persist, ended, mountDrive, resume, say, push, importFiles, state, sayAgain,
  };
})();

// The Emscripten module: the drive is mounted and laid out before main runs.
var Module = {
  arguments: [],
  print: (text) => kwPage.say(text),
  printErr: (text) => { kwPage.say(text); console.error(text); },
  preRun: [() => {
    Module.addRunDependency('drive');
    kwPage.mountDrive().then(() => {
      if (kwPage.state.script) Module.arguments.push(kwPage.state.script);
      kwPage.resume();
      kwPage.state.running = true;
      document.body.dataset.kw = 'busy';
      Module.removeRunDependency('drive');
    }, (err) => {
      kwPage.say('KW cannot start: ' + err);
      document.body.dataset.kw = 'failed';
    });
  }],
};
kwPage.start();
