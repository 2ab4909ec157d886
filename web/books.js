// KW's web page: the books picked on the device, or dropped on the page. A
// picked book goes through the import library's core (the program's
// kw_web_book_* functions): a plain text is converted at once; an HTML page
// or an EPUB is read by the core's rules, with the page's inflater and
// parser doing what they ask (kw-books.js), then composed and converted. A
// book refused says why at once, and KW goes on. Books that were made are
// placed into C:\BOOKS once the program has ended as on 'q' (placing may
// split a long book, which lays pages out with the reader's own code); then
// KW starts again on the first of them.
// Module and FS are the Emscripten module's.
import { kwBooks } from './kw-books.js';
import { DRIVE, RESUME, SAV, makeDirs, mtime, storageError } from './storage.js';

const BOOKS = 'C:\\BOOKS\\';    // the library's books folder, as the native kw's
const BOOKS_DIR = DRIVE + '/BOOKS';
const NOTICES = 'kw-notices';  // what the page said before it started KW again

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

// The books read and waiting to be placed. What it needs of the page:
// `notice(text, error)`, the drive's `storage` (storage.js), and of the run:
// `run.taking()` (the program runs, or has ended and the page waits),
// `run.running()`, `run.quitting()`, `run.requestQuit(why)` and
// `run.savTime()` (KW.SAV's time when the quit was asked for).
export class BookImport {
  constructor({ notice, storage, run }) {
    this.notice = notice;
    this.storage = storage;
    this.run = run;
    this.books = [];         // books read and converted, to be placed once the program ended
    this.importing = false;  // books are being read
  }

  async importFiles(files) {
    if (!this.run.taking() || this.run.quitting() || this.importing) return;
    this.importing = true;
    try {
      for (const file of files) {
        let r;
        try {
          r = await readBook(file);
        } catch (e) {
          r = { error: 'cannot be read here (' + (e && e.message || e) + ')' };
        }
        if (r.error) this.notice(file.name + ': ' + r.error + '.', true);
        else this.books.push({ id: r.id, name: file.name });
      }
    } finally {
      this.importing = false;
    }
    if (!this.books.length) return;
    if (this.run.running()) this.run.requestQuit('books');
    else this.placeBooks();
  }

  // The program has ended: the books made are placed and stored, each in one
  // write to storage (all its files or none), and KW starts again on the
  // first, saying what became of each.
  async placeBooks() {
    const books = this.books;
    this.notice('Storing ' + (books.length === 1 ? books[0].name : books.length + ' books') + '...');
    await new Promise((resolve) => setTimeout(resolve, 0));  // the notice shows first
    const said = [];
    let first = null;
    for (const book of books.splice(0)) {
      const before = booksFolder();
      const [kind, rest] = split(call(() => Module._kw_web_book_place(book.id)));
      if (kind === 'error') {
        restoreBooksFolder(before);
        said.push({ text: book.name + ': ' + rest + '.', error: true });
        continue;
      }
      const [name, parts] = rest.split(':');
      if (kind === 'new') {
        const err = await this.storage.sync(false);
        if (err) {
          // Storage holds what it held: the new files go again.
          restoreBooksFolder(before);
          await this.storage.sync(false);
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
      await this.storage.sync(false);
    }
    if (first || mtime(SAV) > this.run.savTime()) localStorage.setItem(RESUME, '1');
    location.reload();
  }
}

// What the page said of the books placed before KW started again, said once.
export function sayAgain(notice) {
  let said = [];
  try {
    said = JSON.parse(sessionStorage.getItem(NOTICES) || '[]');
    sessionStorage.removeItem(NOTICES);
  } catch (e) { /* nothing */ }
  if (said.length) notice(said.map((s) => s.text).join('\n'), said.some((s) => s.error));
}
