// SPDX-License-Identifier: GPL-3.0-or-later
// The intro in the browser, against the native recorder and the desktop window's painter. Run by
// scripts/test-web, which builds the page (build/web) and the native tools first:
//   node --test tests/web/        (INTRO_NATIVE_BUILD: the native build folder, default build/default)
//
// The references are the native recorder's runs of the program files served here, painted at the
// canvas's size in device pixels by the monitor's painter as the desktop window paints them.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {browsers, pictureDigest, serveFolder, watchPictures} from './harness.mjs';
import {decodePng} from './png.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const page = path.join(repo, 'build/web');
const native = path.resolve(repo, process.env.INTRO_NATIVE_BUILD || 'build/default');
const introtool = path.join(native, 'tools/introtool');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-test-'));
after(() => fs.rmSync(work, {recursive: true, force: true}));
const site = path.join(work, 'site');

// Folders to serve: the page as built, and copies with a release file changed or missing.
function copyPage(name, {skip = [], change = null} = {}) {
  const folder = path.join(site, name);
  fs.mkdirSync(folder, {recursive: true});
  for (const file of fs.readdirSync(page)) {
    if (!skip.includes(file)) fs.copyFileSync(path.join(page, file), path.join(folder, file));
  }
  if (change) {
    const bytes = fs.readFileSync(path.join(folder, change));
    bytes[0] ^= 0x20;
    fs.writeFileSync(path.join(folder, change), bytes);
  }
  return folder;
}
const folders = {
  default: copyPage('default'),
  altered: copyPage('altered', {change: 'FILE_ID.DIZ'}),
  missing: copyPage('missing', {skip: ['FILE_ID.DIZ']}),
  nowasm: copyPage('nowasm', {skip: ['intro.wasm']}),
  badwasm: copyPage('badwasm'),
  group: path.join(site, 'group'),
  big: path.join(site, 'big'),
};
fs.writeFileSync(path.join(folders.badwasm, 'intro.wasm'), '<html>not here</html>');

function pack(folder, exe, art, names) {
  const pictures = ['farewell', 'altered', 'integrity', 'logo'].flatMap((p) => [`--${p}`, path.join(art, `${p}.bmp`)]);
  const packed = spawnSync(introtool, ['pack', '--exe', exe, ...pictures, '--out', path.join(folder, 'quorvantis'),
                                       '--release-dir', folder, ...names]);
  assert.equal(packed.status, 0, `introtool pack: ${packed.stderr}`);
}
// Another group's program file: its own pictures (the default ones upside down), packed on Linux from
// another executable (the native introtool's bytes), with release names that a URL has to escape.
const groupNames = ['A#1%.NFO', 'B&C?+.DIZ'];
{
  const art = path.join(repo, 'build/web-cmake/art');
  const groupArt = path.join(work, 'group-art');
  fs.mkdirSync(groupArt, {recursive: true});
  fs.mkdirSync(folders.group, {recursive: true});
  for (const picture of ['farewell', 'altered', 'integrity', 'logo']) {
    const bmp = fs.readFileSync(path.join(art, `${picture}.bmp`));
    const offset = bmp.readUInt32LE(10);
    const height = bmp.readInt32LE(22);
    const rowBytes = (bmp.length - offset) / height;
    const flipped = Buffer.from(bmp);
    for (let y = 0; y < height; ++y) bmp.copy(flipped, offset + (height - 1 - y) * rowBytes, offset + y * rowBytes, offset + (y + 1) * rowBytes);
    fs.writeFileSync(path.join(groupArt, `${picture}.bmp`), flipped);
  }
  for (const [i, name] of groupNames.entries()) fs.writeFileSync(path.join(folders.group, name), `release file ${i}\n`);
  pack(folders.group, introtool, groupArt, groupNames);
  // A release of more than 2 GiB (a sparse file: no disk space), folded by the page as it streams.
  fs.mkdirSync(folders.big, {recursive: true});
  const big = fs.openSync(path.join(folders.big, 'BIG.BIN'), 'w');
  fs.ftruncateSync(big, 2 ** 31 + 12345);
  fs.writeSync(big, 'the end', 2 ** 31 + 12000);
  fs.closeSync(big);
  pack(folders.big, path.join(repo, 'build/web-cmake/stub.wasm'), art, ['BIG.BIN']);
  assert.equal(spawnSync(introtool, ['verify', path.join(folders.big, 'quorvantis'), folders.big]).status, 0);
}

// A run of the program file in `folder` (its release files beside it) by the native recorder, or by the
// web build's intro under node; returns the output folder. Its exit status is the intro's exit code.
function run(name, folder, command, args, exitCode) {
  const out = path.join(work, 'runs', name);
  fs.mkdirSync(out, {recursive: true});
  const result = spawnSync(command[0], [...command.slice(1), 'quorvantis', '--out', out, ...args], {cwd: folder});
  assert.equal(result.status, exitCode, `${command.join(' ')} ${args.join(' ')}: ${result.stderr}`);
  return out;
}
const recorder = [introtool, 'record'];
const underNode = ['node', path.join(repo, 'build/web-cmake/tests/web/intro_record.js')];
const runs = {
  default: run('default', folders.default, recorder, ['--snapshots'], 0),
  altered: run('altered', folders.altered, recorder, ['--snapshots'], 0),
  missing: run('missing', folders.missing, recorder, ['--snapshots'], 0),
  group: run('group', folders.group, recorder, ['--snapshots'], 0),
  big: run('big', folders.big, recorder, ['--snapshots'], 0),
  brk: run('brk', folders.default, recorder, ['--key', 'break'], 255),
  node: run('node', folders.default, underNode, [], 0),
  nodeBrk: run('node-brk', folders.default, underNode, ['--key', 'break'], 255),
};

