// Books in the browser's storage: a text picked on the device is stored as a
// DOS text of the drive and opened; the reader comes back to the same page
// after a reload, a closed tab, a closed browser and without a network; and
// storage that is full is reported without losing what it holds.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import {
  canvasInk, difference, driveFile, driveFolder, idle, launch, native, open, pick, press,
  randomBook, serve, siteDrive, tempDir, utf8Book, WAIT_MS,
} from './support.mjs';

let server;
before(async () => { server = await serve(); });
after(async () => { await server?.close(); });

function bookFile(name, text) {
  const file = path.join(tempDir('book'), name);
  fs.writeFileSync(file, text);
  return file;
}

// The books of a books folder (driveFolder), without the page indexes.
const books = (folder) => Object.fromEntries(Object.entries(folder).filter(([n]) => !n.endsWith('.KWP')));

const browsers = new Set();
async function start(profile) {
  const browser = await launch(profile);
  browsers.add(browser);
  return browser;
}
async function stop(browser) {
  browsers.delete(browser);
  await browser.close();
}
// Closes a tab as its user does: the page hears of it (the DevTools
// protocol's close without the unload events is a crash to the page).
function closeTab(page) {
  return new Promise((resolve) => {
    page.once('close', resolve);
    page.close({ runBeforeUnload: true });
  });
}

afterEach(async () => {
  for (const b of browsers) await b.close().catch(() => {});
  browsers.clear();
});

test('a picked UTF-8 book is read and comes back at the same page', async () => {
  const profile = tempDir('profile');
  let browser = await start(profile);
  let page = await open(browser, server.url);
  await pick(page, bookFile('The Café Reader.txt', utf8Book()));

  // Stored under its DOS name in the library's books folder as a DOS text;
  // the native reader given the same drive and last text opens it the same
  // way.
  const stored = await driveFile(page, 'BOOKS/CAFEREAD.TXT');
  assert.ok(stored, 'the book is on the drive');
  assert.ok(stored.includes(Buffer.from('caf\x82', 'latin1')), 'code page 437');
  assert.ok(stored.includes(Buffer.from('\r\n')), 'CR LF line ends');
  assert.equal((await driveFile(page, 'KW/KW.SAV')).toString(), 'C:\\BOOKS\\CAFEREAD.TXT\r\n');
  const drive = siteDrive({ 'BOOKS/CAFEREAD.TXT': stored,
    'KW/KW.SAV': 'C:\\BOOKS\\CAFEREAD.TXT\r\n' });
  const want = native(drive, '{Enter}{vram:open}   {vram:page4}');
  assert.equal(difference(await canvasInk(page), want.open), '', 'opened');
  await press(page, 'Space', 'Space', 'Space');
  assert.equal(difference(await canvasInk(page), want.page4), '', 'page 4');

  // Reloaded: the program ended as on 'q' and opens the text again.
  await page.reload();
  await idle(page, 0);
  assert.equal(difference(await canvasInk(page), want.page4), '', 'after a reload');
  assert.ok(await driveFile(page, 'BOOKS/CAFEREAD.KWP'), 'the page index is stored');

  // The tab closed and opened again.
  await closeTab(page);
  page = await open(browser, server.url);
  assert.equal(difference(await canvasInk(page), want.page4), '', 'after closing the tab');

  // The browser's window closed, the browser started again.
  await press(page, 'PageDown');
  const page5 = await canvasInk(page);
  await closeTab(page);
  await stop(browser);
  browser = await start(profile);
  page = await open(browser, server.url);
  assert.equal(difference(await canvasInk(page), page5), '', 'after closing the browser');

  // No network: the service worker serves the site.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.setOfflineMode(true);
  await page.reload();
  await idle(page, 0);
  assert.equal(difference(await canvasInk(page), page5), '', 'offline');
  await stop(browser);
});

test('a book picked again is not copied, another of the same name gets a name of its own', async () => {
  const browser = await start(tempDir('profile'));
  const page = await open(browser, server.url);
  const file = bookFile('dos text.txt', Buffer.from('A DOS text: caf\x82.\r\n\r\nThe end.\r\n', 'latin1'));
  await pick(page, file);
  const first = await driveFolder(page, 'BOOKS');
  assert.deepEqual(Object.keys(first), ['.kwbooks', 'DOSTEXT.TXT']);
  await pick(page, file);
  assert.match(await page.$eval('#notice', (n) => n.textContent), /Already stored: dos text\.txt as C:\\BOOKS\\DOSTEXT\.TXT/);
  assert.deepEqual(books(await driveFolder(page, 'BOOKS')), books(first), 'nothing copied');
  await pick(page, bookFile('dos text.txt', 'Another text.\n'));
  assert.equal((await driveFile(page, 'BOOKS/DOSTEXT2.TXT')).toString(), 'Another text.\r\n');
  await stop(browser);
});

test('storage that is full is reported and loses nothing stored', async () => {
  const profile = tempDir('profile');
  const browser = await start(profile);
  let page = await open(browser, server.url);
  await pick(page, bookFile('small.txt', utf8Book(5)));
  const before = await driveFolder(page, 'BOOKS');
  await press(page, 'Space');
  const screen = await canvasInk(page);

  // The browser refuses the new book's files as it does when its storage is
  // full. (Chromium's quota override over the DevTools protocol lowers the
  // quota it reports but does not make IndexedDB refuse a write.) The book
  // is long enough to be stored in parts: none of them is kept.
  await page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, key) {
      if (String(key).includes('/BOOKS/BIG')) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return put.call(this, value, key);
    };
  });
  await pick(page, bookFile('big.txt', randomBook(1 << 20)));
  const notice = await page.$eval('#notice', (n) => ({ text: n.textContent, error: n.className }));
  assert.match(notice.text, /big\.txt is not stored: .*full/);
  assert.equal(notice.error, 'error');
  // Nothing of it in the drive, the list of imports as it was; the reader
  // goes on where it was.
  const after = await driveFolder(page, 'BOOKS');
  assert.deepEqual(books(after), books(before));
  assert.equal(difference(await canvasInk(page), screen), '', 'still reading');

  await page.reload();
  await idle(page, 0);
  assert.deepEqual(await driveFolder(page, 'BOOKS'), after, 'storage holds what it held');
  assert.equal(difference(await canvasInk(page), screen), '', 'back on the same page');
  await stop(browser);
});
