// The page's side of the web host, inside the module: the clock, the waits, keys and clicks, the files
// fetched from the release folder, the canvas and the page text. The C++ side (web_host.cpp) reaches it as
// Module.introHost; startIntro (start_intro.js) passes the page's choices in as Module.introOptions.
Module.introHost = (() => {
  const options = Module.introOptions || {};
  const canvas = options.canvas;
  // The intro's clock: milliseconds since its run started (startClock, from the entry point).
  let startMs = performance.now();
  const now = () => performance.now() - startMs;
  const startClock = () => { startMs = performance.now(); };

  // Waits: a timer to just before the deadline, then zero-delay message-channel turns until it has passed.
  // Timers are only ever set from message turns or from the intro's own run, never from a timer's
  // callback, so browsers never clamp them as nested timers (4 ms).
  const kTimerMarginMs = 1.5;
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => turns.shift()();
  const turn = (f) => {
    turns.push(f);
    channel.port2.postMessage(null);
  };
  // How late the waits woke (for observers: the 'introdraw' event's detail).
  const wakes = {waits: 0, lateWaits: 0, maxLateMs: 0};
  const kLateMs = 0.5;
  function waitUntil(deadlineMs) {
    return new Promise((resolve) => {
      const check = () => {
        const left = deadlineMs - now();
        if (left <= 0) {
          ++wakes.waits;
          if (-left > kLateMs) ++wakes.lateWaits;
          wakes.maxLateMs = Math.max(wakes.maxLateMs, -left);
          resolve();
        } else if (left > kTimerMarginMs) {
          setTimeout(() => turn(check), left - kTimerMarginMs);
        } else {
          turn(check);
        }
      };
      check();
    });
  }

  // Keys: a queue that the intro's PumpInput empties; [character code, scan code] or 'break'.
  const keys = [];
  let keyWaiter = null;
  function post(key) {
    keys.push(key);
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
  }
  // The next input as one number: -1 none, -2 the break keystroke, else ch | scan << 8.
  function nextInput() {
    if (keys.length === 0) return -1;
    const key = keys.shift();
    return key === 'break' ? -2 : key[0] | (key[1] << 8);
  }
  function waitForKey() {
    return keys.length > 0 ? Promise.resolve() : new Promise((resolve) => { keyWaiter = resolve; });
  }

  // The PC keyboard as the BIOS sees it, from the page's key events (US layout scan codes).
  const kScanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0a, Digit0: 0x0b, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e,
    Tab: 0x0f, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, KeyA: 0x1e,
    KeyS: 0x1f, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26,
    Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2b, KeyZ: 0x2c, KeyX: 0x2d, KeyC: 0x2e,
    KeyV: 0x2f, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35,
    NumpadMultiply: 0x37, Space: 0x39, NumpadSubtract: 0x4a, NumpadAdd: 0x4e, NumpadEnter: 0x1c,
    NumpadDivide: 0x35,
  };
  // Keys without a character code: 0 and then this scan code.
  const kExtendedScanCodes = {
    F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
    F11: 0x85, F12: 0x86, Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d,
    End: 0x4f, ArrowDown: 0x50, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  // Keys the BIOS keeps to itself.
  const kIgnored = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
                            'ScrollLock', 'Dead', 'Unidentified', 'Process', 'Compose', 'ContextMenu']);

  // One key press: null (not a key), 'fullscreen', 'break' or [character code, scan code].
  function translateKey(e) {
    if (e.altKey && (e.key === 'Enter' || e.code === 'Enter' || e.code === 'NumpadEnter')) return 'fullscreen';
    if (e.key === 'F11' && !e.ctrlKey && !e.altKey) return 'fullscreen';
    if (e.metaKey || kIgnored.has(e.key)) return null;
    if (e.ctrlKey && (e.code === 'Pause' || e.key === 'Pause' || e.key === 'Cancel')) return 'break';
    const scan = kScanCodes[e.code] || 0;
    if (/^Key[A-Z]$/.test(e.code)) {
      const letter = e.code.charCodeAt(3) - 65;
      if (e.altKey) return [0, scan];
      if (e.ctrlKey) return [letter + 1, scan];
    }
    if (e.altKey && /^Digit[0-9]$/.test(e.code)) {
      const digit = e.code.charCodeAt(5) - 48;
      return [0, digit === 0 ? 0x81 : 0x78 + digit - 1];
    }
    const extended = kExtendedScanCodes[e.key] || kExtendedScanCodes[e.code];
    if (extended) return [0, extended];
    if (e.altKey) return null;
    switch (e.key) {
      case 'Enter': return [e.ctrlKey ? 10 : 13, 0x1c];
      case 'Escape': return [27, 0x01];
      case 'Backspace': return [e.ctrlKey ? 127 : 8, 0x0e];
      case 'Tab': return e.shiftKey ? [0, 0x0f] : [9, 0x0f];
      default: break;
    }
    if (e.key.length === 1) {
      const code = e.key.charCodeAt(0);
      return code >= 32 && code < 127 ? [code, scan] : [0, scan];
    }
    return null;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    const element = options.fullscreenElement || canvas;
    if (element && element.requestFullscreen) element.requestFullscreen().catch(() => {});
  }

  function onKeyDown(e) {
    const key = translateKey(e);
    if (key === null) return;
    // Browser shortcuts with Ctrl or Alt keep working (the key still reaches the intro).
    if (!e.ctrlKey && !e.altKey || key === 'fullscreen' || key === 'break') e.preventDefault();
    if (key === 'fullscreen') {
      if (!e.repeat) toggleFullscreen();
      return;
    }
    post(key);
  }

  // A click or tap is a space bar press; a double click toggles fullscreen instead (the first click of it
  // waits that long to know).
  const kDoubleClickMs = 250;
  let pendingClick = null;
  function onClick(e) {
    if (e.detail >= 2) {
      clearTimeout(pendingClick);
      pendingClick = null;
      toggleFullscreen();
      return;
    }
    clearTimeout(pendingClick);
    pendingClick = setTimeout(() => {
      pendingClick = null;
      post([32, 0x39]);
    }, kDoubleClickMs);
  }

  const keyTarget = options.keyTarget || window;
  keyTarget.addEventListener('keydown', onKeyDown);
  if (canvas) canvas.addEventListener('click', onClick);

  // Files: fetched once from the release folder and kept for the page; a missing one is absent.
  const kMaxOpenFiles = 64;
  const programUrl = options.programUrl || '';
  const releaseBase = options.releaseBase || '';
  const fetched = new Map();
  const openFiles = new Map();
  let nextHandle = 1;
  function fetchFile(url) {
    if (!fetched.has(url)) {
      // A redirect (a folder of that name) is not a regular file.
      const bytes = fetch(url, {cache: 'no-cache', redirect: 'manual'})
                        .then(async (response) => {
                          if (response.ok) return {bytes: new Uint8Array(await response.arrayBuffer())};
                          return {error: response.status === 404 || response.status === 410 ? 2 : 5};
                        })
                        .catch(() => ({error: 2}));
      fetched.set(url, bytes);
    }
    return fetched.get(url);
  }
  if (programUrl) fetchFile(programUrl);  // while the WebAssembly compiles

  // A handle (>= 1), or minus the DOS error number.
  async function openFile(name) {
    let url;
    if (name === programUrl) {
      url = programUrl;
    } else if (name === '') {
      return -2;
    } else if (name === '.' || name === '..') {
      return -5;  // a folder
    } else if (name.includes('/') || name.includes('\\')) {
      return -3;  // the release folder has no folders of its own
    } else {
      url = new URL(encodeURIComponent(name), releaseBase).href;
    }
    const file = await fetchFile(url);
    if (file.error) return -file.error;
    if (openFiles.size >= kMaxOpenFiles) return -4;
    const handle = nextHandle++;
    openFiles.set(handle, file.bytes);
    return handle;
  }
  function fileSize(handle) {
    const bytes = openFiles.get(handle);
    return bytes ? bytes.length : -6;
  }
  function readFileAt(handle, position, destination, count) {
    const bytes = openFiles.get(handle);
    if (!bytes) return -6;
    if (position < 0 || position >= bytes.length) return 0;
    const part = bytes.subarray(position, Math.min(bytes.length, position + count));
    HEAPU8.set(part, destination);
    return part.length;
  }
  function closeFile(handle) { return openFiles.delete(handle) ? 0 : 6; }

  // The canvas: its backing store is the picture, 320x200 or 720x400 RGBA.
  const context = canvas ? canvas.getContext('2d', {alpha: false}) : null;
  let image = null;
  // Every new picture also goes out as a bubbling 'introdraw' event from the canvas, with the time, the
  // number of frames the intro had presented when the adapter was latched, and the waits so far: how many,
  // how many woke more than 0.5 ms late, the latest wake-up (for observers and tests).
  function putPicture(pointer, width, height, frames) {
    if (!context) return;
    if (canvas.width !== width || canvas.height !== height || image === null) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
    }
    image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
    context.putImageData(image, 0, 0);
    const detail = Object.assign({time: performance.now(), clockMs: now(), frames}, wakes);
    canvas.dispatchEvent(new CustomEvent('introdraw', {bubbles: true, detail}));
  }

  let drawing = true;
  function drawLoop() {
    if (!drawing) return;
    if (runtimeInitialized) Module['_web_draw']();
    requestAnimationFrame(drawLoop);
  }
  requestAnimationFrame(drawLoop);

  // The page text: what the intro writes to standard output and its console, as a terminal shows it.
  let pageText = '';
  function addText(text, lineBreak) {
    if (lineBreak) text += '\n';
    pageText += text;
    if (options.textElement) {
      options.textElement.textContent = pageText;
      options.textElement.hidden = false;
    }
    if (options.onText) options.onText(text);
  }

  function finish(code) {
    keyTarget.removeEventListener('keydown', onKeyDown);
    if (canvas) canvas.removeEventListener('click', onClick);
    clearTimeout(pendingClick);
    // One last picture (the closing page), then the canvas keeps it.
    Module['_web_draw']();
    drawing = false;
    if (options.onExit) options.onExit(code);
  }

  Module['print'] = (line) => {
    console.log(line);
    addText(line, true);
  };
  Module['printErr'] = (line) => console.error(line);

  return {
    now, startClock, waitUntil, nextInput, waitForKey, post, openFile, fileSize, readFileAt, closeFile, putPicture,
    addText, finish, programUrl,
  };
})();
