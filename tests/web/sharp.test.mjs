// The page is sharp at device pixel ratios that are not whole numbers (2.625
// and 2.75 on many phones, 1.25 and 1.5 on laptops): in a screenshot, which
// Chromium takes in device pixels, the page is a block of whole device
// pixels, every page pixel the same number of them, each exactly ink or
// paper as the canvas has it, framed by the background's own colour (no edge
// blended into it).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { canvasInk, open, press, siteSession } from './support.mjs';

const session = siteSession();

// Runs in the page: the screenshot `b64` (a PNG) against the canvas's ink
// bits; '' when the page shows sharp, else what is wrong.
async function sharpness(b64, ink) {
  const INK = 0x1e2618;
  const PAPER = 0xb7c4a2;
  const FRAME = 0x4a5244;
  const blob = await (await fetch('data:image/png;base64,' + b64)).blob();
  const bitmap = await createImageBitmap(blob);
  const c = new OffscreenCanvas(bitmap.width, bitmap.height);
  const g = c.getContext('2d');
  g.drawImage(bitmap, 0, 0);
  const { width, height } = bitmap;
  const d = g.getImageData(0, 0, width, height).data;
  const at = (x, y) => {
    const i = (y * width + x) * 4;
    return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
  };
  const size = `${width} x ${height} device pixels`;
  if (width !== Math.round(innerWidth * devicePixelRatio)) return `the screenshot is ${size}`;
  // The page's box: every pixel of paper's colour lies in it. (Where the
  // viewport ends within a device pixel, the screenshot's last row or column
  // is no part of it.)
  const seenW = Math.floor(innerWidth * devicePixelRatio);
  const seenH = Math.floor(innerHeight * devicePixelRatio);
  let left = width, right = -1, top = height, bottom = -1;
  for (let y = 0; y < seenH; y++) {
    for (let x = 0; x < seenW; x++) {
      if (at(x, y) !== PAPER) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  const w = right - left + 1;
  const h = bottom - top + 1;
  const scale = w / 128;
  if (!Number.isInteger(scale) || h !== 240 * scale) {
    return `the page takes ${w} x ${h} device pixels at (${left}, ${top}) of ${size}`;
  }
  if (left < 1 || top < 1 || right + 1 >= seenW || bottom + 1 >= seenH) return 'the page touches the edge';
  for (let y = top - 1; y <= bottom + 1; y++) {
    for (let x = left - 1; x <= right + 1; x++) {
      const inside = x >= left && x <= right && y >= top && y <= bottom;
      let want = FRAME;
      if (inside) want = ink[Math.floor((y - top) / scale) * 128 + Math.floor((x - left) / scale)] ? INK : PAPER;
      const got = at(x, y);
      if (got !== want) {
        return `device pixel (${x}, ${y}) is ${got.toString(16)}, not ${want.toString(16)} ` +
          `(the page at scale ${scale} from (${left}, ${top}))`;
      }
    }
  }
  return '';
}

test('the page sits on whole device pixels, each page pixel a whole square of them', async () => {
  const viewports = [
    { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true },
    { width: 392, height: 872, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true },
    { width: 1228, height: 692, deviceScaleFactor: 1.25 },
    { width: 854, height: 534, deviceScaleFactor: 1.5 },
  ];
  for (const viewport of viewports) {
    const label = JSON.stringify(viewport);
    const page = await open(await session.browser.createBrowserContext(), session.server.url, viewport);
    // A page of text: ink across the whole page.
    await press(page, 'ArrowDown', 'Enter');
    const ink = await canvasInk(page);
    const shot = await page.screenshot({ encoding: 'base64' });
    assert.equal(await page.evaluate(sharpness, shot, Array.from(ink)), '', label);
    await page.close();
  }
});
