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
//   onExit(code), onText(text), textElement   the end, and the text the intro writes (the player also
//                 keeps it, visually hidden, beside the canvas: selectable and read by screen readers)
//   onTitle(title)  once: the closing page's first row with a letter or digit, without the frame around
//                 it (startIntro.pageTitle), or the program file's name when no row has one
//   controls      elements of the host page for the player's control bar (a file chooser, say): they
//                 sit with the hint and "play again" where they cover nothing of the picture
//   keys          'focus' (default: keys only while the intro has the focus; a first click or tap
//                 only gives it the focus) or 'page' (every key of the page, as a full-page intro)
//   focus         true: take the focus at the start (a page of its own)
//   fullscreenElement   what Alt+Enter, F11 and a double click show fullscreen (default: the box)
//   replay        false: no "play again" control at the end
//   timeoutMs     how long a server may send nothing, before its answer or within it (default 20000)
// Each new picture raises a bubbling 'introdraw' event on the canvas with event.detail.time, clockMs,
// frames (the animation frames presented so far) and the waits so far (waits, atFrames; lateWaits: a
// display refresh late; maxLateMs; stoppedMs: how long the page got no animation frames). The latest
// run's Promise is also window.introExit.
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
    display: 'block', width: 'min(100cqw, 100cqh * 4 / 3)', height: 'min(100cqw * 3 / 4, 100cqh)',
    imageRendering: 'pixelated', outline: 'none', touchAction: 'manipulation', cursor: 'pointer',
  });
  canvas.tabIndex = 0;
  canvas.setAttribute('aria-label', 'the intro: any key or a tap goes on; Alt+Enter, F11 or a double click for fullscreen');
  box.append(canvas);
  const notice = {font: '14px/1.4 sans-serif', color: '#ddd', background: 'rgba(0,0,0,0.7)', padding: '0.3em 0.8em',
                  borderRadius: '0.3em', textAlign: 'center'};
  const message = make('div', {...notice, position: 'absolute', left: '50%', transform: 'translateX(-50%)', top: '40%',
                               maxWidth: '90%', color: '#fff', background: 'rgba(120,0,0,0.85)'},
                       {hidden: true, className: 'intro-message'});
  message.setAttribute('role', 'alert');
  // The text the intro writes, as text: visually hidden beside the canvas (the canvas shows it).
  const ownText = make('pre', {position: 'absolute', width: '1px', height: '1px', margin: '0', overflow: 'hidden',
                               clipPath: 'inset(50%)', whiteSpace: 'pre'}, {className: 'intro-text'});
  // The controls: the hint, "play again" and the host page's own, in one bar (startIntro.controlBar).
  const hint = make('div', {...notice, pointerEvents: 'none'}, {textContent: 'press a key or tap', className: 'intro-hint'});
  const replay = make('button', {...notice, cursor: 'pointer', border: '1px solid #888'},
                      {hidden: true, type: 'button', textContent: 'Play again', className: 'intro-replay'});
  const controls = startIntro.controlBar(box, canvas, [hint, replay, ...(options.controls || [])]);
  box.append(message, ownText);
  // Embedded, the first click or tap only gives the intro the focus; the hint says so until it has it.
  if (options.keys !== 'page' && !options.keyTarget) {
    const say = () => {
      hint.textContent = document.activeElement === canvas ? 'press a key or tap' : 'click or tap, then press a key';
      controls.layout();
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
    controls.ended();
    settle[how](value);
    return true;
  };
  const fail = (error) => {
    if (ended) return;
    hint.hidden = true;
    message.textContent = startIntro.sentence(error.message);
    message.hidden = false;
    end('reject', error);
  };
  const handle = Object.assign(exit, {
    stop() {
      end('resolve', null);
      if (runs.get(element) === handle) runs.delete(element);
      controls.stop();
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
  const seconds = `${Math.round(timeoutMs / 1000)} s`;
  const allowed = (url) => {
    const origin = new URL(url).origin;
    const origins = options.allowOrigins || [];
    return origin === location.origin || origins === '*' || (Array.isArray(origins) && origins.includes(origin));
  };
  // A URL of the page's (relative to it): only http and https, the page's own site or one it allows.
  const siteUrl = (written, base) => {
    const shown = String(written).length > 60 ? `${String(written).slice(0, 60)}…` : String(written);
    let url;
    try {
      url = new URL(written, base);
    } catch {
      url = null;
    }
    if (!url || (url.protocol !== 'http:' && url.protocol !== 'https:')) {
      throw new Error(`only a program file on this site can be played, not ${shown}`);
    }
    if (!allowed(url.href)) throw new Error(`${url.href} is on another site, which this page does not allow`);
    return url.href;
  };
  // A whole file, fetched: the server may go silent for at most timeoutMs, before its answer or within
  // its body (a slow transfer that still moves goes on), and the body may not be longer than maxBytes.
  async function fetchBytes(url, what, maxBytes = Infinity) {
    const abort = new AbortController();
    let silent = false;
    let timer = 0;
    const listen = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        silent = true;
        abort.abort();
      }, timeoutMs);
    };
    const tooLarge = () => new Error(`${what} is larger than any program file (more than ${maxBytes >> 20} MiB)`);
    listen();
    let response;
    try {
      response = await fetch(url, {cache: 'no-cache', signal: abort.signal});
    } catch (error) {
      clearTimeout(timer);
      if (silent) throw new Error(`the server did not answer for ${what} within ${seconds}`);
      throw new Error(`${what} could not be loaded (${error.message})`);
    }
    const refuse = (error) => {
      clearTimeout(timer);
      abort.abort();
      throw error;
    };
    if (!response.ok) refuse(new Error(`${what} could not be loaded (HTTP ${response.status})`));
    const length = response.headers.get('Content-Length');
    if (length !== null && Number(length) > maxBytes) refuse(tooLarge());
    const chunks = [];
    let size = 0;
    try {
      const reader = response.body.getReader();
      for (;;) {
        listen();
        const {done, value} = await reader.read();
        if (done) break;
        size += value.length;
        if (size > maxBytes) refuse(tooLarge());
        chunks.push(value);
      }
    } catch (error) {
      if (silent) throw new Error(`the server sent nothing for ${seconds} while sending ${what}`);
      if (size > maxBytes) throw error;
      throw new Error(`${what} could not be read to its end (${error.message})`);
    } finally {
      clearTimeout(timer);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  // The page's title: the first row of the closing page with a letter or digit, else the file's name.
  let titled = !options.onTitle;
  let written = '';
  const title = (part, lineBreak) => {
    if (titled) return;
    written += part + (lineBreak ? '\n' : '');
    for (const row of written.split('\n').slice(0, lineBreak ? undefined : -1)) {
      const found = startIntro.pageTitle(row);
      if (found) {
        titled = true;
        options.onTitle(found);
        return;
      }
    }
  };
  let fileName = '';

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
      fileName = chosen.file.name;
      chosenFiles = new Map(Array.from(options.files).filter((f) => f !== chosen.file).map((f) => [f.name, f]));
    } else {
      const programUrl = siteUrl(options.programFile || 'quorvantis', page);
      releaseBase = siteUrl(options.releaseBase || '.', options.releaseBase ? page : programUrl);
      if (!releaseBase.endsWith('/')) releaseBase += '/';
      fileName = decodeURIComponent(new URL(programUrl).pathname.split('/').pop()) || programUrl;
      program = await fetchBytes(programUrl, `the program file ${programUrl}`, startIntro.kMaxProgramBytes);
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
        textElement: options.textElement || ownText,
        onText: (part) => {
          title(part.replace(/\n$/, ''), part.endsWith('\n'));
          if (options.onText) options.onText(part);
        },
        keyTarget: options.keyTarget || (options.keys === 'page' ? window : null),
        fullscreenElement: options.fullscreenElement || box,
        maxStore: options.maxStore,
        onKey: () => {
          hint.hidden = true;
          controls.layout();
        },
        onVideoMode: (mode) => {
          if (mode === 3) hint.hidden = true;
          controls.layout();
        },
        onPicture: () => controls.started(),
        fail,
        onHost: (h) => { host = h; },
        onExit: (code, lastLine) => {
          hint.hidden = true;
          if (code !== 0 && code !== 255 && lastLine) {
            message.textContent = lastLine;
            message.hidden = false;
          }
          if (options.replay !== false) replay.hidden = false;
          if (!titled && fileName) {
            titled = true;
            options.onTitle(fileName);
          }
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

// The largest program file the page takes, fetched or chosen (its release files may have any size).
startIntro.kMaxProgramBytes = 64 * 1024 * 1024;

// A message as the page shows it: a sentence, capitalised unless it begins with a URL (kept as written).
startIntro.sentence = (text) => {
  const start = /^[a-z][a-z0-9+.-]*:\S/i.test(text) ? text : text.charAt(0).toUpperCase() + text.slice(1);
  return start.endsWith('.') ? start : `${start}.`;
};

// A row of a text screen as a page's title: '' unless it holds a letter or digit; without the frame
// around it (box-drawing, block and shape characters, and runs of ASCII frame characters set off by
// spaces, such as "..::" or "((" or "|"), its spaces run together.
startIntro.pageTitle = (row) => {
  if (!/[\p{L}\p{N}]/u.test(row)) return '';
  const lead = /^(?:[\s\u2500-\u25ff]|[-|+=*#~_.:()[\]{}<>\/\\!]+(?=[\s\u2500-\u25ff]|$))+/u;
  const trail = /(?:[\s\u2500-\u25ff]|(?<=^|[\s\u2500-\u25ff])[-|+=*#~_.:()[\]{}<>\/\\!]+)+$/u;
  return row.replace(lead, '').replace(trail, '').replace(/\s+/g, ' ');
};

// The player's controls (the hint, "play again", the host page's own) in one bar that covers nothing of
// the picture: in the margin below the 4:3 picture when the box has one tall enough, else in the margin
// beside it when that is wide enough, else over the picture's foot, where it shows only while the
// pointer moves over the box (and fades out kIdleMs after it stops) or one of its controls has the focus
// (Tab reaches every control). On a touch screen, which has no pointer to move, the bar over the picture
// shows only before the run's first picture and after its end. Returns {layout (after a control changed),
// started, ended, stop}.
startIntro.controlBar = (box, canvas, items) => {
  const kIdleMs = 2000;
  const kSideMinPx = 120;
  const bar = document.createElement('div');
  bar.className = 'intro-controls';
  Object.assign(bar.style, {position: 'absolute', display: 'flex', flexWrap: 'wrap', gap: '0.5em',
                            alignItems: 'center', justifyContent: 'center', alignContent: 'center',
                            boxSizing: 'border-box', padding: '0.4em', transition: 'opacity 0.4s'});
  bar.append(...items);
  box.append(bar);
  const touch = window.matchMedia('(any-pointer: coarse)').matches && !window.matchMedia('(any-pointer: fine)').matches;
  let place = 'over';
  let moved = false;  // the pointer moved within kIdleMs
  let idle = 0;
  let running = false;
  let over = null;     // the pointer's latest place over the box
  let stopped = false;

  function show() {
    const shown = place !== 'over' || moved || bar.matches(':focus-within') || (touch && !running);
    bar.style.opacity = shown ? '1' : '0';
    bar.style.pointerEvents = shown ? '' : 'none';
    bar.dataset.place = place;
    bar.dataset.shown = shown ? 'yes' : 'no';
  }
  function layout() {
    if (stopped) return;
    const outer = box.getBoundingClientRect();
    const picture = canvas.getBoundingClientRect();
    // The room the picture leaves, below and beside it: half of it when the picture is centred, all of
    // it when the picture moves up (or to the left) to make room for the bar.
    const spareH = outer.height - picture.height;
    const spareW = outer.width - picture.width;
    const visible = items.some((item) => !item.hidden);
    Object.assign(bar.style, {left: '0', right: '0', top: '', bottom: '0', width: '', height: '', flexDirection: 'row'});
    let alignItems = 'center';
    let justifyContent = 'center';
    const tall = bar.offsetHeight;
    if (!visible || tall <= spareH / 2) {
      place = 'below';
      bar.style.height = `${Math.max(0, spareH / 2)}px`;
    } else if (tall <= spareH) {
      place = 'below';
      alignItems = 'flex-start';
      bar.style.height = `${spareH}px`;
    } else {
      place = 'over';
      for (const room of [spareW / 2, spareW]) {
        if (room < kSideMinPx) continue;
        Object.assign(bar.style, {left: '', top: '0', width: `${room}px`, height: '', flexDirection: 'column'});
        if (bar.scrollWidth <= room && bar.offsetHeight <= outer.height) {
          place = 'beside';
          bar.style.height = '100%';
          if (room > spareW / 2) justifyContent = 'flex-start';
          break;
        }
      }
      if (place === 'over') Object.assign(bar.style, {left: '0', top: '', width: '', flexDirection: 'row'});
    }
    Object.assign(box.style, {alignItems, justifyContent});
    show();
  }
  function onMove(e) {
    if (e.pointerType === 'touch') return;
    // Browsers also send a move when what lies under a still pointer changes: only a new place counts.
    if (over && over.x === e.clientX && over.y === e.clientY) return;
    over = {x: e.clientX, y: e.clientY};
    moved = true;
    clearTimeout(idle);
    idle = setTimeout(() => {
      moved = false;
      show();
    }, kIdleMs);
    show();
  }
  const observer = new ResizeObserver(layout);
  observer.observe(box);
  box.addEventListener('pointermove', onMove);
  bar.addEventListener('focusin', show);
  bar.addEventListener('focusout', () => setTimeout(show, 0));
  layout();
  return {
    layout,
    started() {
      if (running) return;
      running = true;
      show();
    },
    ended() {
      running = false;
      layout();
    },
    stop() {
      stopped = true;
      observer.disconnect();
      clearTimeout(idle);
      box.removeEventListener('pointermove', onMove);
      // The host page's controls leave with the player (a later startIntro takes them again).
      for (const item of items.slice(2)) item.remove();
    },
  };
};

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
// the others. Program files are read whole; other files only at their end. A file that cannot be read
// (a folder given as a file) is passed over.
startIntro.chooseProgram = async (files) => {
  const names = new Set(files.map((f) => f.name));
  let best = null;
  for (const file of files) {
    if (file.size < 116 || file.size > startIntro.kMaxProgramBytes) continue;
    try {
      const tail = new Uint8Array(await file.slice(file.size - 116).arrayBuffer());
      const named = startIntro.releaseNames(tail).filter((name) => names.has(name) && name !== file.name).length;
      if (best && named <= best.named) continue;
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (startIntro.isProgramFile(bytes)) best = {file, bytes, named};
    } catch {
      // not readable: not the program file
    }
  }
  return best;
};

// The files of a drop (a DataTransfer, during its drop event): the files dropped, and those in each
// folder dropped (one level; folders inside it are passed over). Where the browser lists no entries,
// its list of files, of which any folder is passed over when it cannot be read.
startIntro.droppedFiles = async (transfer) => {
  const items = Array.from(transfer.items || []).filter((item) => item.kind === 'file');
  const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  const listed = Array.from(transfer.files || []);
  if (entries.length === 0 || entries.includes(null)) return listed;
  const fileOf = (entry) => new Promise((resolve) => entry.file(resolve, () => resolve(null)));
  const inside = (folder) => new Promise((resolve) => {
    const reader = folder.createReader();
    const all = [];
    const more = () => reader.readEntries((batch) => {
      if (batch.length === 0) {
        resolve(all);
      } else {
        all.push(...batch);
        more();
      }
    }, () => resolve(all));
    more();
  });
  const files = [];
  for (const entry of entries) {
    const level = entry.isDirectory ? await inside(entry) : [entry];
    for (const file of level.filter((e) => e.isFile)) {
      const got = await fileOf(file);
      if (got) files.push(got);
    }
  }
  return files;
};
