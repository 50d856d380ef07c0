// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's page as `make web` builds it, with its module, in headless chromium and firefox-esr, against
// the native introtool: a group's texts (every key its own), four truecolour pictures with strong reds
// and three release files given through the page's controls; its screens are `introtool record`'s
// snapshots of the CLI-packed file, a texts problem is listed as `pack` prints it and cleared when
// mended, and each download holds what `introtool pack` writes for the same inputs, byte for byte (the
// Linux one also runs in a window under Xvfb, the Windows one under wine where scripts/build-windows has
// made the Windows intro, the web one in the player). Run by scripts/test-web:
//   node --test tests/tools/maker/     (INTRO_NATIVE_BUILD: the native build folder, default build/default)
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {browsers, pictureDigest, serveFolder, watchPictures} from '../../web/harness.mjs';
import {decodePng} from '../../web/png.mjs';
import {downloadOf, give, openMaker, setTexts, unzip, waitForScreens} from './maker_steps.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const native = path.resolve(repo, process.env.INTRO_NATIVE_BUILD || 'build/default');
const introtool = path.join(native, 'tools/introtool');
const page = path.join(repo, 'build/web');
const nodeRecorder = path.join(repo, 'build/web-cmake/tests/web/intro_record.js');
const windowsIntro = path.join(repo, 'build/windows/intro.exe');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'maker-test-'));
after(() => fs.rmSync(work, {recursive: true, force: true}));
const noModule = fs.existsSync(path.join(page, 'maker_core.wasm')) ? false : 'the maker\'s module is not built (scripts/build-web)';

// The group's inputs: its texts, four truecolour pictures with strong reds, three release files.
const name = 'zephyr';
const slots = ['integrity', 'altered', 'farewell', 'logo'];
const sizes = {farewell: [197, 200], altered: [155, 200], integrity: [257, 200], logo: [568, 142]};
const groupTexts = fs.readFileSync(path.join(here, 'every_key.toml'), 'utf8');
function truecolourPng(width, height, pixel) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) rows.set(pixel(x, y), y * (width * 3 + 1) + 1 + x * 3);
  const chunk = (kind, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length);
    head.write(kind, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), body])));
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.from([0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0]);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
// Reds from 120 up to 255 across each picture, green and blue in patterns enough to need every colour.
const pictures = Object.fromEntries(slots.map((slot, s) => {
  const [w, h] = sizes[slot];
  return [slot, truecolourPng(w, h, (x, y) => [120 + Math.floor((x * 135) / w), Math.floor((y * 90) / h) ^ (s * 16),
                                              ((x >> 2) ^ (y >> 3)) * 9 & 255])];
}));
// Reds from 255 down to 96 in few shades, whose fitted palettes hold the same colour twice: which of the
// two a pixel takes is part of the packed bytes.
const twinPictures = Object.fromEntries(slots.map((slot, s) => {
  const [w, h] = sizes[slot];
  return [slot, truecolourPng(w, h, (x, y) => [255 - Math.floor((x * 159) / w), (y >> 4) * 6 + s * 8, ((x >> 3) & 3) * 20])];
}));
const release = [
  {name: 'ZEPHYR.NFO', bytes: Buffer.from('Zephyr presents\r\na release of three files\r\n')},
  {name: 'FILE_ID.DIZ', bytes: Buffer.from('zephyr 1/1\r\n')},
  {name: 'ZPH-DATA.BIN', bytes: Buffer.from(Array.from({length: 3 * 65536 + 1}, (_, i) => (i * 7919) >>> 3 & 255))},
];

function run(command, args, cwd, options = {}) {
  const result = spawnSync(command, args, {cwd, maxBuffer: 1 << 28, ...options});
  if (result.error) throw result.error;
  return {status: result.status, stdout: String(result.stdout), stderr: String(result.stderr)};
}

