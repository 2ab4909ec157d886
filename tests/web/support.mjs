// What the browser tests share: the site served on this machine, Debian's
// Chromium driven over the DevTools protocol (puppeteer-core), the native
// headless kw for the screens to compare with, and the page's pixels.
//
// The tests wait on conditions (the program waiting for a key, a page
// loaded), never for fixed times, each with a deadline generous enough for a
// machine busy with other builds and tests (WAIT_MS). A browser that hangs
// is killed: the whole file has FILE_MS (set below ctest's own limit), after
// which every browser it started is killed and the file fails saying so.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

export const SITE = process.env.KW_WEB_SITE;
export const KW = process.env.KW_BINARY;
const NPM = process.env.KW_WEB_NPM;
const CHROMIUM = process.env.KW_CHROMIUM || '/usr/bin/chromium';

export const puppeteer = createRequire(path.resolve(NPM, 'node_modules', 'x.js'))('puppeteer-core');

export const WAIT_MS = Number(process.env.KW_WEB_WAIT_MS || 120000);
const FILE_MS = Number(process.env.KW_WEB_FILE_MS || 480000);

const browsers = new Set();
function killBrowsers() {
  for (const b of browsers) {
    try { b.process()?.kill('SIGKILL'); } catch (e) { /* gone */ }
  }
  browsers.clear();
}
const watchdog = setTimeout(() => {
  console.error(`kw web tests: not done after ${FILE_MS / 1000} s (a browser that hangs?): its browsers killed`);
  killBrowsers();
  process.exit(1);
}, FILE_MS);
watchdog.unref();
// No browser outlives its tests, however they end.
process.on('exit', killBrowsers);

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// A static file server for `dir` on a free port of 127.0.0.1.
export async function serve(dir = SITE) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(resolve);
    }),
  };
}

const temps = [];
process.on('exit', () => {
  for (const dir of temps) fs.rmSync(dir, { recursive: true, force: true });
});

// A new folder under the system's temporary folder, removed when the tests end.
export function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `kw-web-${name}-`));
  temps.push(dir);
  return dir;
}

// Chromium with a profile of its own in `profile` (kept across launches).
export async function launch(profile) {
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: profile,
    timeout: WAIT_MS,
    protocolTimeout: WAIT_MS,
    args: ['--no-sandbox', '--no-first-run', '--no-default-browser-check'],
  });
  browsers.add(browser);
  browser.once('disconnected', () => browsers.delete(browser));
  return browser;
}

// Opens `url` in a new tab of `browser` (or of a browser context) and waits
// until KW waits for a key.
// The site served and one browser launched before a test file's tests, both
// closed after them: the returned record's `server` and `browser`, set once
// its tests run. `prepare` runs first (to make what the site serves).
export function siteSession(prepare = () => {}) {
  const session = {};
  before(async () => {
    await prepare();
    session.server = await serve();
    session.browser = await launch(tempDir('profile'));
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}

export async function open(browser, url, viewport = { width: 412, height: 800 }) {
  const page = await browser.newPage();
  page.setDefaultTimeout(WAIT_MS);
  page.setDefaultNavigationTimeout(WAIT_MS);
  await page.setViewport(viewport);
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(url);
  await idle(page, 0);
  return page;
}

// Waits until the program has waited for a key more than `since` times and
// waits now, with no key queued.
export async function idle(page, since) {
  await page.waitForFunction(
    (n) => typeof kwPage !== 'undefined' && document.body.dataset.kw === 'waiting' &&
      kwPage.state.waits > n && kwPage.state.keys.length === 0,
    { timeout: WAIT_MS }, since);
}

// Picks `files` in the page's book picker and waits until KW has started
// again (with the first book stored) and waits for a key.
export async function pick(page, ...files) {
  const input = await page.$('#open');
  const reloaded = page.waitForNavigation({ timeout: WAIT_MS });
  await input.uploadFile(...files);
  await reloaded;
  await idle(page, 0);
}

// Picks `file`, which the page refuses: waits for its message (the notice
// naming the file) and returns it.
export async function pickRefused(page, file) {
  const input = await page.$('#open');
  await input.uploadFile(file);
  const name = path.basename(file);
  await page.waitForFunction((n) => {
    const notice = document.getElementById('notice');
    return !notice.hidden && notice.textContent.startsWith(n + ': ');
  }, { timeout: WAIT_MS }, name);
  return page.$eval('#notice', (n) => n.textContent);
}

// The file `name` of the page's drive (a path under C:), null when missing.
export async function driveFile(page, name) {
  const bytes = await page.evaluate((p) => {
    try { return Array.from(FS.readFile(p)); } catch (e) { return null; }
  }, '/drive/' + name);
  return bytes && Buffer.from(bytes);
}

// The files of folder `dir` of the page's drive, name -> bytes (hex).
export async function driveFolder(page, dir) {
  return page.evaluate((d) => {
    const out = {};
    let names = [];
    try { names = FS.readdir(d); } catch (e) { return out; }
    for (const n of names.sort()) {
      if (n === '.' || n === '..') continue;
      let b;
      try { b = FS.readFile(d + '/' + n); } catch (e) { throw new Error(`${d}/${n}: ${e.message || e.errno}`); }
      out[n] = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    }
    return out;
  }, '/drive/' + dir);
}

// The files of host folder `dir` as driveFolder gives them.
export function hostFolder(dir) {
  const out = {};
  if (!fs.existsSync(dir)) return out;
  for (const n of fs.readdirSync(dir).sort()) out[n] = fs.readFileSync(path.join(dir, n)).toString('hex');
  return out;
}

export async function waits(page) {
  return page.evaluate(() => kwPage.state.waits);
}

// Presses keys (puppeteer key names) one after another, each once the
// program waits again.
export async function press(page, ...keys) {
  for (const key of keys) {
    const n = await waits(page);
    await page.keyboard.press(key);
    await idle(page, n);
  }
}

// The page's canvas as 128 x 240 ink bits (1 ink, 0 paper); throws on a
// pixel of any other colour.
export async function canvasInk(page) {
  const bits = await page.evaluate(() => {
    const c = document.getElementById('page');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const out = [];
    for (let i = 0; i < d.length; i += 4) {
      const rgb = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
      out.push(rgb === 0x1e2618 ? 1 : rgb === 0xb7c4a2 ? 0 : 9);
    }
    return out;
  });
  if (bits.length !== 128 * 240) throw new Error(`canvas of ${bits.length} pixels`);
  if (bits.includes(9)) throw new Error('canvas pixel neither ink nor paper');
  return Uint8Array.from(bits);
}

// The page as the reader holds it, from 3840 bytes of display memory.
export function vramInk(vram) {
  if (vram.length !== 3840) throw new Error(`display memory of ${vram.length} bytes`);
  const out = new Uint8Array(128 * 240);
  for (let py = 0; py < 240; py++) {
    for (let px = 0; px < 128; px++) {
      out[py * 128 + px] = (vram[(127 - px) * 30 + (py >> 3)] >> (7 - (py & 7))) & 1;
    }
  }
  return out;
}

// Where two pages differ, for a failure message; empty when they are equal.
export function difference(a, b) {
  let n = 0;
  let first = -1;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      if (first < 0) first = i;
      n++;
    }
  }
  return n ? `${n} pixels differ, the first at x=${first % 128} y=${Math.floor(first / 128)}` : '';
}

