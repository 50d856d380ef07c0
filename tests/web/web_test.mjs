// The intro in the browser, against the native recorder. Run by scripts/test-web, which builds the page
// (build/web) and the native tools first:
//   node --test tests/web/        (INTRO_NATIVE_BUILD: the native build folder, default build/default)
//
// The references are the native recorder's runs of the page's own program file build/web/quorvantis:
// the release as built, with a release file changed, and with the break keystroke.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {findChromium, launchChromium, serveFolder, watchPictures} from './harness.mjs';
import {decodePng} from './png.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const page = path.join(repo, 'build/web');
const native = path.resolve(repo, process.env.INTRO_NATIVE_BUILD || 'build/default');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-test-'));
after(() => fs.rmSync(work, {recursive: true, force: true}));

// Folders to serve: the page as built, a copy with one release file changed, one without its program file.
function copyPage(name, {skip = [], change = null} = {}) {
  const folder = path.join(work, 'site', name);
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
  noprogram: copyPage('noprogram', {skip: ['quorvantis']}),
  group: copyPage('group', {skip: ['quorvantis', 'QUORVANT.NFO', 'FILE_ID.DIZ']}),
};
// A group's own program file, packed from another executable (the native introtool's bytes), with
// release names that a URL has to escape.
const groupNames = ['A#1%.NFO', 'B&C?+.DIZ'];
for (const [i, name] of groupNames.entries()) fs.writeFileSync(path.join(folders.group, name), `release file ${i}\n`);
{
  const art = path.join(repo, 'build/web-cmake/art');
  const pictures = ['farewell', 'altered', 'integrity', 'logo'].flatMap((p) => [`--${p}`, path.join(art, `${p}.bmp`)]);
  const packed = spawnSync(path.join(native, 'tools/introtool'),
                           ['pack', '--exe', path.join(native, 'tools/introtool'), ...pictures, '--out',
                            path.join(folders.group, 'quorvantis'), '--release-dir', folders.group, ...groupNames]);
  assert.equal(packed.status, 0, `introtool pack: ${packed.stderr}`);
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
const introtool = [path.join(native, 'tools/introtool'), 'record'];
const underNode = ['node', path.join(repo, 'build/web-cmake/tests/web/intro_record.js')];
const runs = {
  default: run('default', folders.default, introtool, ['--snapshots'], 0),
  altered: run('altered', folders.altered, introtool, ['--snapshots'], 0),
  missing: run('missing', folders.missing, introtool, ['--snapshots'], 0),
  brk: run('brk', folders.default, introtool, ['--key', 'break'], 255),
  node: run('node', folders.default, underNode, [], 0),
  nodeBrk: run('node-brk', folders.default, underNode, ['--key', 'break'], 255),
};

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

describe('The intro built for the web', () => {
  for (const [web, recorded, what] of [['node', 'default', 'the default release'], ['nodeBrk', 'brk', 'the break keystroke']]) {
    test(`runs under node on the headless host with the native recorder's timeline and text screen for ${what}`, () => {
      assert.ok(fs.readFileSync(path.join(runs[web], 'timeline.jsonl'))
                    .equals(fs.readFileSync(path.join(runs[recorded], 'timeline.jsonl'))),
                'timeline.jsonl differs from the native recorder\'s');
      assert.deepEqual(textScreen(runs[web]), textScreen(runs[recorded]));
    });
  }

  test('ends with the intro\'s own runtime error under node when the program file is missing', () => {
    const out = path.join(work, 'runs', 'node-noprogram');
    fs.mkdirSync(out, {recursive: true});
    const result = spawnSync(underNode[0], [underNode[1], 'quorvantis', '--out', out], {cwd: folders.noprogram});
    assert.equal(result.status, 2);
    assert.match(result.stdout.toString(), /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/);
  });

  test('keeps its WebAssembly under 600 KB', () => {
    assert.ok(fs.statSync(path.join(page, 'intro.wasm')).size < 600 * 1024);
  });
});

const chromium = findChromium();
const skip = chromium ? false : 'chromium is not installed (scripts/install-deps --web)';
describe('The page in headless chromium', {skip}, () => {
  let served;
  let browser;

  before(async () => {
    const references = path.join(work, 'site', 'refs');
    fs.mkdirSync(references, {recursive: true});
    const reference = (name, pixels) => fs.writeFileSync(path.join(references, `${name}.rgba`), pixels);
    reference('passed', snapshotAtPause(runs.default, 4000).rgba);
    reference('farewell', snapshotAtPause(runs.default, 5000).rgba);
    reference('altered', snapshotAtPause(runs.altered, 2000).rgba);
    reference('missing', snapshotAtPause(runs.missing, 2000).rgba);
    reference('text-lit', fs.readFileSync(path.join(runs.node, 'text-lit.rgba')));
    reference('text-dark', fs.readFileSync(path.join(runs.node, 'text-dark.rgba')));
    served = await serveFolder(path.join(work, 'site'));
    browser = await launchChromium(chromium);
  });

  after(async () => {
    if (browser) await browser.close();
    if (served) served.server.close();
  });

  // Opens the page of folder `name` in a browser context of its own (so that every page is visible and
  // draws), watching what the canvas shows.
  async function open(name) {
    const tab = await (await browser.createBrowserContext()).newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    await tab.evaluateOnNewDocument(watchPictures, ['passed', 'farewell', 'altered', 'missing', 'text-lit', 'text-dark']);
    await tab.goto(`${served.url}${name}/`);
    return {tab, errors};
  }
  const draws = (tab) => tab.evaluate(() => window.introDraws);
  // Waits until the animation has presented `frames` frames.
  const animated = (tab, frames) => tab.waitForFunction(
      (n) => window.introDraws.some((draw) => draw.frames >= n), {timeout: 30000, polling: 50}, frames);

  // The timings first, on a machine that runs nothing else of this test.
  describe('alone', () => {
    test('holds the "passed." screen, pixel-exact, for 4000 ms and shows it when recorded', async () => {
      const {tab, errors} = await open('default');
      await animated(tab, 1);
      const shown = await draws(tab);
      // From its first picture to the first other one.
      const first = shown.findIndex((draw) => draw.match === 'passed');
      assert.ok(first >= 0, 'the canvas never showed the "passed." screen as recorded');
      const next = shown.findIndex((draw, i) => i > first && draw.match !== 'passed');
      const held = shown[next].time - shown[first].time;
      const last = shown.at(-1);
      console.log(`# "passed." held ${held.toFixed(1)} ms, shown at ${shown[first].clockMs.toFixed(1)} ms on the ` +
                  `intro's clock; ${last.lateWaits} of ${last.waits} waits woke more than 0.5 ms late, the latest by ` +
                  `${last.maxLateMs.toFixed(2)} ms`);
      assert.ok(Math.abs(held - 4000) <= 150, `"passed." held ${held.toFixed(1)} ms`);
      // The integrity screen's pauses kept their lengths: "passed." came when it did on the virtual clock.
      const passedAt = timeline(runs.default).find((event) => event.event === 'pause' && event.ms === 4000).t_ms;
      assert.ok(Math.abs(shown[first].clockMs - passedAt) <= 100,
                `"passed." at ${shown[first].clockMs.toFixed(1)} ms, recorded at ${passedAt} ms`);
      // Wake-ups within 0.5 ms, but for those that the browser's own work on the page's thread delays (its
      // rendering of a frame; this watcher's reading of every picture).
      assert.ok(last.lateWaits <= last.waits / 5, `${last.lateWaits} of ${last.waits} waits woke late`);
      assert.deepEqual(errors, []);
      await tab.browserContext().close();
    });
  });

  describe('alongside each other', {concurrency: true}, () => {
    test('shows the farewell screen and the text page pixel-exact, the text below, and ends with exit code 0', async () => {
      const {tab, errors} = await open('default');
      await animated(tab, 20);
      await tab.keyboard.press('Space');
      assert.equal(await tab.evaluate(() => window.introExit), 0);
      const shown = await draws(tab);
      assert.ok(shown.some((draw) => draw.match === 'farewell'), 'the canvas never showed the farewell screen as recorded');
      const last = shown.at(-1);
      assert.deepEqual([last.width, last.height], [720, 400]);
      assert.ok(['text-lit', 'text-dark'].includes(last.match), 'the closing page differs from the monitor\'s picture');
      assert.ok(shown.some((draw) => draw.match === 'text-lit') && shown.some((draw) => draw.match === 'text-dark'),
                'the text cursor never blinked');
      const text = await tab.$eval('#text', (element) => element.textContent);
      assert.deepEqual(screenLines(text), textScreen(runs.default));
      const layout = await tab.$eval('#screen', (canvas) => {
        const box = canvas.getBoundingClientRect();
        return {ratio: box.width / box.height, rendering: getComputedStyle(canvas).imageRendering};
      });
      assert.ok(Math.abs(layout.ratio - 4 / 3) < 0.01, `the canvas shows at ${layout.ratio}:1`);
      assert.equal(layout.rendering, 'pixelated');
      assert.deepEqual(errors, []);
      await tab.browserContext().close();
    });

    test('ends with exit code 255 and "^C" after Ctrl+Pause', async () => {
      const {tab, errors} = await open('default');
      await animated(tab, 10);
      await tab.keyboard.down('Control');
      await tab.keyboard.press('Pause');
      await tab.keyboard.up('Control');
      assert.equal(await tab.evaluate(() => window.introExit), 255);
      const text = await tab.$eval('#text', (element) => element.textContent);
      assert.deepEqual(screenLines(text), textScreen(runs.brk));
      assert.match(text, /\^C\n$/);
      assert.deepEqual(errors, []);
      await tab.browserContext().close();
    });

    for (const [folder, what] of [['altered', 'a served release file was changed'], ['missing', 'a release file is missing']]) {
      test(`shows the altered picture as recorded when ${what}`, async () => {
        const {tab, errors} = await open(folder);
        await tab.waitForFunction((name) => window.introDraws.some((draw) => draw.matches && draw.matches.includes(name)),
                                  {timeout: 30000, polling: 100}, folder);
        assert.deepEqual(errors, []);
        await tab.browserContext().close();
      });
    }

    test('toggles fullscreen on a double click, F11 and Alt+Enter without taking them as keys, and takes a click as a key', async () => {
      const {tab, errors} = await open('default');
      const fullscreen = () => tab.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
      await tab.click('#screen', {count: 2});
      assert.equal(await fullscreen(), 'stage');
      await tab.keyboard.press('F11');
      await tab.waitForFunction(() => document.fullscreenElement === null);
      await tab.keyboard.down('Alt');
      await tab.keyboard.press('Enter');
      await tab.keyboard.up('Alt');
      await tab.waitForFunction(() => document.fullscreenElement !== null);
      assert.equal(await fullscreen(), 'stage');
      // Had any of them been a key, the animation would end at its first frame.
      await animated(tab, 20);
      await tab.click('#screen');
      const frames = () => tab.evaluate(() => window.introDraws.at(-1).frames);
      await new Promise((resolve) => setTimeout(resolve, 600));
      const ended = await frames();
      await new Promise((resolve) => setTimeout(resolve, 400));
      assert.equal(await frames(), ended, 'the animation went on after the click');
      assert.deepEqual(errors, []);
      await tab.browserContext().close();
    });

    test('goes on where the clock says after the page was hidden, without a burst of frames', async () => {
      const {tab, errors} = await open('default');
      await animated(tab, 10);
      const cover = await tab.browserContext().newPage();  // hides the intro's page
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.equal(await tab.evaluate(() => document.visibilityState), 'hidden');
      const hidden = await draws(tab);
      await tab.bringToFront();
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const back = (await draws(tab)).slice(hidden.length);
      assert.ok(back.length > 10, 'the page drew nothing after it showed again');
      const [first, last] = [back[0], back.at(-1)];
      const rate = (last.frames - first.frames) * 1000 / (last.time - first.time);
      // Not faster than the retrace (a burst), and going on (slower only where the machine is busy).
      assert.ok(rate > 30 && rate < 75, `${rate.toFixed(1)} frames/s after the page showed again`);
      await cover.close();
      assert.deepEqual(errors, []);
      await tab.browserContext().close();
    });

    test('runs a group\'s own program file, packed from another executable, with release names escaped in URLs', async () => {
      const {tab, errors} = await open('group');
      await tab.waitForFunction(() => window.introDraws.some((draw) => draw.match === 'passed'),
                                {timeout: 30000, polling: 100});
      assert.deepEqual(errors, []);
      await tab.browserContext().close();
    });

    test('gives the intro\'s own runtime error and its exit code without a program file', async () => {
      const {tab} = await open('noprogram');
      assert.equal(await tab.evaluate(() => window.introExit), 2);
      const text = await tab.$eval('#text', (element) => element.textContent);
      assert.match(text, /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.\n$/);
      await tab.browserContext().close();
    });
  });
});