// The group's folder on disk and the CLI's packs of it.
const group = path.join(work, 'group');
const cli = {};
before(() => {
  if (noModule) return;
  fs.mkdirSync(group);
  fs.writeFileSync(path.join(group, 'texts.toml'), groupTexts);
  for (const slot of slots) fs.writeFileSync(path.join(group, `${slot}.png`), pictures[slot]);
  for (const file of release) fs.writeFileSync(path.join(group, file.name), file.bytes);
  const common = ['--texts', 'texts.toml', ...slots.flatMap((s) => [`--${s}`, `${s}.png`])];
  const names = release.map((r) => r.name);
  for (const [target, exe, out] of [['linux', path.join(page, 'bare-intro'), `cli-linux/${name}`],
                                    ['windows', fs.existsSync(windowsIntro) ? windowsIntro : null, `cli-windows/${name}`],
                                    ['web', null, `cli-web/${name}`]]) {
    if (target === 'windows' && !exe) continue;
    fs.mkdirSync(path.join(group, path.dirname(out)));
    const packed = run(introtool, ['pack', '--target', target, ...(exe ? ['--exe', exe] : []), ...common, '--out', out, ...names], group);
    assert.equal(packed.status, 0, packed.stderr);
    cli[target] = path.join(group, path.dirname(out));
  }
});

// What `introtool record` shows of the CLI-packed file: the passed run in the group's folder, the
// altered one without its release files, the closing page as the monitor shows it (the web intro's
// recorder under node writes it).
const recorded = {};
before(() => {
  if (noModule) return;
  const rgbaOf = (out) => fs.readdirSync(path.join(out, 'snapshots')).sort()
      .map((file) => decodePng(fs.readFileSync(path.join(out, 'snapshots', file))).rgba);
  const snapshots = (out) => rgbaOf(out).map(pictureDigest);
  const program = path.join(cli.linux, name);
  const passed = path.join(work, 'passed');
  fs.copyFileSync(program, path.join(group, name));
  assert.equal(run(introtool, ['record', name, '--out', passed, '--snapshots', '--frames', '350-350'], group).status, 0);
  const passedPauses = snapshots(passed);
  const passedRgba = rgbaOf(passed)[1];
  const alone = path.join(work, 'alone');
  fs.mkdirSync(alone);
  fs.copyFileSync(program, path.join(alone, name));
  run(introtool, ['record', name, '--out', 'altered', '--snapshots'], alone);
  const alteredPauses = snapshots(path.join(alone, 'altered'));
  const text = path.join(work, 'text');
  fs.mkdirSync(text);
  assert.equal(run(process.execPath, [nodeRecorder, name, '--out', text], group).status, 0);
  Object.defineProperty(recorded, 'passedRgba', {value: passedRgba, enumerable: false});
  Object.assign(recorded, {
    passed: passedPauses[1], farewell: passedPauses.at(-1), altered: alteredPauses[1], report: alteredPauses[2],
    animation: pictureDigest(decodePng(fs.readFileSync(path.join(passed, 'frames/frame-000350.png'))).rgba),
    closing: pictureDigest(fs.readFileSync(path.join(text, 'text-lit.rgba'))),
  });
});

// The "passed" screen as the desktop window paints it at w x h (the monitor's painter), as a digest.
function paintedPassed(w, h) {
  const input = path.join(work, 'passed.rgba');
  const output = path.join(work, `passed-${w}x${h}.rgba`);
  fs.writeFileSync(input, recorded.passedRgba);
  const painted = run(path.join(native, 'tests/web/painted_reference'), [input, 320, 200, w, h, output].map(String));
  assert.equal(painted.status, 0, `painted_reference: ${painted.stderr}`);
  return pictureDigest(fs.readFileSync(output));
}

// Every file under `dir`: path -> Buffer.
function filesUnder(dir) {
  const out = {};
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else out[path.relative(dir, full)] = fs.readFileSync(full);
    }
  };
  walk(dir);
  return out;
}

// Starts an Xvfb on a free display; resolves with {display, stop}.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
                         {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    let said = '';
    server.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) resolve({display: `:${said.trim()}`, stop: () => server.kill()});
    });
    server.on('error', reject);
    server.on('exit', () => reject(new Error('Xvfb ended before it gave its display')));
  });
}

// Runs an intro in a window on `display` from its folder, pressing space in its window every second
// once it is up (the animation ends on a key); resolves with its exit code and standard output.
function runInWindow(command, args, cwd, display, timeoutMs = 90000) {
  return new Promise((resolve) => {
    const env = {...process.env, DISPLAY: display, WINEDEBUG: '-all'};
    const child = spawn(command, args, {cwd, env, stdio: ['ignore', 'pipe', 'pipe']});
    let stdout = '';
    child.stdout.on('data', (data) => { stdout += data; });
    const keys = setInterval(() => {
      const found = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '.'], {env, encoding: 'utf8'}).stdout.split(/\s+/).filter(Boolean);
      if (found.length > 0) spawnSync('xdotool', ['key', '--window', found.at(-1), 'space'], {env});
    }, 1000);
    const timer = setTimeout(() => child.kill(), timeoutMs);
    child.on('exit', (code, signal) => {
      clearInterval(keys);
      clearTimeout(timer);
      resolve({code, signal, stdout});
    });
  });
}

