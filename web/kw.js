// KW's web page: the page side of the web host (src/frontends/web), and the
// program's run. It draws the display, gives the program its keys
// (input.js), keeps the DOS drive C: in the browser's storage (storage.js),
// takes the books picked on the device (books.js), and plays the key script
// of the URL fragment (#keys=...). It makes the Emscripten module and then
// loads the program (kw-wasm.js), which calls the page through kwPage.
import { BookImport, sayAgain } from './books.js';
import { Keys, listenForKeys } from './input.js';
import { DriveStorage, RESUME, SAV, mtime, storageError } from './storage.js';

const $ = (id) => document.getElementById(id);
const canvas = $('page');
const ctx = canvas.getContext('2d');

// --- Messages ------------------------------------------------------------
let noticeTimer = 0;
function notice(text, error) {
  const n = $('notice');
  n.textContent = text;
  n.className = error ? 'error' : '';
  n.hidden = false;
  clearTimeout(noticeTimer);
  if (!error) noticeTimer = setTimeout(() => { n.hidden = true; }, 4000);
}
function say(line) {
  const c = $('console');
  c.textContent += line + '\n';
}

// --- Display -------------------------------------------------------------
// The page at the largest whole scale that fits, placed and sized in whole
// device pixels, so that no edge is blended and every page pixel is scale x
// scale device pixels. At ratios such as 2.625 a device pixel is a fraction
// of a CSS pixel that layout cannot hold (it rounds to 1/64): the canvas
// keeps its 128 x 240 CSS pixels and a transform, which is not rounded,
// moves and scales it.
function layout() {
  const screen = $('screen');
  const dpr = window.devicePixelRatio || 1;
  const box = screen.getBoundingClientRect();
  // The screen's box in device pixels, its edges rounded inwards.
  const x0 = Math.ceil(box.left * dpr - 0.01);
  const y0 = Math.ceil(box.top * dpr - 0.01);
  const x1 = Math.floor(box.right * dpr + 0.01);
  const y1 = Math.floor(box.bottom * dpr + 0.01);
  const scale = Math.max(1, Math.floor(Math.min((x1 - x0) / 128, (y1 - y0) / 240)));
  const x = x0 + Math.max(0, Math.floor((x1 - x0 - 128 * scale) / 2));
  const y = y0 + Math.max(0, Math.floor((y1 - y0 - 240 * scale) / 2));
  canvas.style.transform =
    `translate(${x / dpr - box.left}px, ${y / dpr - box.top}px) scale(${scale / dpr})`;
}

// A new ratio without a resize (the window moved to another screen).
function watchRatio() {
  const ratio = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  ratio.addEventListener('change', () => {
    layout();
    watchRatio();
  }, { once: true });
}

function present(rgba, width, height) {
  ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
}

function videoMode(graphics) {
  if (graphics) document.body.dataset.kwGraphics = '';
  else delete document.body.dataset.kwGraphics;
  $('console').hidden = graphics;
}

// The key script of the URL fragment and the pictures it asks for.
const script = {
  keys: '',
  dumps: {},     // {vram:NAME} pictures of the fragment script
  pictures: {},  // {png:NAME} pictures, as data URLs
};

// The script's pictures: {vram:NAME} keeps the 3840 bytes, {png:NAME} the
// page as the reader holds it, ink black on white, as a PNG data URL.
function picture(png, name, vram) {
  if (!png) {
    script.dumps[name] = vram;
    return;
  }
  const c = document.createElement('canvas');
  c.width = 128;
  c.height = 240;
  const g = c.getContext('2d');
  const img = g.createImageData(128, 240);
  for (let py = 0; py < 240; py++) {
    for (let px = 0; px < 128; px++) {
      const ink = (vram[(127 - px) * 30 + (py >> 3)] >> (7 - (py & 7))) & 1;
      const i = (py * 128 + px) * 4;
      img.data[i] = img.data[i + 1] = img.data[i + 2] = ink ? 0 : 255;
      img.data[i + 3] = 255;
    }
  }
  g.putImageData(img, 0, 0);
  script.pictures[name] = c.toDataURL('image/png');
}

// --- The program's run ------------------------------------------------------
const run = {
  running: false,  // the program runs and takes keys
  ended: false,    // the program has ended
  quit: null,      // why the page asked the program to end: 'hidden' (the tab
                   // hidden), 'leaving' (the tab closed or reloaded), 'books'
                   // (books to place into the library)
  savTime: 0,      // KW.SAV's time when the quit was asked for
};