// A DOS drive C: as the site lays it out: its set-up's program folder and
// texts, plus `extra` files (name -> bytes).
export function siteDrive(extra = {}) {
  const dir = tempDir('drive');
  fs.cpSync(path.join(SITE, 'setup', 'KW'), path.join(dir, 'KW'), { recursive: true });
  fs.cpSync(path.join(SITE, 'setup', 'TEXTS'), path.join(dir, 'TEXTS'), { recursive: true });
  for (const [name, data] of Object.entries(extra)) {
    fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), data);
  }
  return dir;
}

// Runs the native headless kw over `drive` with `script`, whose {vram:NAME}
// items name files; returns those pictures by NAME.
export function native(drive, script) {
  const out = tempDir('native');
  const names = [...script.matchAll(/\{vram:([^}]+)\}/g)].map((m) => m[1]);
  let s = script;
  for (const n of names) s = s.replace(`{vram:${n}}`, `{vram:${path.join(out, n)}}`);
  const r = spawnSync(KW, ['--ui=headless', `--drive=C:${drive}`, '--exe=C:\\KW\\KW.EXE',
    '--cwd=C:\\TEXTS', `--keys=${s}`], { encoding: 'utf8' });
  if (r.status !== 0 && r.status !== 3) throw new Error(`kw ended with ${r.status}: ${r.stderr}`);
  const pictures = {};
  for (const n of names) pictures[n] = vramInk(fs.readFileSync(path.join(out, n)));
  fs.rmSync(out, { recursive: true, force: true });
  return pictures;
}

// A UTF-8 book of several pages, with characters beyond ASCII.
export function utf8Book(paragraphs = 40) {
  const lines = [];
  for (let i = 1; i <= paragraphs; i++) {
    lines.push(`Chapter ${i}. The café’s “reader” turned page after page — naïve, déjà vu, ` +
      'and the words went on and on across the little grey-green screen of the palmtop.');
    lines.push('');
  }
  return lines.join('\n');
}

// A large text that does not compress (the browser's storage compresses),
// `bytes` long: words of random letters.
export function randomBook(bytes) {
  let seed = 12345;
  const letter = () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return String.fromCharCode(97 + (seed >> 8) % 26);
  };
  const parts = [];
  let n = 0;
  while (n < bytes) {
    let word = '';
    const len = 2 + n % 7;
    for (let i = 0; i < len; i++) word += letter();
    parts.push(word);
    n += len + 1;
    if (parts.length % 12 === 0) parts.push('\n');
  }
  return parts.join(' ');
}