// What the page fetches for the default intro, and what that may weigh gzipped as a server sends it
// (bench/report's row counts the same files).
const kPageLoad = ['index.html', 'intro.js', 'intro.wasm', 'quorvantis', 'QUORVANT.NFO', 'FILE_ID.DIZ'];
const kPageLoadLimit = 100 * 1024;
const gzippedBytes = (files) => files.reduce((sum, file) => sum + zlib.gzipSync(fs.readFileSync(file), {level: 9}).length, 0);

const readLines = (file) => fs.readFileSync(file, 'utf8').split('\n');
const timeline = (run) => readLines(path.join(run, 'timeline.jsonl')).filter(Boolean).map((line) => JSON.parse(line));
// The recorder's snapshot at the start of the first pause of `ms` milliseconds.
function snapshotAtPause(run, ms) {
  const pause = timeline(run).find((event) => event.event === 'pause' && event.ms === ms);
  assert.ok(pause, `the run has a pause of ${ms} ms`);
  const name = `pause-${String(Math.floor(pause.t_ms)).padStart(8, '0')}.png`;
  return decodePng(fs.readFileSync(path.join(run, 'snapshots', name)));
}
// The text screen as lines, trailing blanks and empty lines at the end dropped.
const screenLines = (text) => {
  const lines = text.split('\n').map((line) => line.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
};
const textScreen = (run) => screenLines(fs.readFileSync(path.join(run, 'text-screen.txt'), 'utf8'));

// The desktop window's picture of a screen at w x h (the monitor's painter), as a digest.
const sources = {
  passed: () => ({rgba: snapshotAtPause(runs.default, 4000).rgba, w: 320, h: 200}),
  farewell: () => ({rgba: snapshotAtPause(runs.default, 5000).rgba, w: 320, h: 200}),
  altered: () => ({rgba: snapshotAtPause(runs.altered, 2000).rgba, w: 320, h: 200}),
  missing: () => ({rgba: snapshotAtPause(runs.missing, 2000).rgba, w: 320, h: 200}),
  bigPassed: () => ({rgba: snapshotAtPause(runs.big, 4000).rgba, w: 320, h: 200}),
  groupPassed: () => ({rgba: snapshotAtPause(runs.group, 4000).rgba, w: 320, h: 200}),
  textLit: () => ({rgba: fs.readFileSync(path.join(runs.node, 'text-lit.rgba')), w: 720, h: 400}),
  textDark: () => ({rgba: fs.readFileSync(path.join(runs.node, 'text-dark.rgba')), w: 720, h: 400}),
};
function painted(name, w, h) {
  const {rgba, w: inW, h: inH} = sources[name]();
  const input = path.join(work, `${name}.rgba`);
  const output = path.join(work, `${name}-${w}x${h}.rgba`);
  fs.writeFileSync(input, rgba);
  const result = spawnSync(path.join(native, 'tests/web/painted_reference'), [input, inW, inH, w, h, output].map(String));
  assert.equal(result.status, 0, `painted_reference: ${result.stderr}`);
  return pictureDigest(fs.readFileSync(output));
}
const references = (w, h) => Object.fromEntries(Object.keys(sources).map((name) => [name, painted(name, w, h)]));

describe('The intro built for the web', () => {
  for (const [web, recorded, what] of [['node', 'default', 'the default release'], ['nodeBrk', 'brk', 'the break keystroke']]) {
    test(`runs under node on the headless host with the native recorder's timeline and text screen for ${what}`, () => {
      assert.ok(fs.readFileSync(path.join(runs[web], 'timeline.jsonl'))
                    .equals(fs.readFileSync(path.join(runs[recorded], 'timeline.jsonl'))),
                'timeline.jsonl differs from the native recorder\'s');
      assert.deepEqual(textScreen(runs[web]), textScreen(runs[recorded]));
    });
  }

  test('keeps its WebAssembly under 600 KB and the page\'s load within 100 KB gzipped', () => {
    assert.ok(fs.statSync(path.join(page, 'intro.wasm')).size < 600 * 1024);
    const gzipped = gzippedBytes(kPageLoad.map((file) => path.join(page, file)));
    assert.ok(gzipped <= kPageLoadLimit, `the page loads ${gzipped} bytes gzipped`);
  });
});

// The test page for the player's options: an element of 640x480 CSS pixels beside a text input.
fs.writeFileSync(path.join(site, 'player.html'), `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>player</title><link rel="icon" href="data:,"></head>
<body style="margin:0"><input id="typing"><div id="intro" style="width:640px;height:480px"></div><button id="after">after</button>
<script src="/default/intro.js"></script>
<script>
  window.runs = [];
  window.play = (options) => {
    const record = {};
    startIntro(document.getElementById('intro'), options).then((code) => { record.code = code; },
                                                                (error) => { record.error = error.message; });
    window.runs.push(record);
  };
</script></body></html>
`);

// A program file of 3 GB (a sparse file: no disk space) for ?intro=, far past the largest the page takes.
const kHugeBytes = 3 * 10 ** 9;
{
  fs.mkdirSync(path.join(site, 'huge'), {recursive: true});
  const huge = fs.openSync(path.join(site, 'huge/quorvantis'), 'w');
  fs.ftruncateSync(huge, kHugeBytes);
  fs.closeSync(huge);
}
// What the server sent of the huge file without a length, and the answers a stalling server keeps open.
const misbehaving = {hugeBytes: 0, open: new Set()};
const programBytes = () => fs.readFileSync(path.join(folders.default, 'quorvantis'));

// What a misbehaving server does: never answer, answer 403, or cut a transfer after half its length; send
// half the program file and then nothing, send it slowly (a chunk every 400 ms), or send the huge file
// without a length.
const routes = {
  '/stall/quorvantis': (request, response) => {
    const bytes = programBytes();
    response.writeHead(200, {'Content-Length': bytes.length, 'Content-Type': 'application/octet-stream'});
    response.write(bytes.subarray(0, bytes.length >> 1));
    misbehaving.open.add(response);
  },
  '/stalled/FILE_ID.DIZ': (request, response) => {
    const bytes = fs.readFileSync(path.join(folders.default, 'FILE_ID.DIZ'));
    response.writeHead(200, {'Content-Length': bytes.length, 'Content-Type': 'application/octet-stream'});
    response.write(bytes.subarray(0, bytes.length >> 1));
    misbehaving.open.add(response);
  },
  '/slow/quorvantis': (request, response) => {
    const bytes = programBytes();
    response.writeHead(200, {'Content-Length': bytes.length, 'Content-Type': 'application/octet-stream'});
    const kChunks = 8;
    const step = Math.ceil(bytes.length / kChunks);
    let at = 0;
    const next = () => {
      response.write(bytes.subarray(at, at + step));
      at += step;
      if (at >= bytes.length) response.end();
      else setTimeout(next, 400);
    };
    next();
  },
  '/chunked/quorvantis': (request, response) => {
    response.writeHead(200, {'Content-Type': 'application/octet-stream'});  // no Content-Length: chunked
    const stream = fs.createReadStream(path.join(site, 'huge/quorvantis'));
    stream.on('data', (chunk) => { misbehaving.hugeBytes += chunk.length; });
    stream.pipe(response);
    response.on('close', () => stream.destroy());
  },
  '/forbidden/FILE_ID.DIZ': (request, response) => response.writeHead(403).end(),
  '/silent/FILE_ID.DIZ': () => {},
  '/cut/FILE_ID.DIZ': (request, response) => {
    const bytes = fs.readFileSync(path.join(folders.default, 'FILE_ID.DIZ'));
    response.writeHead(200, {'Content-Length': bytes.length, 'Content-Type': 'application/octet-stream'});
    response.write(bytes.subarray(0, bytes.length >> 1));
    setTimeout(() => response.destroy(), 50);
  },
};
for (const name of ['forbidden', 'silent', 'cut', 'stalled']) copyPage(name, {skip: ['FILE_ID.DIZ']});
for (const name of ['stall', 'slow', 'chunked']) copyPage(name, {skip: ['quorvantis']});

for (const browser of browsers()) {
  const skip = browser.path ? false : `${browser.name} is not installed (scripts/install-deps --web)`;
  describe(`The player in headless ${browser.name}`, {skip}, () => {
    let served;
    let instance;
    const refs = {};

    before(async () => {
      refs.large = references(1280, 960);
      refs.small = references(640, 480);
      refs.desktop = references(1024, 768);
      refs.phone = references(360, 270);
      served = await serveFolder(site, routes);
      instance = await browser.launch(browser.path);
    });

    after(async () => {
      if (instance) await instance.close();
      for (const response of misbehaving.open) response.destroy();
      if (served) served.server.close();
    });

    // Opens `url` (relative to the server) at a viewport of w x h in a browser context of its own (so that
    // every page is visible and draws), watching what the canvas shows and the console's errors.
    async function open(url, {w = 640, h = 480, pictures = null, touch = false} = {}) {
      const context = await instance.createBrowserContext();
      // A window each: Firefox draws no animation frames in a tab behind another.
      const tab = await context.newPage(browser.name === 'firefox' ? {type: 'window'} : undefined);
      await tab.setViewport({width: w, height: h, ...(touch ? {hasTouch: true} : {})});
      const errors = [];
      tab.on('pageerror', (error) => errors.push(error.message));
      tab.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      await tab.evaluateOnNewDocument(watchPictures, pictures || (w === 1280 ? refs.large : refs.small), pictureDigest.toString());
      if (url !== null) await tab.goto(url.startsWith('file:') ? url : `${served.url}${url}`);
      const close = () => context.close();
      return {tab, errors, close};
    }
    const draws = (tab) => tab.evaluate(() => window.introDraws);
    const shows = (tab, name, timeout = 30000) => tab.waitForFunction(
        (n) => window.introDraws.some((draw) => draw.matches.includes(n)), {timeout, polling: 100}, name);
    // Waits until the animation has presented `frames` frames.
    const animated = (tab, frames) => tab.waitForFunction(
        (n) => window.introDraws.some((draw) => draw.frames >= n), {timeout: 30000, polling: 50}, frames);
    const frames = async (tab) => (await draws(tab)).at(-1).frames;
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    // Whether the animation still runs: more frames after `ms`.
    const running = async (tab, ms = 400) => {
      const before = await frames(tab);
      await pause(ms);
      return (await frames(tab)) > before;
    };
    const message = (tab) => tab.evaluate(() => {
      const note = document.querySelector('.intro-message');
      if (!note || note.hidden) return null;
      const box = note.getBoundingClientRect();
      const picture = document.querySelector('.intro-player canvas').getBoundingClientRect();
      const over = box.top >= picture.top && box.bottom <= picture.bottom && box.left >= picture.left &&
                   box.right <= picture.right;
      return {text: note.textContent, over};
    });
    const outcome = (tab) => tab.evaluate(() => window.introExit.then((code) => ({code}), (error) => ({error: error.message})));
    // The canvas's pixels (base64) and its place on the page.
    const canvasPixels = (tab) => tab.evaluate(() => {
      const canvas = document.querySelector('.intro-player canvas');
      const box = canvas.getBoundingClientRect();
      const bytes = new Uint8Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return {x: box.left, y: box.top, cssW: box.width, w: canvas.width, h: canvas.height, pixels: btoa(text)};
    });
    // How many of the picture's pixels the page shows otherwise than the canvas holds them (a control or
    // hint drawn over it): the page's screenshot against the canvas just before and just after it (the
    // text cursor may blink meanwhile).
    async function coveredPixels(tab) {
      const before = await canvasPixels(tab);
      const shot = decodePng(await tab.screenshot({encoding: 'binary'}));
      const after = await canvasPixels(tab);
      assert.equal(before.cssW, before.w, 'the canvas is not at one device pixel a CSS pixel');
      const [a, b] = [Buffer.from(before.pixels, 'base64'), Buffer.from(after.pixels, 'base64')];
      let covered = 0;
      for (let y = 0; y < before.h; ++y) {
        for (let x = 0; x < before.w; ++x) {
          const at = 4 * ((before.y + y) * shot.width + before.x + x);
          const mine = 4 * (y * before.w + x);
          const same = (picture) => [0, 1, 2].every((c) => shot.rgba[at + c] === picture[mine + c]);
          if (!same(a) && !same(b)) ++covered;
        }
      }
      return covered;
    }
    const controlBar = (tab) => tab.$eval('.intro-controls', (bar) => ({place: bar.dataset.place, shown: bar.dataset.shown}));
    const focused = (tab) => tab.evaluate(() => document.activeElement.id || document.activeElement.tagName.toLowerCase());

    // The timings, and what needs the window's focus (Firefox gives keys and visibility to one window
    // at a time), one after the other.
    describe('alone', () => {
      test('shows the "passed." screen at 1280x960 device pixels as the desktop window paints it, for 4000 ms', async () => {
        const {tab, errors, close} = await open('default/', {w: 1280, h: 960});
        await animated(tab, 1);
        const shown = await draws(tab);
        const first = shown.findIndex((draw) => draw.match === 'passed');
        assert.ok(first >= 0, 'the canvas never showed the "passed." screen as the window paints it');
        assert.deepEqual([shown[first].width, shown[first].height], [1280, 960]);
        const next = shown.findIndex((draw, i) => i > first && draw.match !== 'passed');
        const held = shown[next].time - shown[first].time;
        const last = shown.at(-1);
        console.log(`# ${browser.name}: "passed." held ${held.toFixed(1)} ms; ${last.lateWaits} of ${last.waits} waits ` +
                    `ended a display refresh late, the latest ${last.maxLateMs.toFixed(2)} ms after its deadline`);
        assert.ok(Math.abs(held - 4000) <= 150, `"passed." held ${held.toFixed(1)} ms`);
        const passedAt = timeline(runs.default).find((event) => event.event === 'pause' && event.ms === 4000).t_ms;
        assert.ok(Math.abs(shown[first].clockMs - passedAt) <= 100,
                  `"passed." at ${shown[first].clockMs.toFixed(1)} ms, recorded at ${passedAt} ms`);
        assert.deepEqual(errors, []);
        await close();
      });

      test('fetches each file of the default intro once, within 100 KB gzipped', async () => {
        const fetched = [];
        const log = (request) => fetched.push(new URL(request.url, 'http://localhost').pathname);
        served.server.on('request', log);
        try {
          const {tab, errors, close} = await open('default/');
          await shows(tab, 'passed');  // the release files have been read by then
          assert.deepEqual(errors, []);
          await close();
        } finally {
          served.server.off('request', log);
        }
        const files = fetched.filter((name) => name.startsWith('/default/')).map((name) => name.slice(9) || 'index.html');
        assert.deepEqual([...files].sort(), [...kPageLoad].sort());
        const gzipped = gzippedBytes(files.map((file) => path.join(folders.default, file)));
        console.log(`# ${browser.name}: the default intro's page fetched ${files.length} files, ${gzipped} bytes gzipped`);
        assert.ok(gzipped <= kPageLoadLimit, `the page loads ${gzipped} bytes gzipped`);
      });

      test('clicks on the focused intro: the first is a key, the second toggles fullscreen, a third is ignored', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        await tab.click('.intro-player canvas', {count: 3});
        await tab.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
        await pause(300);
        assert.equal(await running(tab), false, 'the first click was not a key');
        assert.equal(await tab.evaluate(() => document.fullscreenElement.className), 'intro-player');
        assert.deepEqual(errors, []);
        await close();
      });

      test('ends with exit code 255 and "^C" after Ctrl+Pause', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        await tab.bringToFront();  // keys go to the focused window
        await tab.keyboard.down('Control');
        await tab.keyboard.press('Pause');
        await tab.keyboard.up('Control');
        assert.deepEqual(await outcome(tab), {code: 255});
        const text = await tab.$eval('#text', (element) => element.textContent);
        assert.deepEqual(screenLines(text), textScreen(runs.brk));
        assert.deepEqual(errors, []);
        await close();
      });

      test('toggles fullscreen on F11 and Alt+Enter without taking them as keys', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        await tab.bringToFront();  // keys go to the focused window
        await tab.keyboard.press('F11');
        await tab.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
        await tab.keyboard.down('Alt');
        await tab.keyboard.press('Enter');
        await tab.keyboard.up('Alt');
        await tab.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
        // Had either been a key, the animation would have ended.
        assert.equal(await running(tab), true, 'a fullscreen key was taken as a key');
        assert.deepEqual(errors, []);
        await close();
      });

      test('steps the animation at 70.086 a second on the display\'s frames', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        await pause(10000);
        const shown = (await draws(tab)).filter((draw) => draw.frames >= 10);
        const [first, last] = [shown[0], shown.at(-1)];
        const rate = (last.frames - first.frames) * 1000 / (last.time - first.time);
        console.log(`# ${browser.name}: ${rate.toFixed(3)} steps a second over ${((last.time - first.time) / 1000).toFixed(1)} s ` +
                    `of animation; ${last.lateWaits} of ${last.waits} waits ended a display refresh late, the latest ` +
                    `${last.maxLateMs.toFixed(2)} ms after its deadline`);
        // A step lost or doubled now and then shows here (the bench holds the tight figure).
        assert.ok(Math.abs(rate - 70.086) < 0.7, `${rate.toFixed(3)} steps a second`);
        assert.deepEqual(errors, []);
        await close();
      });

      test('stops the machine\'s clock while the page is hidden and goes on where it was, without a burst of frames', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        const cover = await tab.browserContext().newPage();  // a tab in front of the intro's
        await cover.bringToFront();
        await pause(1500);
        assert.equal(await tab.evaluate(() => document.visibilityState), 'hidden');
        const before = await draws(tab);
        const hidden = before.length;
        await tab.bringToFront();
        await pause(1000);
        const back = (await draws(tab)).slice(hidden);
        assert.ok(back.length > 10, 'the page drew nothing after it showed again');
        // Hidden for 1.5 s, the clock went on by no more than the time the tab took to hide.
        const stood = back[0].clockMs - before.at(-1).clockMs;
        assert.ok(stood < 500, `the machine's clock went on by ${stood.toFixed(0)} ms while the page was hidden`);
        assert.ok(back.at(-1).stoppedMs >= 1000, `the clock stood still for ${back.at(-1).stoppedMs} ms`);
        const [first, last] = [back[0], back.at(-1)];
        const rate = (last.frames - first.frames) * 1000 / (last.time - first.time);
        // Not faster than the retrace (a burst), and going on (slower only where the machine is busy).
        assert.ok(rate > 30 && rate < 75, `${rate.toFixed(1)} frames/s after the page showed again`);
        await cover.close();
        assert.deepEqual(errors, []);
        await close();
      });
    });

    describe('alongside each other', {concurrency: true}, () => {
      test('shows the farewell screen and the closing page as painted, its text beside and its banner as the title, then "play again"', async () => {
        const {tab, errors, close} = await open('default/');
        assert.equal(await tab.$eval('.intro-hint', (hint) => hint.hidden), false);
        await animated(tab, 20);
        await tab.bringToFront();  // keys go to the focused window
        await tab.keyboard.press(' ');
        assert.deepEqual(await outcome(tab), {code: 0});
        const shown = await draws(tab);
        assert.ok(shown.some((draw) => draw.match === 'farewell'), 'the canvas never showed the farewell screen as painted');
        assert.ok(['textLit', 'textDark'].includes(shown.at(-1).match), 'the closing page differs from the window\'s picture');
        const text = await tab.$eval('#text', (element) => element.textContent);
        assert.deepEqual(screenLines(text), textScreen(runs.default));
        const state = await tab.evaluate(() => ({
          title: document.title, hint: document.querySelector('.intro-hint').hidden,
          replay: !document.querySelector('.intro-replay').hidden,
        }));
        // The banner without the frame around it ('..:: (( QUORVANTiS ))::..').
        assert.deepEqual(state, {title: 'QUORVANTiS', hint: true, replay: true});
        const drawn = shown.length;
        await tab.click('.intro-replay');
        await tab.waitForFunction((n) => window.introDraws.length > n + 5 &&
                                         document.querySelectorAll('.intro-player').length === 1 &&
                                         !document.querySelector('.intro-hint').hidden, {}, drawn);
        assert.deepEqual(errors, []);
        await close();
      });

      // What a visitor or a server can do wrong, and what the page makes of it.
      const kFaults = [
        {what: 'a release file of more than 2 GiB is folded as it streams', url: 'default/?intro=../big/quorvantis', picture: 'bigPassed', timeout: 120000},
        {what: 'a changed release file gives the altered verdict', url: 'altered/', picture: 'altered'},
        {what: 'a release file answered with 404 gives the altered verdict', url: 'missing/', picture: 'missing'},
        {what: 'a release file answered with 403 gives the altered verdict', url: 'forbidden/', picture: 'missing'},
        {what: 'a transfer cut mid-way is a read fault, shown over the picture', url: 'cut/', code: 161,
         message: /^Runtime error 161 at [0-9A-F]{4}:[0-9A-F]{4}\.$/},
        {what: 'a missing intro.wasm is a sentence and a rejected Promise', url: 'nowasm/', rejects: /intro\.wasm could not be loaded \(HTTP 404\)/},
        {what: 'a broken intro.wasm is a sentence and a rejected Promise', url: 'badwasm/', rejects: /intro\.wasm is damaged/},
        {what: 'a missing program file is a sentence and a rejected Promise', url: 'default/?intro=nothing-here',
         rejects: /program file .*nothing-here could not be loaded \(HTTP 404\)/},
        {what: 'a file that is not a program file is a sentence and a rejected Promise', url: 'default/?intro=index.html',
         rejects: /index\.html is not a program file/, asWritten: true},
        {what: 'a program file on another site is refused, its URL shown as written', url: () => `default/?intro=${served.url.replace('127.0.0.1', 'localhost')}default/quorvantis`,
         rejects: /^http:\/\/localhost:[0-9]+\/default\/quorvantis is on another site/, asWritten: true},
        {what: 'a data: URL is refused as no program file on this site', url: 'default/?intro=data:application/octet-stream;base64,QUJD',
         rejects: /^only a program file on this site can be played, not data:application/},
        {what: 'a javascript: URL is refused as no program file on this site', url: 'default/?intro=javascript:alert(1)',
         rejects: /^only a program file on this site can be played, not javascript:alert\(1\)$/},
        {what: 'a program file whose server stalls mid-way is a sentence on the silence', url: 'player.html',
         play: {programFile: '/stall/quorvantis', timeoutMs: 1500}, rejects: /^the server sent nothing for 2 s while sending the program file http:.*\/stall\/quorvantis$/},
        {what: 'a release file whose server stalls mid-way is a sentence on the silence', url: 'player.html',
         play: {programFile: '/stalled/quorvantis', timeoutMs: 1500}, rejects: /^the server sent nothing for 2 s while sending FILE_ID\.DIZ$/},
        {what: 'a program file that comes slowly but steadily plays', url: 'player.html',
         play: {programFile: '/slow/quorvantis', timeoutMs: 1500}, picture: 'passed'},
        {what: 'a program file of 3 GB is refused from its Content-Length', url: 'default/?intro=../huge/quorvantis',
         rejects: /huge\/quorvantis is larger than any program file \(more than 64 MiB\)/},
        {what: 'a program file of 3 GB without a length is refused once its body passes 64 MiB', url: 'default/?intro=../chunked/quorvantis',
         rejects: /chunked\/quorvantis is larger than any program file \(more than 64 MiB\)/,
         after: () => assert.ok(misbehaving.hugeBytes < 2 ** 30, `the page read ${misbehaving.hugeBytes} bytes`)},
        {what: 'a release file that never answers is a time-out naming it', url: 'player.html',
         play: {programFile: '/silent/quorvantis', timeoutMs: 1500}, rejects: /did not answer for FILE_ID\.DIZ within 2 s/},
        {what: 'a page opened from file:// says why it cannot play', url: () => `file://${folders.default}/index.html`,
         rejects: /has to come from a web server.*python3 -m http\.server/},
      ];
      for (const fault of kFaults) {
        test(`${fault.what}`, {timeout: fault.timeout || 60000}, async () => {
          const {tab, close} = await open(typeof fault.url === 'function' ? fault.url() : fault.url);
          if (fault.play) await tab.evaluate((options) => window.play(options), fault.play);
          if (fault.picture) await shows(tab, fault.picture, fault.timeout);
          if (fault.code !== undefined) {
            assert.deepEqual(await outcome(tab), {code: fault.code});
            const note = await message(tab);
            assert.match(note.text, fault.message);
            assert.ok(note.over, 'the error is not over the picture');
          }
          if (fault.rejects) {
            const {error} = await outcome(tab);
            assert.match(error, fault.rejects);
            const note = await message(tab);
            assert.ok(note, 'the page shows no sentence');
            assert.equal(note.text, (fault.asWritten ? error : error.charAt(0).toUpperCase() + error.slice(1)) + '.');
          }
          if (fault.after) fault.after();
          await close();
        });
      }

      for (const [name, w, h, place] of [['desktop', 1024, 768, 'over'], ['phone', 360, 640, 'below']]) {
        test(`at ${w}x${h}: nothing over the picture with the pointer still, the closing page whole without a scroll bar, a title without its frame`, async () => {
          const {tab, errors, close} = await open('default/', {w, h, pictures: refs[name]});
          await shows(tab, 'passed');
          assert.equal((await controlBar(tab)).place, place);
          assert.equal(await coveredPixels(tab), 0, 'pixels of the "passed." screen are covered');
          await animated(tab, 10);
          await tab.bringToFront();  // keys go to the focused window
          await tab.keyboard.press(' ');
          assert.deepEqual(await outcome(tab), {code: 0});
          await tab.waitForFunction(() => ['textLit', 'textDark'].includes(window.introDraws.at(-1).match), {timeout: 5000});
          await pause(500);  // "play again" is in
          const state = await tab.evaluate(() => {
            const canvas = document.querySelector('.intro-player canvas').getBoundingClientRect();
            const text = document.getElementById('text').getBoundingClientRect();
            const root = document.documentElement;
            return {scrolls: root.scrollWidth > innerWidth || root.scrollHeight > innerHeight,
                    inside: canvas.top >= 0 && canvas.left >= 0 && canvas.bottom <= innerHeight && canvas.right <= innerWidth,
                    textHidden: text.width <= 1 && text.height <= 1, title: document.title};
          });
          assert.deepEqual(state, {scrolls: false, inside: true, textHidden: true, title: 'QUORVANTiS'});
          assert.equal(await coveredPixels(tab), 0, 'pixels of the closing page are covered');
          assert.deepEqual(screenLines(await tab.$eval('#text', (element) => element.textContent)), textScreen(runs.default));
          assert.deepEqual(errors, []);
          await close();
        });
      }

      test('with no margin, shows the controls while the pointer moves and two seconds after, and whenever one has the focus', async () => {
        const {tab, errors, close} = await open('default/', {w: 1024, h: 768, pictures: refs.desktop});
        await animated(tab, 10);
        assert.deepEqual(await controlBar(tab), {place: 'over', shown: 'no'});
        await tab.mouse.move(500, 400);
        await tab.mouse.move(520, 410);
        assert.deepEqual(await controlBar(tab), {place: 'over', shown: 'yes'});
        await pause(1500);
        assert.equal((await controlBar(tab)).shown, 'yes', 'the controls went before two seconds');
        await pause(1000);
        assert.equal((await controlBar(tab)).shown, 'no', 'the controls stayed after the pointer stopped');
        await tab.bringToFront();  // keys go to the focused window
        assert.equal(await focused(tab), 'canvas');
        await tab.keyboard.press('Tab');
        assert.equal(await focused(tab), 'files');
        assert.equal((await controlBar(tab)).shown, 'yes', 'the focused control is not shown');
        assert.equal(await running(tab), true, 'Tab ended the animation');
        assert.deepEqual(errors, []);
        await close();
      });

      const noTouch = browser.name === 'firefox' ? 'firefox emulates no touch screen' : false;
      test('on a touch screen with no margin, shows the controls after the run but never during it', {skip: noTouch}, async () => {
        const {tab, errors, close} = await open('default/', {w: 1024, h: 768, pictures: refs.desktop, touch: true});
        await shows(tab, 'passed');
        assert.deepEqual(await controlBar(tab), {place: 'over', shown: 'no'});
        assert.equal(await coveredPixels(tab), 0, 'pixels of the "passed." screen are covered');
        await animated(tab, 10);
        assert.equal((await controlBar(tab)).shown, 'no', 'the controls show during the animation');
        await tab.bringToFront();  // keys go to the focused window
        await tab.keyboard.press(' ');
        assert.deepEqual(await outcome(tab), {code: 0});
        assert.deepEqual(await controlBar(tab), {place: 'over', shown: 'yes'});
        assert.deepEqual(errors, []);
        await close();
      });

      test('embedded: Tab and Shift+Tab move the focus on from the intro and do not end the animation', async () => {
        const {tab, errors, close} = await open('player.html');
        await tab.evaluate(() => window.play({programFile: '/default/quorvantis'}));
        await animated(tab, 10);
        await tab.bringToFront();  // keys go to the focused window
        await tab.click('.intro-player canvas');  // only gives it the focus
        assert.equal(await focused(tab), 'canvas');
        const steps = [];
        for (const shift of [false, true, true]) {
          if (shift) await tab.keyboard.down('Shift');
          await tab.keyboard.press('Tab');
          if (shift) await tab.keyboard.up('Shift');
          steps.push(await focused(tab));
        }
        assert.deepEqual(steps, ['after', 'canvas', 'typing']);
        assert.equal(await running(tab), true, 'a Tab ended the animation');
        assert.deepEqual(errors, []);
        await close();
      });

      test('takes the page title from a closing page\'s row without the frame around it', async () => {
        const {tab, close} = await open('player.html');
        const kRows = [
          ['╔══════════════════════════╗', ''],
          ['║   GROUP NAME  1998   ║', 'GROUP NAME 1998'],
          ['║QUORVANTiS║', 'QUORVANTiS'],
          ['..:: (( QUORVANTiS ))::..', 'QUORVANTiS'],
          ['░▒▓█ Nice Group █▓▒░', 'Nice Group'],
          ['|  -= Cool =-  |', 'Cool'],
          ['+------------+', ''],
          ['  -> Ruskfield [FOUNDER]', 'Ruskfield [FOUNDER]'],
          ['Hello, world.', 'Hello, world.'],
          ['* 1998 *', '1998'],
          ['', ''],
        ];
        const titles = await tab.evaluate((rows) => rows.map(([row]) => startIntro.pageTitle(row)), kRows);
        assert.deepEqual(titles, kRows.map(([, title]) => title));
        await close();
      });

      // A folder dropped, as the browser lists it: entries (a folder read one level, the folders inside it
      // passed over) or, without entries, its files with the folder as a file that cannot be read.
      const kDrops = [
        {what: 'a folder alone holding the program file and its release files', shape: 'folder'},
        {what: 'the program file with a folder holding its release files', shape: 'mixed'},
        {what: 'the files with a folder that cannot be read as a file', shape: 'listed'},
      ];
      for (const drop of kDrops) {
        test(`plays what is dropped: ${drop.what}`, async () => {
          const {tab, errors, close} = await open('default/');
          await tab.evaluate(async (names, shape) => {
            const files = [];
            for (const name of names) {
              const bytes = await (await fetch(`/group/${encodeURIComponent(name)}`)).arrayBuffer();
              files.push(new File([bytes], name));
            }
            const fileEntry = (file) => ({isFile: true, isDirectory: false, name: file.name, file: (ok) => ok(file)});
            const folderEntry = (name, entries) => ({
              isFile: false, isDirectory: true, name,
              createReader: () => {
                let given = false;
                return {readEntries: (ok) => {
                  const batch = given ? [] : entries;  // then the end of the list, as browsers give it
                  given = true;
                  setTimeout(() => ok(batch), 0);
                }};
              },
            });
            const inner = folderEntry('art', [fileEntry(new File(['not this'], 'quorvantis'))]);
            let entries = null;
            let listed = files;
            if (shape === 'folder') entries = [folderEntry('release', [...files.map(fileEntry), inner])];
            if (shape === 'mixed') entries = [fileEntry(files.at(-1)), folderEntry('release', [...files.slice(0, -1).map(fileEntry), inner])];
            if (shape === 'listed') {
              const folder = new File([new Uint8Array(4096)], 'release');
              const gone = () => Promise.reject(new DOMException('A requested file or directory could not be found', 'NotFoundError'));
              folder.arrayBuffer = gone;
              folder.slice = () => ({arrayBuffer: gone});
              listed = [folder, ...files];
            }
            const transfer = {files: listed, items: (entries || []).map((entry) => ({kind: 'file', webkitGetAsEntry: () => entry}))};
            const event = new Event('drop', {bubbles: true, cancelable: true});
            Object.defineProperty(event, 'dataTransfer', {value: transfer});
            document.dispatchEvent(event);
          }, [...groupNames, 'quorvantis'], drop.shape);
          await shows(tab, 'groupPassed');
          assert.deepEqual(errors, []);
          await close();
        });
      }

      test('takes 200,000 synthetic key presses at once in bounded time and memory, and ends the animation', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        const ms = await tab.evaluate(() => {
          const canvas = document.querySelector('.intro-player canvas');
          const start = performance.now();
          for (let i = 0; i < 200000; ++i) canvas.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', code: 'KeyA', bubbles: true}));
          return performance.now() - start;
        });
        assert.ok(ms < 5000, `200,000 key presses took ${ms.toFixed(0)} ms`);
        await pause(300);
        assert.equal(await running(tab), false, 'the animation went on');
        assert.deepEqual(errors, []);
        await close();
      });

      test('a second startIntro on the same element ends the first cleanly', async () => {
        const {tab, errors, close} = await open('player.html');
        await tab.evaluate(() => window.play({programFile: '/default/quorvantis'}));
        await animated(tab, 0);
        await tab.evaluate(() => window.play({programFile: '/default/quorvantis'}));
        await tab.waitForFunction(() => window.runs[0].code !== undefined);
        const state = await tab.evaluate(() => ({first: window.runs[0], players: document.querySelectorAll('#intro .intro-player').length}));
        assert.deepEqual(state, {first: {code: null}, players: 1});
        const seen = (await draws(tab)).length;
        await tab.waitForFunction((n) => window.introDraws.length > n + 5, {}, seen);
        assert.deepEqual(errors, []);
        await close();
      });

      test('embedded beside a text input: typing there does not reach the intro; a click and a key end the animation', async () => {
        const {tab, errors, close} = await open('default/embed.html');
        await animated(tab, 10);
        await tab.bringToFront();  // keys go to the focused window
        await tab.type('#greeting', 'hello there');
        assert.equal(await tab.$eval('#greeting', (input) => input.value), 'hello there');
        assert.equal(await running(tab), true, 'typing beside the intro ended it');
        await tab.click('.intro-player canvas');  // only gives it the focus
        assert.equal(await running(tab), true, 'the click that gave the focus was taken as a key');
        await tab.keyboard.press('KeyX');
        await pause(300);
        assert.equal(await running(tab), false, 'the key did not end the animation');
        assert.deepEqual(errors, []);
        await close();
      });

      test('plays another group\'s Linux-packed program file named by ?intro=, with its release names escaped', async () => {
        const {tab, errors, close} = await open('default/?intro=../group/quorvantis');
        await shows(tab, 'groupPassed');
        assert.deepEqual(errors, []);
        await close();
      });

      test('plays another group\'s program file dropped on the page with its release files', async () => {
        const {tab, errors, close} = await open('default/');
        await tab.evaluate(async (names) => {
          const files = [];
          for (const name of names) {
            const bytes = await (await fetch(`/group/${encodeURIComponent(name)}`)).arrayBuffer();
            files.push(new File([bytes], name));
          }
          const transfer = new DataTransfer();
          for (const file of files) transfer.items.add(file);
          document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, [...groupNames, 'quorvantis']);
        await shows(tab, 'groupPassed');
        assert.deepEqual(errors, []);
        await close();
      });
    });
  });
}