const storage = new DriveStorage(notice);
const keys = new Keys({ taking: () => run.running, quitting: () => run.quit !== null });
const books = new BookImport({
  notice,
  storage,
  run: {
    taking: () => run.running || run.ended,
    running: () => run.running,
    quitting: () => run.quit !== null,
    requestQuit: (why) => requestQuit(why),
    savTime: () => run.savTime,
  },
});

function requestQuit(why) {
  if (!run.running || run.quit) return;
  run.quit = why;
  run.savTime = mtime(SAV);
  keys.interrupt();
}

// Called by the host whenever the program waits with files written, and
// when it ends: 0 when storage holds the drive, else 1 (told on the page).
async function persist() {
  if (run.quit === 'hidden' || run.quit === 'leaving') {
    storage.writeJournal();
    if (mtime(SAV) > run.savTime) localStorage.setItem(RESUME, '1');
  }
  const err = await storage.sync(false);
  if (err) {
    notice('Not saved: ' + storageError(err) + '. KW keeps trying.', true);
    return 1;
  }
  if ($('notice').classList.contains('error')) $('notice').hidden = true;
  return 0;
}

function ended(status) {
  run.running = false;
  run.ended = true;
  document.body.dataset.kw = 'ended';
  document.body.dataset.kwStatus = String(status);
  if (run.quit === 'books') {
    // Once the program has come to rest (this is called from inside it).
    setTimeout(() => books.placeBooks(), 0);
  } else if (run.quit === 'hidden') {
    if (document.visibilityState === 'visible') location.reload();
  } else if (run.quit !== 'leaving') {
    videoMode(false);
    $('ended').hidden = false;
  }
}

function onVisibility() {
  if (document.visibilityState === 'hidden') {
    requestQuit('hidden');
  } else if (run.quit === 'hidden' && run.ended) {
    location.reload();
  }
}

// The program ended as the tab was hidden or closed (or to open a book)
// with a text open: the file selector starts at that text, and Enter opens
// it again at its page. Taken only when the program starts, so that a tab
// closed while loading keeps it.
function resume() {
  const again = localStorage.getItem(RESUME) === '1';
  localStorage.removeItem(RESUME);
  if (again && !script.keys) keys.pushFirst(13);
}

function start() {
  const hash = location.hash;
  if (hash.startsWith('#keys=')) {
    try {
      script.keys = decodeURIComponent(hash.slice(6));
    } catch (e) {
      say('kw: the key script in the address is not well encoded');
    }
  }

  layout();
  watchRatio();
  sayAgain(notice);
  window.addEventListener('resize', layout);
  // A notice takes room below the page: the page is laid out again to fit.
  if (window.ResizeObserver) new ResizeObserver(layout).observe($('screen'));
  $('notice').addEventListener('click', () => { $('notice').hidden = true; });
  listenForKeys(keys, canvas, $);
  document.addEventListener('visibilitychange', onVisibility);
  // The earliest word of a tab or browser being closed; a browser may end
  // a page without the later ones.
  window.addEventListener('beforeunload', () => requestQuit('leaving'));
  window.addEventListener('pagehide', () => requestQuit('leaving'));
  $('open').addEventListener('change', (e) => {
    books.importFiles(Array.from(e.target.files));
    e.target.value = '';
  });
  $('restart').addEventListener('click', () => location.reload());
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (e.dataTransfer && e.dataTransfer.files.length) books.importFiles(Array.from(e.dataTransfer.files));
  });
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => { /* online only */ });
  }
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
}

// What the program calls (src/frontends/web/web_host.cpp), and what the tests
// read: the script's {vram:NAME} pictures, the key waits, the keys waiting.
window.kwPage = {
  present, videoMode, picture, persist, ended,
  waitKey: () => keys.waitKey(),
  peekKey: () => keys.peekKey(),
  shouldYield: () => keys.shouldYield(),
  yieldToPage: () => keys.yieldToPage(),
  state: {
    get dumps() { return script.dumps; },
    get waits() { return keys.waits; },
    get keys() { return keys.keys; },
  },
};

// The Emscripten module: the drive is mounted and laid out before main runs.
window.Module = {
  arguments: [],
  print: (text) => say(text),
  printErr: (text) => { say(text); console.error(text); },
  preRun: [() => {
    Module.addRunDependency('drive');
    storage.mount().then(() => {
      if (script.keys) Module.arguments.push(script.keys);
      resume();
      run.running = true;
      document.body.dataset.kw = 'busy';
      Module.removeRunDependency('drive');
    }, (err) => {
      say('KW cannot start: ' + err);
      document.body.dataset.kw = 'failed';
    });
  }],
};
start();
// The program, once the module it looks for is there.
const program = document.createElement('script');
program.src = 'kw-wasm.js';
program.async = true;
document.body.appendChild(program);