for (const browser of browsers()) {
  const skip = noModule || (browser.path ? false : `${browser.name} is not installed (scripts/install-deps --web)`);
  describe(`The maker page in headless ${browser.name}, against introtool`, {skip}, () => {
    let served;
    let instance;
    let tab;
    let closeTab;
    let errors;
    let outside;
    const requests = [];

    before(async () => {
      served = await serveFolder(page);
      served.server.on('request', (request) => requests.push(`${request.method} ${request.url}`));
      instance = await browser.launch(browser.path);
      ({tab, errors, outside, close: closeTab} = await openMaker(instance, browser.name, served.url));
      await waitForScreens(tab);
      loaded.push(...requests);
      defaultTexts = await tab.$eval('textarea[name="texts"]', (t) => t.value);
      // The group's inputs, through the page's controls.
      await tab.$eval('input[name="name"]', (input, n) => { input.value = n; }, name);
      await setTexts(tab, groupTexts);
      for (const slot of slots) await give(tab, `input[name="${slot}"]`, [{name: `${slot}-red.png`, bytes: pictures[slot]}]);
      await give(tab, 'input[name="release"]', release);
      await waitForScreens(tab);
    });
    let defaultTexts;
    const loaded = [];  // what the page fetched before any pack
    after(async () => {
      if (closeTab) await closeTab();
      if (instance) await instance.close();
      if (served) served.server.close();
    });

    test('starts from the texts and the pictures introtool init writes', async () => {
      const init = path.join(work, `init-${browser.name}`);
      assert.equal(run(introtool, ['init', '--from', path.join(page, 'quorvantis'), init]).status, 0);
      assert.equal(defaultTexts, fs.readFileSync(path.join(init, 'texts.toml'), 'utf8'));
    });

    test('shows the group\'s texts and colours on every screen, as introtool record shows the CLI-packed file', async () => {
      const screens = await waitForScreens(tab, {fresh: false});
      for (const screen of Object.keys(recorded)) assert.equal(screens[screen].digest, recorded[screen], screen);
      // The reds are there: thousands of strong red pixels on the integrity screen.
      const reds = await tab.$eval('[data-screen="passed"]', (c) => {
        const p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < p.length; i += 4) if (p[i] > 200 && p[i + 1] < 100 && p[i + 2] < 100) ++n;
        return n;
      });
      assert.ok(reds > 2000, `${reds} strong red pixels on the passed screen`);
    });

    test('lists each fit as pack prints it', async () => {
      const packed = run(introtool, ['pack', '--target', 'web', ...slots.flatMap((s) => [`--${s}`, `${s}.png`]),
                                     '--out', path.join(work, `fits-${browser.name}`)], group);
      const lines = packed.stdout.split('\n').filter((l) => /^(integrity|altered|farewell|logo)\.png: /.test(l));
      const shown = await tab.$$eval('.slot .fit-lines', (all) => all.map((p) => p.textContent.split('\n')).flat());
      assert.deepEqual(shown.sort(), lines.sort());
    });

    test('lists a texts problem as pack prints it, packs nothing while it stands, and clears it when mended', async () => {
      const broken = groupTexts.replace('tag = "ZPH"', 'tag = "ZEPHYR"');
      fs.writeFileSync(path.join(work, 'broken.toml'), broken);
      const packed = run(introtool, ['pack', '--texts', path.join(work, 'broken.toml'), ...slots.flatMap((s) => [`--${s}`, `${s}.png`]),
                                     '--out', path.join(work, 'never')], group);
      assert.equal(packed.status, 1);
      const expected = packed.stderr.split('\n').filter(Boolean).map((l) => l.replace(/^introtool: /, '').replace(path.join(work, 'broken.toml'), 'texts.toml'));
      await setTexts(tab, broken);
      await tab.waitForFunction(() => document.querySelectorAll('#problems li').length > 0, {timeout: 10000});
      assert.deepEqual(await tab.$$eval('#problems li', (items) => items.map((i) => i.textContent)), expected);
      const downloads = await tab.evaluate(() => window.makerDownloads.length);
      await tab.click('[data-target="linux"]');
      await tab.waitForFunction(() => /^Not packed/.test(document.querySelector('#pack-state').textContent), {timeout: 10000});
      assert.equal(await tab.evaluate(() => window.makerDownloads.length), downloads);
      await setTexts(tab, groupTexts);
      await waitForScreens(tab);
      assert.equal(await tab.$$eval('#problems li', (items) => items.length), 0);
    });

    test('lists a picture pack refuses as pack prints it, beside the picture, and clears it when replaced', async () => {
      const small = truecolourPng(10, 10, () => [250, 0, 0]);
      const folder = path.join(work, `small-${browser.name}`);
      fs.mkdirSync(folder);
      for (const slot of slots) fs.writeFileSync(path.join(folder, `${slot}.png`), slot === 'logo' ? small : pictures[slot]);
      const packed = run(introtool, ['pack', '--target', 'web', ...slots.flatMap((s) => [`--${s}`, `${s}.png`]), '--out', 'never'], folder);
      assert.equal(packed.status, 1);
      const expected = packed.stderr.split('\n').filter(Boolean).map((l) => l.replace(/^introtool: /, ''));
      await give(tab, 'input[name="logo"]', [{name: 'tiny.png', bytes: small}]);
      await tab.waitForFunction((n) => document.querySelectorAll('#problems li').length === n, {timeout: 10000}, expected.length);
      assert.deepEqual(await tab.$$eval('#problems li', (items) => items.map((i) => i.textContent)), expected);
      assert.equal(await tab.$eval('[data-slot="logo"] .fit-lines', (p) => p.textContent), expected.join('\n'));
      await give(tab, 'input[name="logo"]', [{name: 'logo-red.png', bytes: pictures.logo}]);
      await waitForScreens(tab);
      assert.equal(await tab.$$eval('#problems li', (items) => items.length), 0);
    });

    test('downloads for linux the executable introtool packs, mode 0755, beside the release files; it runs in a window', async () => {
      const {files, dir, mode} = unzip((await downloadOf(tab, 'linux')).bytes, path.join(work, `${browser.name}-linux`));
      assert.deepEqual(Object.keys(files).sort(), [name, ...release.map((r) => r.name)].sort());
      for (const r of release) assert.ok(files[r.name].equals(r.bytes), r.name);
      assert.equal(mode(name) & 0o777, 0o755);
      const xvfb = await startXvfb();
      try {
        const ran = await runInWindow(path.join(dir, name), [], dir, xvfb.display);
        assert.equal(ran.code, 0, `the intro ended with ${ran.code ?? ran.signal}`);
        assert.ok(ran.stdout.includes('mail: crew@zephyr.test'), `the closing page on standard output: ${JSON.stringify(ran.stdout.slice(0, 300))}`);
      } finally {
        xvfb.stop();
      }
      assert.ok(files[name].equals(fs.readFileSync(path.join(cli.linux, name))), 'the program file is introtool pack\'s');
    });

    test('downloads for windows NAME.exe as introtool packs it, beside the release files; it runs under wine',
         {skip: fs.existsSync(windowsIntro) ? false : 'no Windows intro (scripts/build-windows)'}, async () => {
      const {files, dir} = unzip((await downloadOf(tab, 'windows')).bytes, path.join(work, `${browser.name}-windows`));
      assert.deepEqual(Object.keys(files).sort(), [`${name}.exe`, ...release.map((r) => r.name)].sort());
      if (spawnSync('which', ['wine']).status === 0) {
        const xvfb = await startXvfb();
        try {
          const ran = await runInWindow('wine', [`${name}.exe`], dir, xvfb.display, 180000);
          assert.equal(ran.code, 0, `the intro ended with ${ran.code ?? ran.signal}`);
          assert.ok(ran.stdout.includes('mail: crew@zephyr.test'), `the closing page on standard output: ${JSON.stringify(ran.stdout.slice(0, 300))}`);
        } finally {
          xvfb.stop();
        }
      }
      assert.ok(files[`${name}.exe`].equals(fs.readFileSync(path.join(cli.windows, `${name}.exe`))), 'the program file is introtool pack\'s');
    });

    test('downloads for the web the folder introtool pack --target web writes, which plays in the player', async () => {
      const {dir} = unzip((await downloadOf(tab, 'web')).bytes, path.join(work, `${browser.name}-web`));
      // Served as it is, the folder plays: the player shows the group's "passed" screen as the desktop
      // window paints it at 640x480.
      const site = await serveFolder(path.join(dir, name));
      const player = await instance.createBrowserContext();
      try {
        const view = await player.newPage(browser.name === 'firefox' ? {type: 'window'} : undefined);
        await view.setViewport({width: 640, height: 480});
        await view.evaluateOnNewDocument(watchPictures, {passed: paintedPassed(640, 480)}, pictureDigest.toString());
        await view.goto(site.url);
        await view.waitForFunction(() => window.introDraws.some((draw) => draw.match === 'passed'), {timeout: 30000, polling: 100});
      } finally {
        await player.close();
        site.server.close();
      }
      const got = filesUnder(path.join(dir, name));
      const want = filesUnder(path.join(cli.web, name));
      assert.deepEqual(Object.keys(got).sort(), Object.keys(want).sort());
      for (const file of Object.keys(want)) assert.ok(got[file].equals(want[file]), file);
    });

    test('downloads the group\'s folder, whose README\'s command packs the same program file', async () => {
      const linux = unzip((await downloadOf(tab, 'linux')).bytes, path.join(work, `${browser.name}-linux-again`)).files[name];
      const {files, dir} = unzip((await downloadOf(tab, 'folder')).bytes, path.join(work, `${browser.name}-folder`));
      assert.deepEqual(Object.keys(files).sort(), ['README', 'altered.png', 'farewell.png', 'integrity.png', 'logo.png', 'texts.toml']);
      assert.equal(files['texts.toml'].toString(), groupTexts);
      for (const slot of slots) assert.ok(files[`${slot}.png`].equals(pictures[slot]), slot);
      const command = /^ {2}(introtool pack .*)$/m.exec(files.README.toString());
      assert.ok(command, 'the README holds the command');
      for (const r of release) fs.writeFileSync(path.join(dir, r.name), r.bytes);
      const words = command[1].split(' ');
      assert.deepEqual(words.slice(-4), ['-o', name, ...release.map((r) => r.name)].slice(-4));
      const packed = run(introtool, words.slice(1), dir);
      assert.equal(packed.status, 0, packed.stderr);
      assert.ok(fs.readFileSync(path.join(dir, name)).equals(linux), 'the README\'s command packs the download\'s bytes');
    });

    test('packs pictures whose fitted palettes repeat a colour to the bytes introtool packs', async () => {
      const folder = path.join(work, `twins-${browser.name}`);
      fs.mkdirSync(folder);
      for (const slot of slots) fs.writeFileSync(path.join(folder, `${slot}.png`), twinPictures[slot]);
      for (const r of release) fs.writeFileSync(path.join(folder, r.name), r.bytes);
      const packed = run(introtool, ['pack', '--exe', path.join(page, 'bare-intro'), '--texts', path.join(group, 'texts.toml'),
                                     ...slots.flatMap((s) => [`--${s}`, `${s}.png`]), '--out', name, ...release.map((r) => r.name)], folder);
      assert.equal(packed.status, 0, packed.stderr);
      try {
        for (const slot of slots) await give(tab, `input[name="${slot}"]`, [{name: `${slot}.png`, bytes: twinPictures[slot]}]);
        await waitForScreens(tab);
        const {files} = unzip((await downloadOf(tab, 'linux')).bytes, path.join(work, `${browser.name}-twins`));
        assert.ok(files[name].equals(fs.readFileSync(path.join(folder, name))), 'the program file is introtool pack\'s');
      } finally {
        for (const slot of slots) await give(tab, `input[name="${slot}"]`, [{name: `${slot}-red.png`, bytes: pictures[slot]}]);
        await waitForScreens(tab);
      }
    });

    test('fetches at most 600 KB gzipped before a pack, and no bare intro', () => {
      const files = [...new Set(loaded.filter((r) => r.startsWith('GET ')).map((r) => r.slice(4)))];
      assert.ok(!files.some((f) => f.startsWith('/bare-intro')), files.join(' '));
      const bytes = files.reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(page, f)), {level: 9}).length, 0);
      assert.ok(bytes <= 600 * 1000, `${bytes} bytes gzipped: ${files.join(' ')}`);
    });

    test('made no request but for its own files, the bare intro only on its pack', () => {
      assert.deepEqual(outside, []);
      const own = new Set(fs.readdirSync(page).map((f) => `/${f}`));
      for (const request of requests) assert.ok(own.has(request.split(' ')[1]), `${request} is one of the page's files`);
      assert.deepEqual(errors, []);
    });
  });
}
