// The page shows what the program draws: its canvas equals the native
// headless host's display memory for the same keys, whether they come from
// the URL fragment's key script or from the keyboard; and the page is shown
// at the largest integer scale that fits, with sharp pixels.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasInk, difference, idle, native, open, press, siteDrive, siteSession, vramInk,
} from './support.mjs';

const session = siteSession();

test('the fragment key script gives the native screens: selector, page, next page, menu', async () => {
  const script = '{vram:select}{Down}{Enter}{vram:page}{Space}{vram:next}{Menu}{vram:menu}';
  const want = native(siteDrive(), script);
  const page = await open(await session.browser.createBrowserContext(),
    session.server.url + '#keys=' + encodeURIComponent(script));
  const dumps = await page.evaluate(() =>
    Object.fromEntries(Object.entries(kwPage.state.dumps).map(([k, v]) => [k, Array.from(v)])));
  for (const name of ['select', 'page', 'next', 'menu']) {
    assert.ok(dumps[name], `no picture ${name}`);
    assert.equal(difference(vramInk(Uint8Array.from(dumps[name])), want[name]), '', name);
  }
  // The script used up, the canvas shows the last screen and keys go on.
  assert.equal(difference(await canvasInk(page), want.menu), '', 'canvas');
  await page.close();
});

test('keys typed on the page give the native screens, with the window\'s key table', async () => {
  // PageDown is the next page, PageUp the previous one; F10 opens the menu.
  const want = native(siteDrive(),
    '{Down}{vram:down}{Enter}{vram:page}{Space}{vram:next}{Left}{vram:back}{F10}{vram:menu}' +
    '{Esc}{vram:closed}');
  const page = await open(await session.browser.createBrowserContext(), session.server.url);
  const steps = [['ArrowDown', 'down'], ['Enter', 'page'], ['PageDown', 'next'], ['PageUp', 'back'],
    ['F10', 'menu'], ['Escape', 'closed']];
  for (const [key, name] of steps) {
    await press(page, key);
    assert.equal(difference(await canvasInk(page), want[name]), '', `after ${key}`);
  }
  await page.close();
});

test('the mouse pages as in the window: clicks right and left, the wheel', async () => {
  const want = native(siteDrive(), '{Down}{Enter}{vram:page}{Space}{vram:next}{Left}{vram:back}');
  const page = await open(await session.browser.createBrowserContext(), session.server.url);
  await press(page, 'ArrowDown', 'Enter');
  const box = await page.$eval('#page', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.x, y: r.y, w: r.width, h: r.height };
  });
  const act = async (what, name, action) => {
    const n = await page.evaluate(() => kwPage.state.waits);
    await action();
    await idle(page, n);
    assert.equal(difference(await canvasInk(page), want[name]), '', what);
  };
  await act('click on the right', 'next', () => page.mouse.click(box.x + box.w * 0.9, box.y + box.h / 2));
  await act('click on the left', 'back', () => page.mouse.click(box.x + box.w * 0.1, box.y + box.h / 2));
  await page.mouse.move(box.x + box.w / 2, box.y + box.h / 2);
  await act('wheel down', 'next', () => page.mouse.wheel({ deltaY: 100 }));
  await act('wheel up', 'back', () => page.mouse.wheel({ deltaY: -100 }));
  await page.close();
});

test('the page fills a phone\'s screen at an integer scale with sharp pixels', async () => {
  for (const viewport of [{ width: 384, height: 800, deviceScaleFactor: 1 },
    { width: 390, height: 844, deviceScaleFactor: 2 }, { width: 1280, height: 800, deviceScaleFactor: 1 }]) {
    const page = await open(await session.browser.createBrowserContext(), session.server.url, viewport);
    const box = await page.evaluate(() => {
      const r = document.getElementById('page').getBoundingClientRect();
      const s = document.getElementById('screen');
      return { x: r.x, y: r.y, w: r.width, h: r.height, sw: s.clientWidth, sh: s.clientHeight,
        dpr: devicePixelRatio };
    });
    const scale = box.w * box.dpr / 128;
    const label = JSON.stringify(viewport);
    assert.ok(Number.isInteger(scale) && scale >= 1, `${label}: scale ${scale}`);
    assert.equal(box.h * box.dpr, 240 * scale, label);
    // One step larger would not fit.
    assert.ok((scale + 1) * 128 > box.sw * box.dpr || (scale + 1) * 240 > box.sh * box.dpr, label);
    // The screenshot holds only the LCD's two colours where the page is.
    const shot = await page.screenshot({ encoding: 'base64',
      clip: { x: box.x, y: box.y, width: box.w, height: box.h } });
    const colours = await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      const seen = new Set();
      for (let i = 0; i < d.length; i += 4) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      return [...seen];
    }, shot);
    assert.deepEqual(colours.sort(), [0x1e2618, 0xb7c4a2].sort(), label);
    await page.close();
  }
});
