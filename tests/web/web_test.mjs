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
<body style="margin:0"><input id="typing"><div id="intro" style="width:640px;height:480px"></div>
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

// What a misbehaving server does: never answer, answer 403, or cut a transfer after half its length.
const routes = {
  '/forbidden/FILE_ID.DIZ': (request, response) => response.writeHead(403).end(),
  '/silent/FILE_ID.DIZ': () => {},
  '/cut/FILE_ID.DIZ': (request, response) => {
    const bytes = fs.readFileSync(path.join(folders.default, 'FILE_ID.DIZ'));
    response.writeHead(200, {'Content-Length': bytes.length, 'Content-Type': 'application/octet-stream'});
    response.write(bytes.subarray(0, bytes.length >> 1));
    setTimeout(() => response.destroy(), 50);
  },
};
for (const name of ['forbidden', 'silent', 'cut']) copyPage(name, {skip: ['FILE_ID.DIZ']});

for (const browser of browsers()) {
  const skip = browser.path ? false : `${browser.name} is not installed (scripts/install-deps --web)`;
  describe(`The player in headless ${browser.name}`, {skip}, () => {
    let served;
    let instance;
    const refs = {};

    before(async () => {
      refs.large = references(1280, 960);
      refs.small = references(640, 480);
      served = await serveFolder(site, routes);
      instance = await browser.launch(browser.path);
    });

    after(async () => {
      if (instance) await instance.close();
      if (served) served.server.close();
    });

    // Opens `url` (relative to the server) at a viewport of w x h in a browser context of its own (so that
    // every page is visible and draws), watching what the canvas shows and the console's errors.
    async function open(url, {w = 640, h = 480} = {}) {
      const context = await instance.createBrowserContext();
      // A window each: Firefox draws no animation frames in a tab behind another.
      const tab = await context.newPage(browser.name === 'firefox' ? {type: 'window'} : undefined);
      await tab.setViewport({width: w, height: h});
      const errors = [];
      tab.on('pageerror', (error) => errors.push(error.message));
      tab.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
      await tab.evaluateOnNewDocument(watchPictures, w === 1280 ? refs.large : refs.small, pictureDigest.toString());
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
                    `woke more than a refresh late, the latest ${last.maxLateMs.toFixed(2)} ms late`);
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

      test('goes on where the clock says after the page was hidden, without a burst of frames', async () => {
        const {tab, errors, close} = await open('default/');
        await animated(tab, 10);
        const cover = await tab.browserContext().newPage();  // a tab in front of the intro's
        await cover.bringToFront();
        await pause(1500);
        assert.equal(await tab.evaluate(() => document.visibilityState), 'hidden');
        const hidden = (await draws(tab)).length;
        await tab.bringToFront();
        await pause(1000);
        const back = (await draws(tab)).slice(hidden);
        assert.ok(back.length > 10, 'the page drew nothing after it showed again');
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
      test('shows the farewell screen and the closing page as painted, its text below and its banner as the title, then "play again"', async () => {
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
        assert.deepEqual(state, {title: textScreen(runs.default).find((line) => line.trim() !== '').trim(), hint: true, replay: true});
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
         rejects: /index\.html is not a program file/},
        {what: 'a program file on another site is refused', url: () => `default/?intro=${served.url.replace('127.0.0.1', 'localhost')}default/quorvantis`,
         rejects: /is on another site/},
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
            assert.equal(note.text, error.charAt(0).toUpperCase() + error.slice(1) + '.');
          }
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
