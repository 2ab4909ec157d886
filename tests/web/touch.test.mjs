// A phone's touch screen: the buttons give Up, Down, Enter, Esc and Menu; a
// tap on the right of the page is the next page, on the left the previous
// one; a swipe down opens the menu. And the site installs: its manifest and
// service worker leave the browser nothing to object to.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasInk, difference, idle, native, open, siteDrive, siteSession, waits,
} from './support.mjs';

const session = siteSession();

const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

async function settled(page, action) {
  const n = await waits(page);
  await action();
  await idle(page, n);
}

test('taps, swipes and buttons reach the pages and the menu', async () => {
  const want = native(siteDrive(),
    '{Down}{vram:down}{Enter}{vram:page}{Space}{vram:next}{Left}{vram:back}{Menu}{vram:menu}' +
    '{Esc}{vram:closed}');
  const page = await open(await session.browser.createBrowserContext(), session.server.url, PHONE);
  const box = await page.$eval('#page', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  const tap = (sel) => settled(page, () => page.tap(sel));
  const touchAt = (fx, fy) => settled(page, () =>
    page.touchscreen.tap(box.x + box.w * fx, box.y + box.h * fy));

  await tap('button[title="Down"]');
  assert.equal(difference(await canvasInk(page), want.down), '', 'Down button');
  await tap('button[title="Enter"]');
  assert.equal(difference(await canvasInk(page), want.page), '', 'Enter button');
  await touchAt(0.8, 0.5);
  assert.equal(difference(await canvasInk(page), want.next), '', 'tap on the right');
  await touchAt(0.2, 0.5);
  assert.equal(difference(await canvasInk(page), want.back), '', 'tap on the left');
  // A swipe that comes to rest before the finger lifts: a flung one would
  // make the browser take the next tap as the end of the fling.
  await settled(page, async () => {
    await page.touchscreen.touchStart(box.x + box.w / 2, box.y + box.h * 0.2);
    for (let i = 1; i <= 10; i++) {
      await page.touchscreen.touchMove(box.x + box.w / 2, box.y + box.h * (0.2 + 0.03 * i));
      await new Promise((r) => setTimeout(r, 16));
    }
    await new Promise((r) => setTimeout(r, 200));
    await page.touchscreen.touchEnd();
  });
  assert.equal(difference(await canvasInk(page), want.menu), '', 'swipe down');
  await tap('button[title="Esc"]');
  assert.equal(difference(await canvasInk(page), want.closed), '', 'Esc button');
  await settled(page, () => page.tap('button[title^="Menu"]'));
  assert.equal(difference(await canvasInk(page), want.menu), '', 'Menu button');
});

test('the site installs and starts without a network', async () => {
  const page = await open(session.browser, session.server.url, PHONE);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);

  await page.setOfflineMode(true);
  await page.reload();
  await idle(page, 0);
  const want = native(siteDrive(), '{vram:select}');
  assert.equal(difference(await canvasInk(page), want.select), '', 'the selector, offline');
});
