// The web page's start-up: from navigation to the program's first wait for a
// key (the file selector on the page), on a first visit (a new profile: the
// site fetched, the WebAssembly compiled, the default set-up unpacked into
// the page's storage) and from the offline cache (the same profile again,
// with no network: the service worker serves the site), against a floor of
// the same server's empty page. Medians of alternating runs.
//
//   KW_WEB_SITE=build/web/site KW_WEB_NPM=build/web/npm node bench/web_startup.mjs [RUNS]
//
// The moment of the first key wait is taken inside the page, by an observer
// of the page's state attribute installed before any of the page's scripts,
// so that polling from outside adds nothing. Where the time goes comes from
// the page's own resource timings: fetching kw-wasm.wasm, and the rest (the
// program's start-up, the set-up unpacked, the first screen drawn).
import fs from 'node:fs';
import path from 'node:path';

import { launch, serve, tempDir } from '../tests/web/support.mjs';

const runs = Number(process.argv[2] || 7);

const FIRST_WAIT = `
  window.__kwFirstWait = null;
  new MutationObserver((changes, observer) => {
    if (document.body && document.body.dataset.kw === 'waiting') {
      window.__kwFirstWait = performance.now();
      observer.disconnect();
    }
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-kw'] });
`;

async function measure(browser, url, offline) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(FIRST_WAIT);
  if (offline) await page.setOfflineMode(true);
  await page.goto(url);
  await page.waitForFunction(() => window.__kwFirstWait !== null, { timeout: 120000 });
  const t = await page.evaluate(() => {
    const wasm = performance.getEntriesByType('resource').find((e) => e.name.endsWith('.wasm'));
    return { wait: window.__kwFirstWait, wasm: wasm ? wasm.responseEnd : 0 };
  });
  if (!offline) await page.evaluate(() => navigator.serviceWorker.ready);
  await page.close();
  return t;
}

async function floor(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  const t = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
  await page.close();
  return t;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await serve();
const emptyDir = tempDir('empty');
fs.writeFileSync(path.join(emptyDir, 'index.html'), '<!DOCTYPE html><title>empty</title>');
const emptyServer = await serve(emptyDir);
const first = [];
const cached = [];
const empty = [];
try {
  for (let i = 0; i < runs; ++i) {
    const browser = await launch(tempDir('profile'));
    try {
      empty.push(await floor(browser, emptyServer.url));
      first.push(await measure(browser, server.url, false));
      cached.push(await measure(browser, server.url, true));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
  await emptyServer.close();
}
const ms = (x) => `${x.toFixed(0)} ms`;
const fw = median(first.map((t) => t.wait));
const cw = median(cached.map((t) => t.wait));
const fl = median(empty);
console.log(`web start-up, median of ${runs} runs (headless Chromium, site on 127.0.0.1)`);
console.log(`| case | first key wait | of it: kw-wasm.wasm fetched | ratio to the empty page |`);
console.log(`|---|---|---|---|`);
console.log(`| empty page of the same server (floor) | ${ms(fl)} | - | 1.0x |`);
console.log(`| first visit | ${ms(fw)} | ${ms(median(first.map((t) => t.wasm)))} | ${(fw / fl).toFixed(1)}x |`);
console.log(`| offline, from the cache | ${ms(cw)} | ${ms(median(cached.map((t) => t.wasm)))} | ${(cw / fl).toFixed(1)}x |`);
process.exit(0);
