// KW's web page: the keys for the program's key waits, from the keyboard, a
// phone's on-screen keyboard, the touch screen, the mouse wheel and the
// page's buttons. Module is the Emscripten module (its key table).

// What a key wait answers once the page asked the program to end.
export const KEY_QUIT = -1;
const KEY_BUFFER = 16;        // keys waiting at most, like the palmtop's buffer
const YIELD_MS = 50;          // a busy program lets the page draw this often

// The keys waiting and the program's key wait. `taking()` is true while the
// program runs and takes keys, `quitting()` once the page asked it to end.
export class Keys {
  constructor({ taking, quitting }) {
    this.taking = taking;
    this.quitting = quitting;
    this.keys = [];        // keys typed, waiting for the program
    this.waiter = null;    // resolves the program's key wait
    this.waits = 0;        // key waits of the program that reached the page
    this.lastYield = 0;
    this.keyText = 0;      // a buffer in the program's memory for key names
  }

  // A key for the program: to its wait, or into the buffer (dropped when the
  // buffer is full); none while the program takes no keys.
  push(code) {
    if (!this.taking() || !code) return;
    if (this.waiter) {
      const wake = this.waiter;
      this.waiter = null;
      wake(code);
    } else if (this.keys.length < KEY_BUFFER) {
      this.keys.push(code);
    }
  }

  // A key waiting before the program starts (Enter to open the last text).
  pushFirst(code) {
    this.keys.push(code);
  }

  // The program's wait for a key ends with KEY_QUIT (the page asked it to end).
  interrupt() {
    if (this.waiter) {
      const wake = this.waiter;
      this.waiter = null;
      wake(KEY_QUIT);
    }
  }

  waitKey() {
    this.lastYield = performance.now();
    if (this.quitting()) return Promise.resolve(KEY_QUIT);
    if (this.keys.length) return Promise.resolve(this.keys.shift());
    this.waits++;
    document.body.dataset.kw = 'waiting';
    return new Promise((resolve) => {
      this.waiter = (code) => {
        document.body.dataset.kw = 'busy';
        resolve(code);
      };
    });
  }

  peekKey() {
    if (this.quitting()) return KEY_QUIT;
    return this.keys.length ? this.keys[0] : 0;
  }

  shouldYield() {
    return performance.now() - this.lastYield > YIELD_MS;
  }

  yieldToPage() {
    return new Promise((resolve) => setTimeout(() => {
      this.lastYield = performance.now();
      resolve();
    }, 0));
  }

  // The program's key code of a browser key name with its modifiers; 0 for
  // none.
  keyCode(key, mods) {
    if (!this.keyText) this.keyText = Module._malloc(64);
    Module.stringToUTF8(key, this.keyText, 64);
    return Module._kw_web_key(this.keyText, mods);
  }
}

// The page's keyboard, on-screen keyboard, touch screen, wheel and buttons
// given to `keys`; `canvas` is the page's picture, `$` finds an element by id.
export function listenForKeys(keys, canvas, $) {
  listenToKeyboards(keys, $);
  listenToPointers(keys, canvas);
  for (const b of document.querySelectorAll('button[data-key]')) {
    b.addEventListener('click', () => keys.push(Number(b.dataset.key)));
  }
}

// The keyboard, and a phone's on-screen keyboard.
function listenToKeyboards(keys, $) {
  document.addEventListener('keydown', (e) => {
    if (e.isComposing || !keys.taking()) return;
    if (e.target instanceof HTMLInputElement && e.target.id !== 'typed') return;
    const mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0);
    const code = keys.keyCode(e.key, mods);
    if (!code) return;
    // The browser keeps its own shortcuts (Ctrl or Cmd with a key).
    if (!(e.ctrlKey || e.metaKey) || e.altKey) e.preventDefault();
    keys.push(code);
  });

  // Characters typed on a phone's on-screen keyboard arrive as input.
  $('typing').addEventListener('click', () => $('typed').focus());
  $('typed').addEventListener('input', (e) => {
    const t = e.target;
    for (const ch of t.value) {
      const code = ch.codePointAt(0);
      if (code >= 32 && code <= 126) keys.push(code);
    }
    t.value = '';
  });
}

// The touch screen, the mouse and its wheel on the page.
function listenToPointers(keys, canvas) {
  // Touch and mouse on the page, as the window's clicks: a tap or click on its
  // right half is the next page (space), on its left half the previous one
  // (Left); a swipe to the left or right pages the same way, a swipe down
  // opens the menu.
  let down = null;
  canvas.addEventListener('pointerdown', (e) => {
    down = { x: e.clientX, y: e.clientY };
    e.preventDefault();
  });
  canvas.addEventListener('pointerup', (e) => {
    if (!down) return;
    const dx = e.clientX - down.x;
    const dy = e.clientY - down.y;
    down = null;
    const swipe = 40;
    if (Math.abs(dy) > swipe && Math.abs(dy) > Math.abs(dx)) {
      if (dy > 0) keys.push(0xC800);
      return;
    }
    if (Math.abs(dx) > swipe) {
      keys.push(dx < 0 ? 32 : 0x4B00);
      return;
    }
    const r = canvas.getBoundingClientRect();
    const px = Math.floor((e.clientX - r.left) * 128 / r.width);
    const py = Math.floor((e.clientY - r.top) * 240 / r.height);
    keys.push(Module._kw_web_click_key(px, py));
  });

  // The mouse wheel as in the window: scrolled down the next page.
  let wheelRest = 0;
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    wheelRest += e.deltaMode === 0 ? e.deltaY / 100 : e.deltaY;
    const notches = Math.trunc(wheelRest);
    if (!notches) return;
    wheelRest -= notches;
    keys.push(Module._kw_web_wheel_key(-notches));
  }, { passive: false });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
}
