// SPDX-License-Identifier: GPL-3.0-or-later
// The intro maker's page: a group's texts, four pictures and release files, its screens seen as it
// edits them and its intro packed for Linux, Windows and the web, all in the browser. The packing is
// introtool's own code (maker_core.wasm) running in a worker (maker_worker.js); this file only moves
// what the visitor gives to it and shows what comes back. Nothing is sent anywhere: the page fetches
// only its own files (the bare intros only when their target is packed).
//
// For scripts: each download also raises a 'makerdownload' event on the document with
// detail {target, fileName, blob}, and each update of the screens a 'makerscreens' event with
// detail {ms}, the time from the edit to the screens painted; <html data-preview> is "pending" from an
// edit until what follows from it is shown, then "done".
/* global fflate, startIntro */
'use strict';

(() => {
  const kSlots = [
    {slot: 'integrity', title: 'Integrity check', width: 257, height: 200},
    {slot: 'altered', title: 'Release altered', width: 155, height: 200},
    {slot: 'farewell', title: 'Farewell', width: 197, height: 200},
    {slot: 'logo', title: 'Logo', width: 568, height: 142},
  ];
  const kScreens = ['passed', 'altered', 'report', 'animation', 'farewell', 'closing'];
  const kBareIntros = {linux: 'bare-intro', windows: 'bare-intro.exe'};
  const kDebounceMs = 150;

  const $ = (selector) => document.querySelector(selector);
  const textsArea = $('#texts');
  const problemsList = $('#problems');
  const statusLine = $('#status');
  const packState = $('#pack-state');
  const screensState = $('#screens-state');
  const ditherBox = $('#dither');
  const nameInput = $('#name');

  // ---- The worker and its calls -------------------------------------------------------------------
  const worker = new Worker('maker_worker.js');
  let nextCall = 1;
  const pending = new Map();
  worker.onmessage = (event) => {
    const {id, result, error} = event.data;
    const call = pending.get(id);
    pending.delete(id);
    if (error !== undefined) call.reject(new Error(error));
    else call.resolve(result);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    say(`The packer could not be loaded (maker_core.js, maker_core.wasm): ${event.message || 'no answer'}`);
    for (const call of pending.values()) call.reject(new Error('the packer stopped'));
    pending.clear();
  };
  function call(op, args = {}, transfer = []) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, {resolve, reject});
      worker.postMessage({id, op, args}, transfer);
    });
  }

  function say(text) {
    statusLine.textContent = text;
  }

  // ---- What the group has given ------------------------------------------------------------------
  const given = {
    pictures: {},  // slot -> {bytes, fileName, version}
    release: [],   // File objects
    defaults: null,
  };
  let pictureVersion = 0;
  const fitsShown = {};  // slot -> the fit key the page shows

  const slotViews = {};
  const template = $('#slot-template');
  for (const {slot, title, width, height} of kSlots) {
    const node = template.content.firstElementChild.cloneNode(true);
    node.dataset.slot = slot;
    node.querySelector('.slot-title').textContent = `${title} (${width}×${height})`;
    const input = node.querySelector('input');
    input.name = slot;
    input.id = `picture-${slot}`;
    const source = node.querySelector('canvas.source');
    const fitted = node.querySelector('canvas.fitted');
    for (const canvas of [source, fitted]) {
      canvas.width = width;
      canvas.height = height;
    }
    source.setAttribute('aria-label', `the ${slot} picture as given`);
    fitted.setAttribute('aria-label', `the ${slot} picture as the intro shows it`);
    input.addEventListener('change', async () => {
      if (input.files.length > 0) await takePicture(slot, input.files[0]);
    });
    node.addEventListener('dragover', (e) => e.preventDefault());
    node.addEventListener('drop', async (e) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.dataTransfer.files.length > 0) await takePicture(slot, e.dataTransfer.files[0]);
    });
    template.parentElement.append(node);
    slotViews[slot] = {node, source, fitted, lines: node.querySelector('.fit-lines'),
                       file: node.querySelector('.slot-file')};
  }

  async function setPicture(slot, bytes, fileName) {
    const version = ++pictureVersion;
    given.pictures[slot] = {bytes, fileName, version};
    slotViews[slot].file.textContent = fileName;
    await call('setPicture', {slot, bytes: bytes.slice(), version});
  }

  async function takePicture(slot, file) {
    await setPicture(slot, new Uint8Array(await file.arrayBuffer()), file.name);
    schedulePreview();
  }

  async function startFromDefaults() {
    const defaults = given.defaults;
    textsArea.value = defaults.texts;
    for (const {slot} of kSlots) await setPicture(slot, defaults.pictures[slot], `${slot}.png (the default)`);
    schedulePreview();
  }

  // A folder made by `introtool init`, as its files or a zip: texts.toml and SLOT.png / SLOT.bmp, by name
  // (wherever they sit in the folder). Returns what was taken.
  async function takeFolder(files) {
    const byName = new Map();
    for (const file of files) {
      if (/\.zip$/i.test(file.name)) {
        const entries = fflate.unzipSync(new Uint8Array(await file.arrayBuffer()));
        for (const [path, bytes] of Object.entries(entries)) {
          if (!path.endsWith('/')) byName.set(baseName(path).toLowerCase(), {name: baseName(path), bytes});
        }
      } else {
        byName.set(file.name.toLowerCase(), {name: file.name, file});
      }
    }
    const bytesOf = async (entry) => entry.bytes || new Uint8Array(await entry.file.arrayBuffer());
    const taken = [];
    const texts = byName.get('texts.toml');
    if (texts) {
      textsArea.value = new TextDecoder().decode(await bytesOf(texts));
      taken.push(texts.name);
    }
    for (const {slot} of kSlots) {
      const entry = byName.get(`${slot}.png`) || byName.get(`${slot}.bmp`);
      if (!entry) continue;
      await setPicture(slot, await bytesOf(entry), entry.name);
      taken.push(entry.name);
    }
    say(taken.length > 0 ? `Taken from the folder: ${taken.join(', ')}.`
                         : 'The folder holds no texts.toml and no picture named after a slot (integrity.png, …).');
    schedulePreview();
    return taken;
  }

  function baseName(path) {
    return path.split(/[\\/]/).pop();
  }

  async function takeRelease(files) {
    given.release = Array.from(files);
    const list = $('#release-list');
    list.replaceChildren(...given.release.map((file) => {
      const item = document.createElement('li');
      item.textContent = `${file.name} (${file.size.toLocaleString('en')} bytes)`;
      return item;
    }));
    $('#checksum').textContent = given.release.length > 0 ? 'Computing the checksum…' : '';
    await call('setRelease', {files: given.release});
    schedulePreview();
    const value = await call('checksum');
    $('#checksum').textContent = given.release.length > 0
      ? `Checksum of the ${given.release.length} release file(s): ${(value >>> 0).toString(16).padStart(8, '0')}` : '';
  }

  // ---- The live view ------------------------------------------------------------------------------
  let previewTimer = 0;
  let previewRunning = false;
  let previewAgain = false;
  let editStart = 0;  // when the first edit not yet shown was made
  let program = null;  // the latest packed program file (web target)

  // The page's state for scripts: <html data-preview="pending"> from an edit until its screens (or its
  // problems) are shown, then "done".
  function schedulePreview() {
    document.documentElement.dataset.preview = 'pending';
    if (!editStart) editStart = performance.now();
    clearTimeout(previewTimer);
    previewTimer = setTimeout(runPreview, kDebounceMs);
  }

  async function runPreview() {
    if (previewRunning) {
      previewAgain = true;
      return;
    }
    if (!given.defaults) return;
    previewRunning = true;
    const started = editStart;
    editStart = 0;
    try {
      const result = await call('preview', {texts: textsArea.value, dither: ditherBox.checked, fitsShown: {...fitsShown}});
      showProblems(result.problems.concat(result.packProblems));
      for (const [slot, fit] of Object.entries(result.fits)) showFit(slot, fit);
      if (result.screens) {
        program = result.program;
        if (!played) play({focus: false});
        for (const name of kScreens) paint($(`[data-screen="${name}"]`), result.screens[name]);
        const ms = performance.now() - started;
        screensState.textContent = `Updated in ${Math.round(ms)} ms.`;
        document.dispatchEvent(new CustomEvent('makerscreens', {detail: {ms}}));
      } else {
        screensState.textContent = 'Not updated while a problem stands.';
      }
      // What the status said of an earlier step (a folder taken) stays; a failure is cleared.
      if (/^The preview failed/.test(statusLine.textContent)) say('Ready.');
    } catch (error) {
      say(`The preview failed: ${error.message}`);
    } finally {
      previewRunning = false;
      if (previewAgain) {
        previewAgain = false;
        runPreview();
      } else if (!editStart) {
        document.documentElement.dataset.preview = 'done';
      }
    }
  }

  function paint(canvas, rgba) {
    const width = canvas.width;
    const height = canvas.height;
    if (!rgba || rgba.length !== width * height * 4) return;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width, height), 0, 0);
  }

  function paintPicture(canvas, rgba, width, height) {
    canvas.width = width;
    canvas.height = height;
    paint(canvas, rgba);
  }

  function showFit(slot, fit) {
    const view = slotViews[slot];
    fitsShown[slot] = fit.key;
    view.lines.textContent = fit.lines.concat(fit.problem ? [fit.problem] : []).join('\n');
    view.node.classList.toggle('refused', Boolean(fit.problem));
    if (fit.width && fit.height) {
      if (fit.source) paintPicture(view.source, fit.source, fit.width, fit.height);
      if (fit.fitted && !fit.problem) paintPicture(view.fitted, fit.fitted, fit.width, fit.height);
      else view.fitted.getContext('2d').clearRect(0, 0, view.fitted.width, view.fitted.height);
    }
  }

  // A problem line names its place in the texts as FILE:LINE:COLUMN: (the column in characters).
  function showProblems(lines) {
    problemsList.replaceChildren(...lines.map((line) => {
      const item = document.createElement('li');
      const place = /^[^:]*:(\d+):(\d+):/.exec(line);
      if (place) {
        const link = document.createElement('a');
        link.href = '#texts';
        link.textContent = line;
        link.addEventListener('click', (e) => {
          e.preventDefault();
          goTo(Number(place[1]), Number(place[2]));
        });
        item.append(link);
      } else {
        item.textContent = line;
      }
      return item;
    }));
    $('#no-problems').hidden = lines.length > 0;
  }

  // Puts the caret at a line and column (1-based, the column counted in characters) of the texts.
  function goTo(line, column) {
    const text = textsArea.value;
    let offset = 0;
    for (let l = 1; l < line && offset <= text.length; ++l) {
      const next = text.indexOf('\n', offset);
      if (next < 0) break;
      offset = next + 1;
    }
    for (let c = 1; c < column && offset < text.length && text[offset] !== '\n'; ++c) {
      offset += text.codePointAt(offset) > 0xffff ? 2 : 1;
    }
    textsArea.focus();
    textsArea.setSelectionRange(offset, offset);
    // Scrolls the line into view: the textarea's line height times the lines above.
    const lineHeight = parseFloat(getComputedStyle(textsArea).lineHeight) || 16;
    textsArea.scrollTop = Math.max(0, (line - 3) * lineHeight);
  }

  // ---- The player ---------------------------------------------------------------------------------
  // Plays the latest packed program file with the release files (from its start: a restart when it
  // plays already). The first one plays by itself without taking the focus from the texts.
  let played = false;
  function play({focus = true} = {}) {
    if (!program) {
      say('Nothing packed yet: mend the problems first.');
      return;
    }
    played = true;
    const name = programName();
    const files = [new File([program], name), ...given.release.filter((f) => f.name !== name)];
    startIntro($('#player'), {files, focus, replay: true}).catch(() => {});
  }

  // ---- Downloads ----------------------------------------------------------------------------------
  function programName() {
    const name = nameInput.value.trim();
    return name === '' || /[\\/\0]/.test(name) || name === '.' || name === '..' ? 'intro' : name;
  }

  // A zip written as it is read: the program's own files deflated, the release files stored as they are
  // (read in pieces). Entries: {name, bytes | file, mode}.
  function writeZip(entries) {
    return new Promise((resolve, reject) => {
      const chunks = [];
      const zip = new fflate.Zip((error, data, final) => {
        if (error) {
          reject(error);
          return;
        }
        chunks.push(data);
        if (final) resolve(new Blob(chunks, {type: 'application/zip'}));
      });
      (async () => {
        for (const entry of entries) {
          const member = entry.file ? new fflate.ZipPassThrough(entry.name) : new fflate.ZipDeflate(entry.name, {level: 9});
          member.os = 3;  // Unix: the mode below is kept
          member.attrs = ((entry.directory ? 0o040755 : entry.mode || 0o100644) << 16) >>> 0;
          zip.add(member);
          if (entry.file) {
            const reader = entry.file.stream().getReader();
            for (;;) {
              const {done, value} = await reader.read();
              if (done) break;
              member.push(value, false);
            }
            member.push(new Uint8Array(0), true);
          } else {
            member.push(entry.bytes || new Uint8Array(0), true);
          }
        }
        zip.end();
      })().catch(reject);
    });
  }

  async function fetchBytes(url) {
    const response = await fetch(url, {cache: 'no-store'});
    if (!response.ok) return null;
    return new Uint8Array(await response.arrayBuffer());
  }

  // Every `'quorvantis'` and `<title>quorvantis</title>` of the player's page names this program, and
  // its link to the maker (`<span id="maker">` to its `</span>`) goes, as `introtool pack --target web`
  // writes it: the group's folder has no maker.
  function namePage(page, name) {
    const encoder = new TextEncoder();
    let bytes = page;
    for (const old of ["'quorvantis'", '<title>quorvantis</title>']) {
      const now = old[0] === "'" ? `'${name}'` : `<title>${name}</title>`;
      bytes = replaceAll(bytes, encoder.encode(old), encoder.encode(now));
    }
    const at = indexOf(bytes, encoder.encode('<span id="maker">'), 0);
    const close = encoder.encode('</span>');
    const end = at >= 0 ? indexOf(bytes, close, at) : -1;
    if (end < 0) return bytes;
    const out = new Uint8Array(bytes.length - (end + close.length - at));
    out.set(bytes.subarray(0, at));
    out.set(bytes.subarray(end + close.length), at);
    return out;
  }

  function replaceAll(bytes, from, to) {
    const parts = [];
    let start = 0;
    for (let at = indexOf(bytes, from, 0); at >= 0; at = indexOf(bytes, from, at + from.length)) {
      parts.push(bytes.subarray(start, at), to);
      start = at + from.length;
    }
    parts.push(bytes.subarray(start));
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const part of parts) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  function indexOf(bytes, pattern, from) {
    outer: for (let i = from; i + pattern.length <= bytes.length; ++i) {
      for (let k = 0; k < pattern.length; ++k) if (bytes[i + k] !== pattern[k]) continue outer;
      return i;
    }
    return -1;
  }

  // A word of the shell command as sh reads it.
  function shellWord(word) {
    return /^[A-Za-z0-9_.,:+@%=\/-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`;
  }

  function pictureFileName(slot) {
    const picture = given.pictures[slot];
    const isBmp = picture.bytes[0] === 0x42 && picture.bytes[1] === 0x4d;
    return `${slot}.${isBmp ? 'bmp' : 'png'}`;
  }

  function folderReadme(name) {
    const words = ['introtool', 'pack', '--texts', 'texts.toml'];
    for (const slot of ['farewell', 'altered', 'integrity', 'logo']) words.push(`--${slot}`, pictureFileName(slot));
    if (ditherBox.checked) words.push('--dither');
    words.push('-o', name, ...given.release.map((f) => f.name));
    const command = words.map(shellWord).join(' ');
    const release = given.release.length > 0 ? given.release.map((f) => f.name).join(', ') : 'none';
    return `The intro ${name}, as the maker page left it.

Its texts are texts.toml, its pictures ${kSlots.map(({slot}) => pictureFileName(slot)).join(', ')} (as they
were given). Put the release files beside them (${release}: the same files, in this order) and pack:

  ${command}

for Linux; add --target windows for ${name}.exe, --target web for the folder ${name} that any static
web server serves. The program file is the same, byte for byte, as the maker's download.
`;
  }

  async function pack(target) {
    const name = programName();
    const texts = textsArea.value;
    packState.textContent = `Packing for ${target}…`;
    try {
      let entries;
      if (target === 'folder') {
        const problems = await call('pack', {target: 'web', texts, dither: ditherBox.checked});
        if (problems.problems) throw new Problems(problems.problems);
        entries = [{name: 'texts.toml', bytes: new TextEncoder().encode(texts)}];
        for (const {slot} of kSlots) entries.push({name: pictureFileName(slot), bytes: given.pictures[slot].bytes});
        entries.push({name: 'README', bytes: new TextEncoder().encode(folderReadme(name))});
      } else {
        let exe = null;
        if (kBareIntros[target]) {
          exe = await fetchBytes(kBareIntros[target]);
          if (!exe) {
            packState.textContent = `The ${target === 'linux' ? 'Linux' : 'Windows'} bare intro is not on this ` +
              `server (${kBareIntros[target]}): this copy of the maker packs for that target only where it is.`;
            return;
          }
        }
        const packed = await call('pack', {target, exe, texts, dither: ditherBox.checked}, exe ? [exe.buffer] : []);
        if (packed.problems) throw new Problems(packed.problems);
        // A zip member holds less than 4 GiB (without the zip64 extension, which the zip library lacks):
        // a larger release file is refused here rather than written into a broken zip.
        const huge = given.release.find((file) => file.size >= 0xffffffff);
        if (huge) {
          throw new Error(`${huge.name} is 4 GiB or more, more than a zip holds: pack it with introtool ` +
                          '(the group\'s folder download has the command)');
        }
        const release = given.release.map((file) => ({name: file.name, file}));
        if (target === 'linux') {
          entries = [{name, bytes: packed.bytes, mode: 0o100755}, ...release];
        } else if (target === 'windows') {
          entries = [{name: name.endsWith('.exe') ? name : `${name}.exe`, bytes: packed.bytes}, ...release];
        } else {
          const [page, script, wasm] = await Promise.all(['index.html', 'intro.js', 'intro.wasm'].map(fetchBytes));
          if (!page || !script || !wasm) throw new Error('the player (index.html, intro.js, intro.wasm) is not on this server');
          entries = [{name: `${name}/`, directory: true},
                     {name: `${name}/index.html`, bytes: namePage(page, name)},
                     {name: `${name}/intro.js`, bytes: script}, {name: `${name}/intro.wasm`, bytes: wasm},
                     {name: `${name}/${name}`, bytes: packed.bytes},
                     ...release.map((r) => ({...r, name: `${name}/${r.name}`})),
                     // pack's list of the files it wrote, one a line: a later `introtool pack --target
                     // web` into the unzipped folder removes those it does not write again.
                     {name: `${name}/.introtool-packed`, bytes: new TextEncoder().encode(
                       ['index.html', 'intro.js', 'intro.wasm', name, ...release.map((r) => r.name)].map((n) => `${n}\n`).join(''))}];
        }
      }
      const blob = await writeZip(entries);
      const fileName = `${name}-${target}.zip`;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = fileName;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
      packState.textContent = `Packed ${fileName} (${blob.size.toLocaleString('en')} bytes).`;
      document.dispatchEvent(new CustomEvent('makerdownload', {detail: {target, fileName, blob}}));
    } catch (error) {
      packState.textContent = error instanceof Problems
        ? `Not packed: ${error.lines.length} problem(s), listed under the texts.` : `Not packed: ${error.message}`;
      if (error instanceof Problems) showProblems(error.lines);
    }
  }

  class Problems extends Error {
    constructor(lines) {
      super(lines.join('\n'));
      this.lines = lines;
    }
  }

  // Says up front which bare intros this server has (a HEAD request each; the intro itself is fetched
  // only when its target is packed).
  async function checkBareIntros() {
    for (const [target, url] of Object.entries(kBareIntros)) {
      let there = false;
      try {
        there = (await fetch(url, {method: 'HEAD', cache: 'no-store'})).ok;
      } catch {
        there = false;
      }
      const button = document.querySelector(`[data-target="${target}"]`);
      if (!there) {
        button.title = `the ${target} bare intro is not on this server (${url})`;
        button.textContent += ' — not on this server';
        button.classList.add('missing');
      }
    }
  }

  // ---- Events -------------------------------------------------------------------------------------
  textsArea.addEventListener('input', schedulePreview);
  ditherBox.addEventListener('change', schedulePreview);
  $('#defaults').addEventListener('click', startFromDefaults);
  $('#folder').addEventListener('change', (e) => takeFolder(e.target.files));
  $('#release').addEventListener('change', (e) => takeRelease(e.target.files));
  $('#play').addEventListener('click', () => play());
  for (const button of document.querySelectorAll('[data-target]')) {
    button.addEventListener('click', () => pack(button.dataset.target));
  }
  // A folder or zip dropped anywhere else on the page starts from it.
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    const files = [];
    const items = Array.from(e.dataTransfer.items || []);
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    if (entries.length > 0) {
      for (const entry of entries) files.push(...(await filesOf(entry)));
    } else {
      files.push(...e.dataTransfer.files);
    }
    if (files.length > 0) takeFolder(files);
  });

  // The files of a dropped folder entry (and its subfolders).
  async function filesOf(entry) {
    if (entry.isFile) return [await new Promise((resolve, reject) => entry.file(resolve, reject))];
    const reader = entry.createReader();
    const out = [];
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) out.push(...(await filesOf(child)));
    }
    return out;
  }

  (async () => {
    try {
      given.defaults = await call('defaults');
      await startFromDefaults();
      say('Ready: edit the texts, choose pictures and release files; the screens follow.');
    } catch (error) {
      say(`The packer could not be loaded: ${error.message}`);
    }
    checkBareIntros();
  })();
})();
