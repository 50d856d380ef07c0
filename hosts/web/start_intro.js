// SPDX-License-Identifier: GPL-3.0-or-later
// The player: startIntro(element, options) plays a program file in any element of any page. After
// <script src="intro.js">:
//
//   const run = startIntro(document.getElementById('intro'), {programFile: 'quorvantis'});
//   const exitCode = await run;  // or run.stop()
//
// The player makes its own box, canvas and notices inside the element (4:3, letter-boxed on black,
// crisp; a <canvas> given instead is moved into that box), so the host page needs no CSS. The run's
// Promise resolves with the exit code (0; 255 after the break keystroke; a runtime error's number), with
// null when stop() ended it (or a later startIntro on the same element), and rejects with an Error whose
// message is the sentence the page shows when the intro cannot be loaded: the web intro (intro.js,
// intro.wasm) or the program file missing, broken or not a program file, the page opened from file://, a
// request without an answer. Options (docs/web.md has the full list and a host page):
//   programFile   the program file's URL, relative to the page (default 'quorvantis'); only the page's
//                 own origin unless allowOrigins names its origin ('*': any)
//   releaseBase   the release files' folder URL (default: the program file's folder)
//   files         File objects chosen by the visitor instead (the program file and its release files;
//                 the program file is the one whose trailer names the others)
//   onExit(code), onText(text), textElement   the end, and the text the intro writes
//   keys          'focus' (default: keys only while the intro has the focus; a first click or tap
//                 only gives it the focus) or 'page' (every key of the page, as a full-page intro)
//   focus         true: take the focus at the start (a page of its own)
//   fullscreenElement   what Alt+Enter, F11 and a double click show fullscreen (default: the box)
//   replay        false: no "play again" control at the end
//   timeoutMs     how long a request may go unanswered (default 20000)
// Each new picture raises a bubbling 'introdraw' event on the canvas with event.detail.time, clockMs,
// frames (the animation frames presented so far) and the waits so far (waits; lateWaits: more than one
// refresh late; maxLateMs). The latest run's Promise is also window.introExit.
function startIntro(element, options = {}) {
  const runs = startIntro.runs || (startIntro.runs = new WeakMap());
  if (typeof element === 'string') element = document.querySelector(element);
  if (!(element instanceof Element)) {
    return Object.assign(Promise.reject(new TypeError('startIntro needs an element to play in')), {stop() {}});
  }
  const previous = runs.get(element);
  if (previous) previous.stop();

  const style = (node, css) => Object.assign(node.style, css);
  const make = (tag, css, props = {}) => {
    const node = Object.assign(document.createElement(tag), props);
    style(node, css);
    return node;
  };
  // The box: the element's size (4:3 of its width where the element has no height of its own).
  const givenCanvas = element instanceof HTMLCanvasElement ? element : null;
  const box = make('div', {
    position: 'relative', width: '100%', height: '100%', background: '#000', display: 'flex',
    alignItems: 'center', justifyContent: 'center', overflow: 'hidden', containerType: 'size',
  }, {className: 'intro-player'});
  if (givenCanvas) {
    givenCanvas.replaceWith(box);
  } else {
    element.append(box);
  }
  if (box.clientHeight === 0) style(box, {height: 'auto', aspectRatio: '4 / 3'});
  const canvas = givenCanvas || make('canvas', {});
  style(canvas, {
    display: 'block', width: 'min(100cqw, 133.333cqh)', height: 'min(75cqw, 100cqh)',
    imageRendering: 'pixelated', outline: 'none', touchAction: 'manipulation', cursor: 'pointer',
  });
  canvas.tabIndex = 0;
  canvas.setAttribute('aria-label', 'the intro: any key or a tap goes on; Alt+Enter, F11 or a double click for fullscreen');
  box.append(canvas);
  const notice = {position: 'absolute', left: '50%', transform: 'translateX(-50%)', maxWidth: '90%',
                  font: '14px/1.4 sans-serif', color: '#ddd', background: 'rgba(0,0,0,0.7)', padding: '0.3em 0.8em',
                  borderRadius: '0.3em', textAlign: 'center'};
  const hint = make('div', {...notice, bottom: '1em', pointerEvents: 'none'}, {textContent: 'press a key or tap',
                                                                             className: 'intro-hint'});
  const message = make('div', {...notice, top: '40%', color: '#fff', background: 'rgba(120,0,0,0.85)'},
                       {hidden: true, className: 'intro-message'});
  message.setAttribute('role', 'alert');
  const replay = make('button', {...notice, bottom: '1em', cursor: 'pointer', border: '1px solid #888'},
                      {hidden: true, type: 'button', textContent: 'Play again', className: 'intro-replay'});
  box.append(hint, message, replay);
  // Embedded, the first click or tap only gives the intro the focus; the hint says so until it has it.
  if (options.keys !== 'page' && !options.keyTarget) {
    const say = () => {
      hint.textContent = document.activeElement === canvas ? 'press a key or tap' : 'click or tap, then press a key';
    };
    canvas.addEventListener('focus', say);
    canvas.addEventListener('blur', say);
    say();
  }
  if (options.focus) canvas.focus({preventScroll: true});

  let host = null;
  let ended = false;
  let settle = null;
  const exit = new Promise((resolve, reject) => { settle = {resolve, reject}; });
  const end = (how, value) => {
    if (ended) return false;
    ended = true;
    if (host) host.stop();
    settle[how](value);
    return true;
  };
  const fail = (error) => {
    if (ended) return;
    hint.hidden = true;
    message.textContent = error.message.charAt(0).toUpperCase() + error.message.slice(1) + '.';
    message.hidden = false;
    end('reject', error);
  };
  const handle = Object.assign(exit, {
    stop() {
      end('resolve', null);
      if (runs.get(element) === handle) runs.delete(element);
      if (givenCanvas) {
        givenCanvas.removeAttribute('style');
        box.replaceWith(givenCanvas);
      } else {
        box.remove();
      }
    },
  });
  runs.set(element, handle);
  window.introExit = handle;

  replay.addEventListener('click', () => startIntro(givenCanvas || element, options));

  const page = document.baseURI;
  const timeoutMs = options.timeoutMs || 20000;
  const allowed = (url) => {
    const origin = new URL(url).origin;
    const origins = options.allowOrigins || [];
    return origin === location.origin || origins === '*' || (Array.isArray(origins) && origins.includes(origin));
  };
  async function timedFetch(url, what) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    try {
      return await fetch(url, {cache: 'no-cache', signal: abort.signal});
    } catch (error) {
      if (abort.signal.aborted) throw new Error(`the server did not answer for ${what} within ${Math.round(timeoutMs / 1000)} s`);
      throw new Error(`${what} could not be loaded (${error.message})`);
    } finally {
      clearTimeout(timer);
    }
  }
  async function fetchBytes(url, what) {
    const response = await timedFetch(url, what);
    if (!response.ok) throw new Error(`${what} could not be loaded (HTTP ${response.status})`);
    try {
      return new Uint8Array(await response.arrayBuffer());
    } catch (error) {
      throw new Error(`${what} could not be read to its end (${error.message})`);
    }
  }

  (async () => {
    if (location.protocol === 'file:') {
      throw new Error('this page has to come from a web server: browsers run no WebAssembly from a file:// page ' +
                      '(serve its folder, for example with "python3 -m http.server" run in it, then open ' +
                      'http://localhost:8000/; any static server will do)');
    }
    let program;
    let programName;
    let releaseBase = '';
    let chosenFiles = null;
    if (options.files && options.files.length > 0) {
      const chosen = await startIntro.chooseProgram(Array.from(options.files));
      if (!chosen) throw new Error('none of the chosen files is a program file of an intro');
      program = chosen.bytes;
      programName = `chosen:/${chosen.file.name}`;
      chosenFiles = new Map(Array.from(options.files).filter((f) => f !== chosen.file).map((f) => [f.name, f]));
    } else {
      const programUrl = new URL(options.programFile || 'quorvantis', page).href;
      releaseBase = new URL(options.releaseBase || '.', options.releaseBase ? page : programUrl).href;
      if (!releaseBase.endsWith('/')) releaseBase += '/';
      for (const url of [programUrl, releaseBase]) {
        if (!allowed(url)) throw new Error(`${url} is on another site, which this page does not allow`);
      }
      program = await fetchBytes(programUrl, `the program file ${programUrl}`);
      if (!startIntro.isProgramFile(program)) throw new Error(`${programUrl} is not a program file of an intro`);
      programName = programUrl;
    }
    if (ended) return;
    const scriptUrl = startIntro.scriptUrl || page;
    const wasmUrl = new URL('intro.wasm', scriptUrl).href;
    const wasm = await fetchBytes(wasmUrl, `the web intro ${wasmUrl}`);
    if (ended) return;
    let compiled;
    try {
      compiled = await WebAssembly.compile(wasm);
    } catch {
      throw new Error(`the web intro ${wasmUrl} is damaged`);
    }
    if (ended) return;
    await createIntroModule({
      introOptions: {
        canvas, programName, programBytes: program, releaseBase, chosenFiles, timeoutMs,
        textElement: options.textElement || null,
        onText: options.onText || null,
        keyTarget: options.keyTarget || (options.keys === 'page' ? window : null),
        fullscreenElement: options.fullscreenElement || box,
        maxStore: options.maxStore,
        onKey: () => { hint.hidden = true; },
        onVideoMode: (mode) => { if (mode === 3) hint.hidden = true; },
        fail,
        onHost: (h) => { host = h; },
        onExit: (code, lastLine) => {
          hint.hidden = true;
          if (code !== 0 && code !== 255 && lastLine) {
            message.textContent = lastLine;
            message.hidden = false;
          }
          if (options.replay !== false) replay.hidden = false;
          if (end('resolve', code) && options.onExit) options.onExit(code);
        },
      },
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), fail);
        return {};
      },
      // The module stopped without an exit code (a fault): the run fails with the reason.
      onAbort: (what) => fail(new Error(`the intro stopped: ${what}`)),
      locateFile: (file) => new URL(file, scriptUrl).href,
    });
    if (ended && host) host.stop();
  })().catch(fail);
  return handle;
}
startIntro.scriptUrl = document.currentScript ? document.currentScript.src : '';

