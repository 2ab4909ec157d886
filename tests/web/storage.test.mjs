// Books in the browser's storage: a text picked on the device is stored as a
// DOS text of the drive and opened; the reader comes back to the same page
// after a reload, a closed tab, a closed browser and without a network; and
// storage that is full is reported without losing what it holds.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import {
  canvasInk, difference, idle, launch, native, open, press, randomBook, serve, siteDrive, tempDir,
  utf8Book,
} from './support.mjs';

let server;
before(async () => { server = await serve(); });
after(async () => { await server?.close(); });

function bookFile(name, text) {
  const file = path.join(tempDir('book'), name);
  fs.writeFileSync(file, text);
  return file;
}

// Picks `file` in the page's book picker; KW starts again with it open.
async function pick(page, file) {
  const input = await page.$('#open');
  const reloaded = page.waitForNavigation({ timeout: 30000 });
  await input.uploadFile(file);
  await reloaded;
  await idle(page, 0);
}

async function driveFile(page, name) {
  return page.evaluate((p) => {
    try { return Array.from(FS.readFile(p)); } catch (e) { return null; }
  }, '/drive/' + name);
}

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

  // Stored under its DOS name as a DOS text; the native reader given the
  // same drive and last text opens it the same way.
  const stored = await driveFile(page, 'TEXTS/THECAFRE.TXT');
  assert.ok(stored, 'the book is on the drive');
  assert.ok(Buffer.from(stored).includes(Buffer.from('caf\x82', 'latin1')), 'code page 437');
  assert.ok(Buffer.from(stored).includes(Buffer.from('\r\n')), 'CR LF line ends');
  const drive = siteDrive({ 'TEXTS/THECAFRE.TXT': Buffer.from(stored),
    'KW/KW.SAV': 'C:\\TEXTS\\THECAFRE.TXT\r\n' });
  const want = native(drive, '{Enter}{vram:open}   {vram:page4}');
  assert.equal(difference(await canvasInk(page), want.open), '', 'opened');
  await press(page, 'Space', 'Space', 'Space');
  assert.equal(difference(await canvasInk(page), want.page4), '', 'page 4');

  // Reloaded: the program ended as on 'q' and opens the text again.
  await page.reload();
  await idle(page, 0);
  assert.equal(difference(await canvasInk(page), want.page4), '', 'after a reload');
  assert.ok(await driveFile(page, 'TEXTS/THECAFRE.KWP'), 'the page index is stored');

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

test('a DOS text is stored byte for byte, a picked book stored again is not copied', async () => {
  const browser = await start(tempDir('profile'));
  const page = await open(browser, server.url);
  const dos = Buffer.from('A DOS text: caf\x82, \xAE quoted \xAF.\r\n\r\nThe end.\r\n', 'latin1');
  const file = bookFile('dos text.txt', dos);
  await pick(page, file);
  assert.deepEqual(Buffer.from(await driveFile(page, 'TEXTS/DOSTEXT.TXT')), dos);
  await pick(page, file);
  assert.equal(await driveFile(page, 'TEXTS/DOSTEX~1.TXT'), null);
  // Another text under the same name gets a name of its own.
  await pick(page, bookFile('dos text.txt', 'Another text.\n'));
  assert.ok(await driveFile(page, 'TEXTS/DOSTEX~1.TXT'));
  await stop(browser);
});

test('storage that is full is reported and loses nothing stored', async () => {
  const profile = tempDir('profile');
  const browser = await start(profile);
  let page = await open(browser, server.url);
  await pick(page, bookFile('small.txt', utf8Book(5)));
  const small = await driveFile(page, 'TEXTS/SMALL.TXT');
  await press(page, 'Space');
  const screen = await canvasInk(page);

  // The browser refuses what does not fit as it does when its storage is
  // full. (Chromium's quota override over the DevTools protocol lowers the
  // quota it reports but does not make IndexedDB refuse a write.)
  await page.evaluate(() => {
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value, key) {
      if (value && value.contents && value.contents.length > 1 << 20) {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      }
      return put.call(this, value, key);
    };
  });
  const input = await page.$('#open');
  await input.uploadFile(bookFile('big.txt', randomBook(4 << 20)));
  await page.waitForFunction(() => !document.getElementById('notice').hidden &&
    document.getElementById('notice').classList.contains('error'), { timeout: 30000 });
  const message = await page.$eval('#notice', (n) => n.textContent);
  assert.match(message, /big\.txt is not stored: .*full/);
  assert.equal(await driveFile(page, 'TEXTS/BIG.TXT'), null, 'not kept in the drive either');
  // The reader goes on where it was.
  assert.equal(difference(await canvasInk(page), screen), '', 'still reading');

  await page.reload();
  await idle(page, 0);
  assert.deepEqual(await driveFile(page, 'TEXTS/SMALL.TXT'), small);
  assert.equal(await driveFile(page, 'TEXTS/BIG.TXT'), null);
  assert.equal(difference(await canvasInk(page), screen), '', 'back on the same page');
  await stop(browser);
});
