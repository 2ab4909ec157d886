// KW's web page: the DOS drive C: kept in the browser's storage (IndexedDB,
// through Emscripten's file system), the journal that carries the last
// changes over a tab being closed, and the default set-up laid into the drive.
// FS and IDBFS are the Emscripten module's.

export const DRIVE = '/drive';
export const SAV = DRIVE + '/KW/KW.SAV';
// localStorage: open the last text again at the next start.
export const RESUME = 'kw-resume';
const SETUP_STAMP = DRIVE + '/KW/.SETUP';
const JOURNAL = 'kw-journal';   // files changed while the tab closed
const JOURNAL_MAX = 2 << 20;    // bytes of files the journal carries at most

// Why the browser's storage failed, for a notice.
export function storageError(err) {
  const name = (err && (err.name || (err.target && err.target.error && err.target.error.name))) || '';
  if (name === 'QuotaExceededError') return 'the browser\'s storage for this page is full';
  if (name === 'SecurityError' || name === 'InvalidStateError') return 'the browser refuses this page storage';
  return 'the browser\'s storage failed' + (name ? ' (' + name + ')' : '');
}

// A file's time, 0 when there is none.
export function mtime(path) {
  try { return FS.stat(path).mtime.getTime(); } catch (e) { return 0; }
}

// The folders of `path` made where missing.
export function makeDirs(path) {
  const parts = path.split('/').slice(1, -1);
  let dir = '';
  for (const p of parts) {
    dir += '/' + p;
    try { FS.mkdir(dir); } catch (e) { /* there */ }
  }
}

// path -> time of every file of the drive.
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

// Emscripten's IndexedDB file system, mended where it loses failures: a
// database that cannot be opened was taken as opened, and a write that the
// browser refuses as a whole (storage full) was never answered, or answered
// as a success. Writes to storage are one transaction: it stores all the
// changes or none, so a refused write loses nothing stored.
function mendIndexedDb() {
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
}

// The drive in storage. `notice(text, error)` tells the reader on the page.
export class DriveStorage {
  constructor(notice) {
    this.notice = notice;
    this.synced = new Map();  // path -> time of every file the storage holds
    this.journals = 0;        // journals written
    this.chain = Promise.resolve();
  }

  // Every write of the drive to storage, the DOS drives' own (a file synced)
  // among them, goes through here one after another; the files' times of a
  // write that succeeded are what storage holds.
  serializeWrites() {
    const original = IDBFS.syncfs;
    IDBFS.syncfs = (mount, populate, callback) => {
      this.chain = this.chain.then(() => new Promise((done) => {
        const times = populate ? null : fileTimes();
        const journals = this.journals;
        original.call(IDBFS, mount, populate, (err) => {
          if (!err) {
            this.synced = populate ? fileTimes() : times;
            // A journal written after this write began holds more.
            if (!populate && journals === this.journals) localStorage.removeItem(JOURNAL);
          }
          callback(err);
          done();
        });
      }));
    };
  }

  // Reads the drive from storage (`populate`) or writes it there; the error,
  // or null.
  sync(populate) {
    return new Promise((resolve) => FS.syncfs(populate, (err) => resolve(err || null)));
  }

  // While the tab closes there is no time to wait for IndexedDB: the files
  // changed since the last write go into a journal in localStorage, which is
  // written at once and laid over the drive at the next start.
  writeJournal() {
    const files = {};
    const removed = [];
    let bytes = 0;
    const now = fileTimes();
    for (const [path, time] of now) {
      if (this.synced.get(path) === time) continue;
      const data = FS.readFile(path);
      bytes += data.length;
      if (bytes > JOURNAL_MAX) return;
      let bin = '';
      for (let i = 0; i < data.length; i += 0x8000) {
        bin += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      }
      files[path] = btoa(bin);
    }
    for (const path of this.synced.keys()) if (!now.has(path)) removed.push(path);
    if (!Object.keys(files).length && !removed.length) return;
    this.journals++;
    try {
      localStorage.setItem(JOURNAL, JSON.stringify({ files, removed }));
    } catch (e) { /* no room: the write to IndexedDB may still get through */ }
  }

  // Lays the journal of the last tab over the drive; true when there was one.
  applyJournal() {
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

  // The default set-up (configuration, fonts, the welcome texts), laid into
  // the drive at the first start; the program's own files are laid again when
  // the site brings a new set-up. KW.SAV, the page indexes and the books stay.
  async installSetup() {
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

  // The drive mounted, read from storage, the journal and the set-up laid
  // over it, and written back.
  async mount() {
    FS.mkdir(DRIVE);
    FS.mount(IDBFS, {}, DRIVE);
    mendIndexedDb();
    this.serializeWrites();
    const err = await this.sync(true);
    if (err) {
      this.notice('KW cannot keep books here: ' + storageError(err) +
                  '. What you read is kept until this tab closes.', true);
    }
    const journal = this.applyJournal();
    await this.installSetup();
    makeDirs(DRIVE + '/TEXTS/x');
    if (!err) {
      const e2 = await this.sync(false);
      if (e2) this.notice('Not saved: ' + storageError(e2) + '.', true);
      else if (journal) localStorage.removeItem(JOURNAL);
    }
  }
}