// Whether bytes are a program file: the trailer's four picture offsets each point at a picture ('BM')
// inside the file, before the trailer.
startIntro.isProgramFile = (bytes) => {
  const kTrailerBytes = 116;
  if (bytes.length < kTrailerBytes + 4 * 2) return false;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  for (let slot = 0; slot < 4; ++slot) {
    const offset = view.getUint32(bytes.length - kTrailerBytes + 4 * slot, true);
    if (offset + 2 > bytes.length - kTrailerBytes || bytes[offset] !== 0x42 || bytes[offset + 1] !== 0x4d) return false;
  }
  return true;
};

// The release names in a program file's trailer (92 bytes at 100 before the end, each byte XOR its index:
// up to seven records of a length byte and 12 characters).
startIntro.releaseNames = (bytes) => {
  const names = [];
  const list = bytes.subarray(bytes.length - 100, bytes.length - 8);
  for (let k = 0; k < 7; ++k) {
    const length = list[13 * k] ^ (13 * k);
    if (length === 0 || length > 12) break;
    let name = '';
    for (let i = 1; i <= length; ++i) name += String.fromCharCode(list[13 * k + i] ^ (13 * k + i));
    names.push(name);
  }
  return names;
};

// Of the chosen files, the program file: one that is a program file and whose trailer names the most of
// the others. Program files are read whole; other files only at their end.
startIntro.chooseProgram = async (files) => {
  const names = new Set(files.map((f) => f.name));
  let best = null;
  for (const file of files) {
    if (file.size < 116 || file.size > 64 * 1024 * 1024) continue;
    const tail = new Uint8Array(await file.slice(file.size - 116).arrayBuffer());
    const named = startIntro.releaseNames(tail).filter((name) => names.has(name) && name !== file.name).length;
    if (best && named <= best.named) continue;
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (startIntro.isProgramFile(bytes)) best = {file, bytes, named};
  }
  return best;
};
