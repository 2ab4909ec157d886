// Books picked in the page become the files `kw --import` makes: the tests'
// own EPUB (stored and deflated), HTML page, texts in several encodings and a
// text long enough to be split give the same names, the same bytes and the
// same list of imports in C:\BOOKS, and so do the real books of the machine;
// damaged, encrypted and hostile books are refused with the native import's
// reasons and leave the books folder as it was.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import {
  canvasInk, difference, driveFolder, hostFolder, KW, native, open, pick, pickRefused, press,
  siteDrive, siteSession, tempDir,
} from './support.mjs';

const books = tempDir('books');
const session = siteSession(() => {
  const made = spawnSync(process.env.KW_TEST_BOOKS, [books], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
});

const file = (name) => path.join(books, name);

// `kw --import FILES` on a drive laid out as the site's: the drive, what it
// said, its exit status.
function nativeImport(files) {
  const drive = siteDrive();
  const r = spawnSync(KW, ['--import', `--drive=C:${drive}`, '--exe=C:\\KW\\KW.EXE', ...files],
    { encoding: 'utf8' });
  return { drive, status: r.status, out: r.stdout, err: r.stderr };
}

test('EPUB, HTML and texts become the native import\'s files, byte for byte', async () => {
  const picked = ['book.epub', 'book-deflated.epub', 'page.html', 'rules.html', 'page.xhtml', 'rules.epub',
    'utf16.txt', 'cp1252.txt', 'dos.txt', 'long.txt'].map(file);
  const want = nativeImport(picked);
  assert.equal(want.status, 0, want.err);
  assert.match(want.out, /long\.txt: C:\\BOOKS\\LONG1\.TXT \(\d parts\), imported/, 'a book in parts');
  const wantBooks = hostFolder(path.join(want.drive, 'BOOKS'));

  const page = await open(await session.browser.createBrowserContext(), session.server.url);
  await pick(page, ...picked);
  const got = await driveFolder(page, 'BOOKS');
  const said = await page.$eval('#notice', (n) => n.textContent);
  assert.deepEqual(Object.keys(got), Object.keys(wantBooks), `the same names; the page said: ${said}`);
  for (const name of Object.keys(wantBooks)) {
    assert.equal(got[name], wantBooks[name], `${name} as the native import writes it`);
  }
  assert.match(said, /Stored book\.epub as C:\\BOOKS\\CAFESTOR\.TXT/);
  assert.match(said, /Stored long\.txt as C:\\BOOKS\\LONG1\.TXT \(\d parts\)/);

  // KW starts again with the first book open, as the native reader opens it
  // from the selector, and pages on as it does.
  fs.writeFileSync(path.join(want.drive, 'KW', 'KW.SAV'), 'C:\\BOOKS\\CAFESTOR.TXT\r\n');
  const screens = native(want.drive, '{Enter}{vram:open}{Space}{vram:next}');
  assert.equal(difference(await canvasInk(page), screens.open), '', 'the book opened');
  await press(page, 'Space');
  assert.equal(difference(await canvasInk(page), screens.next), '', 'its next page');

  // Picked again, nothing is copied.
  await pick(page, file('book.epub'));
  assert.match(await page.$eval('#notice', (n) => n.textContent),
    /Already stored: book\.epub as C:\\BOOKS\\CAFESTOR\.TXT/);
  const again = await driveFolder(page, 'BOOKS');
  for (const name of Object.keys(wantBooks)) assert.equal(again[name], wantBooks[name], name);
  await page.close();
});

// The books on this machine that the native corpus test reads: Debian's
// live-manual EPUBs and the HTML manuals under /usr/share/doc, sorted, and
// EPUBs that pandoc makes of some of them.
function corpus() {
  const found = [];
  const walk = (dir) => {
    let entries = [];
    try { entries = fs.readdirSync(dir, { withFileTypes: true }); } catch (e) { return; }
    for (const e of entries) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.isFile() && /\.(epub|html?)$/.test(e.name) && fs.statSync(p).size < (4 << 20)) found.push(p);
    }
  };
  walk('/usr/share/doc');
  found.sort();
  const epubs = found.filter((p) => p.endsWith('.epub'));
  const pages = found.filter((p) => !p.endsWith('.epub'));
  // EPUB 3 and EPUB 2 made by pandoc from every twentieth page, when it is there.
  const made = [];
  for (let i = 0; i < pages.length; i += 20) {
    for (const format of ['epub3', 'epub2']) {
      const out = path.join(books, `pandoc-${made.length}.epub`);
      const r = spawnSync('pandoc', ['-f', 'html', '-t', format, '--metadata', 'title=Book', '-o', out, pages[i]]);
      if (r.status === 0) made.push(out);
    }
  }
  return [...epubs, ...pages, ...made];
}

test('the corpus of real books becomes the native import\'s files, byte for byte', async (t) => {
  const picked = corpus();
  if (!picked.length) {
    t.skip('no EPUB or HTML manuals on this machine');
    return;
  }
  t.diagnostic(`${picked.length} books, ${picked.filter((p) => p.includes('pandoc-')).length} of them by pandoc`);
  const want = nativeImport(picked);
  assert.equal(want.status, 0, want.err);
  const wantBooks = hostFolder(path.join(want.drive, 'BOOKS'));
  const page = await open(await session.browser.createBrowserContext(), session.server.url);
  await pick(page, ...picked);
  const got = await driveFolder(page, 'BOOKS');
  const said = await page.$eval('#notice', (n) => n.textContent);
  assert.deepEqual(Object.keys(got), Object.keys(wantBooks), `the same names; the page said: ${said}`);
  for (const name of Object.keys(wantBooks)) {
    assert.equal(got[name], wantBooks[name], `${name} as the native import writes it`);
  }
  await page.close();
});

test('damaged, encrypted and hostile books are refused with the native reasons, nothing stored', async () => {
  const page = await open(await session.browser.createBrowserContext(), session.server.url);
  await pick(page, file('dos.txt'));
  const stored = await driveFolder(page, 'BOOKS');
  await page.evaluate(() => { window.kwSamePage = true; });
  const broken = fs.readdirSync(books).filter((n) => n.startsWith('broken-') || n.startsWith('hostile-')).sort();
  assert.ok(broken.length >= 8, 'the tests\' broken books');
  for (const name of broken) {
    const want = nativeImport([file(name)]);
    assert.equal(want.status, 2, `${name}: ${want.out}`);
    const reason = want.err.trim().replace(/^kw: [^:]*: /, '');
    const said = await pickRefused(page, file(name));
    if (name === 'broken-BrokenPackage.epub') {
      // The XML parsers word their findings in their own ways.
      assert.ok(said.startsWith(`${name}: damaged EPUB: OEBPS/content.opf: `), said);
      assert.ok(reason.startsWith('damaged EPUB: OEBPS/content.opf: '), reason);
    } else {
      assert.equal(said, `${name}: ${reason}.`);
    }
    assert.match(said, /damaged|encrypted EPUB \(DRM\)|unknown format|unreadable HTML: elements nested/);
    assert.deepEqual(await driveFolder(page, 'BOOKS'), stored, `${name}: the books as they were`);
  }
  assert.equal(await page.evaluate(() => window.kwSamePage), true, 'KW went on without starting again');
  await page.close();
});
