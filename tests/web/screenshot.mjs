// Makes docs/img/web-phone.png: the site served by Python's static file
// server, in Chromium at a phone's size, reading the sample story.
//   KW_WEB_SITE=build/web/site KW_WEB_NPM=build/web/npm node tests/web/screenshot.mjs OUT.png
import { spawn } from 'node:child_process';
import { launch, open, press, tempDir } from './support.mjs';

const out = process.argv[2] || 'docs/img/web-phone.png';
const port = 8000 + Math.floor(Math.random() * 1000);
const server = spawn('python3', ['-m', 'http.server', '-b', '127.0.0.1', '-d', process.env.KW_WEB_SITE,
  String(port)], { stdio: 'ignore' });
try {
  await new Promise((r) => setTimeout(r, 1000));
  const browser = await launch(tempDir('shot'));
  const page = await open(browser, `http://127.0.0.1:${port}/`,
    { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  await press(page, 'ArrowDown', 'ArrowDown', 'Enter', 'PageDown');
  await page.screenshot({ path: out });
  await browser.close();
  console.log(`screenshot: ${out}`);
} finally {
  server.kill();
}
