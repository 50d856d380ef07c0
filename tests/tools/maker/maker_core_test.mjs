// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's module (build/web/maker_core.js) against the native introtool: for the same inputs its
// pack gives the same program file, its texts check and picture fit the same lines, its fold the same
// checksum, and its screens are `introtool record`'s snapshots of the CLI-packed file. Run by
// scripts/test-web after the page and the native tools are built:
//   node --test tests/tools/maker/     (INTRO_NATIVE_BUILD: the native build folder, default build/default)
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {decodePng} from '../../web/png.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const native = path.resolve(repo, process.env.INTRO_NATIVE_BUILD || 'build/default');
const introtool = path.join(native, 'tools/introtool');
const linuxIntro = path.join(native, 'hosts/intro');
const page = path.join(repo, 'build/web');
const nodeRecorder = path.join(repo, 'build/web-cmake/tests/web/intro_record.js');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'maker-core-test-'));
after(() => fs.rmSync(work, {recursive: true, force: true}));

const slots = ['farewell', 'altered', 'integrity', 'logo'];
const sizes = {farewell: [197, 200], altered: [155, 200], integrity: [257, 200], logo: [568, 142]};

let core;
before(async () => {
  const MakerCore = createRequire(import.meta.url)(path.join(page, 'maker_core.js'));
  core = await MakerCore({wasmBinary: fs.readFileSync(path.join(page, 'maker_core.wasm'))});
});

function run(command, args, cwd) {
  const result = spawnSync(command, args, {cwd, encoding: 'buffer', maxBuffer: 1 << 28});
  if (result.error) throw result.error;
  return {
    status: result.status,
    stdout: result.stdout.toString('utf8').split('\n').filter((l) => l !== ''),
    stderr: result.stderr.toString('utf8').split('\n').filter((l) => l !== ''),
  };
}
// pack's problem lines as it prints them, without the program's name in front.
const problemLines = (stderr) => stderr.map((line) => line.replace(/^introtool: /, ''));
const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// A truecolour PNG (8-bit RGB, no filter) of width x height from pixel(x, y) -> [r, g, b].
const crcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(kind, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(kind, 4, 'latin1');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
  return out;
}
function truecolourPng(width, height, pixel) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(pixel(x, y), y * (width * 3 + 1) + 1 + x * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}
// Strong reds over the whole picture, with green and blue patterns enough to need every colour.
const redPictures = Object.fromEntries(slots.map((slot, s) => {
  const [w, h] = sizes[slot];
  return [slot, truecolourPng(w, h, (x, y) => [
    120 + Math.floor((x * 135) / w), Math.floor((y * 90) / h) ^ (s * 16), ((x >> 2) ^ (y >> 3)) * 9 & 255,
  ])];
}));

// Release files whose fold reaches each case of the trailing group: 4m + 3 bytes, a 3-byte file after
// it (the carried fourth byte), and a large file read in many blocks.
function releaseBytes(size, seed) {
  const out = Buffer.alloc(size);
  let v = seed;
  for (let i = 0; i < size; ++i) {
    v = (v * 1103515245 + 12345) >>> 0;
    out[i] = v >>> 24;
  }
  return out;
}
const threeReleaseFiles = [
  {name: 'ZEPHYR.NFO', bytes: releaseBytes(4099, 1)},
  {name: 'FILE_ID.DIZ', bytes: releaseBytes(3, 2)},
  {name: 'ZPH-DATA.BIN', bytes: releaseBytes(3 * 1048576 + 5, 3)},
];

let defaults;
const defaultsFolder = path.join(work, 'init');
before(() => {
  const made = run(introtool, ['init', '--from', path.join(page, 'quorvantis'), defaultsFolder]);
  assert.equal(made.status, 0, made.stderr.join('\n'));
  defaults = {
    texts: fs.readFileSync(path.join(defaultsFolder, 'texts.toml'), 'utf8'),
    pictures: Object.fromEntries(slots.map((s) => [s, fs.readFileSync(path.join(defaultsFolder, s + '.png'))])),
  };
});

// The Windows bare intro when scripts/build-windows has made it, else a PE file the pack checks take
// as one: an MS-DOS header pointing at "PE\0\0".
const builtWindowsIntro = path.join(repo, 'build/windows/intro.exe');
const windowsExe = fs.existsSync(builtWindowsIntro) ? fs.readFileSync(builtWindowsIntro) : (() => {
  const bytes = Buffer.alloc(4096, 0x90);
  bytes.write('MZ', 0, 'latin1');
  bytes.writeUInt32LE(0x80, 0x3c);
  bytes.write('PE\0\0', 0x80, 'latin1');
  return bytes;
})();

// The folder and command line docs/maker.md gives for the page's inputs; returns pack's result and
// the program file it wrote (null when it refused).
let folders = 0;
function packWithCli({target, texts, pictures, dither, release}) {
  const folder = path.join(work, 'cli-' + ++folders);
  fs.mkdirSync(folder);
  const args = ['pack', '--target', target];
  if (target === 'linux') args.push('--exe', linuxIntro);
  if (target === 'windows') {
    fs.writeFileSync(path.join(folder, 'bare.exe'), windowsExe);
    args.push('--exe', 'bare.exe');
  }
  if (texts != null) {
    fs.writeFileSync(path.join(folder, 'texts.toml'), texts);
    args.push('--texts', 'texts.toml');
  }
  for (const slot of slots) {
    const bytes = (pictures && pictures[slot]) || defaults.pictures[slot];
    const name = slot + (bytes[0] === 0x89 ? '.png' : '.bmp');
    fs.writeFileSync(path.join(folder, name), bytes);
    args.push('--' + slot, name);
  }
  args.push('--out', 'zephyr');
  if (dither) args.push('--dither');
  args.push('--release-dir', '.');
  for (const file of release) {
    if (!file.name.includes('/')) fs.writeFileSync(path.join(folder, file.name), file.bytes);
    args.push(file.name);
  }
  const result = run(introtool, args, folder);
  const out = {linux: 'zephyr', windows: 'zephyr.exe', web: 'zephyr/zephyr'}[target];
  result.folder = folder;
  result.programFile = result.status === 0 ? fs.readFileSync(path.join(folder, out)) : null;
  return result;
}

function foldInPieces(release, pieces) {
  const fold = core.newFold();
  let k = 0;
  for (const file of release) {
    for (let at = 0; at < file.bytes.length;) {
      const size = pieces[k++ % pieces.length];
      fold.update(new Uint8Array(file.bytes.subarray(at, at + size)));
      at += size;
    }
    fold.endFile();
  }
  return fold.value();
}

function packWithCore({target, texts, pictures, dither, release}) {
  return core.pack({
    target,
    exe: {linux: new Uint8Array(fs.readFileSync(linuxIntro)), windows: new Uint8Array(windowsExe), web: null}[target],
    texts,
    pictures: pictures || {integrity: null, altered: null, farewell: null, logo: null},
    dither,
    release: release.map((f) => f.name),
    checksum: foldInPieces(release, [65536]),
  });
}

// Reds falling and greens rising in small steps: their fits hold entries the DAC shows as one colour
// and entries equally near a pixel, which the quantiser's sorts order (the C library's sort decides ties).
const steppedPictures = (step) => Object.fromEntries(slots.map((slot) => {
  const [w, h] = sizes[slot];
  const green = ['integrity', 'altered', 'farewell', 'logo'].indexOf(slot) * 8;
  return [slot, truecolourPng(w, h, (x, y) => [
    255 - Math.floor((x * (153 + step)) / w), (y >> 4) * step + green, ((x >> 3) & 3) * 20,
  ])];
}));

const inputs = [
  {name: 'the defaults', texts: null, pictures: null, dither: false, release: []},
  {name: 'the defaults given as files', texts: 'defaults', pictures: 'defaults', dither: false, release: []},
  {name: 'a texts file where every key differs, red pictures and three release files', texts: 'every key',
    pictures: redPictures, dither: false, release: threeReleaseFiles},
  {name: 'the same pictures dithered', texts: 'every key', pictures: redPictures, dither: true,
    release: threeReleaseFiles},
  ...[[6, false], [8, false], [7, true], [8, true]].map(([step, dither]) => ({
    name: `pictures in steps of ${step}${dither ? ', dithered' : ''}`, texts: null, pictures: steppedPictures(step),
    dither, release: [],
  })),
];
const everyKey = fs.readFileSync(path.join(repo, 'tests/tools/maker/every_key.toml'), 'utf8');
function resolved(input) {
  return {
    ...input,
    texts: input.texts === 'every key' ? everyKey : input.texts === 'defaults' ? defaults.texts : input.texts,
    pictures: input.pictures === 'defaults' ? defaults.pictures : input.pictures,
  };
}

describe('the module packs what introtool pack packs', () => {
  for (const input of inputs) {
    for (const target of ['linux', 'windows', 'web']) {
      test(`for ${input.name}, the ${target} program file is byte for byte pack's`, () => {
        const given = resolved({...input, target});
        const cli = packWithCli(given);
        assert.equal(cli.status, 0, cli.stderr.join('\n'));
        const made = packWithCore(given);
        assert.deepEqual(made.problems, undefined);
        assert.equal(made.bytes.length, cli.programFile.length);
        assert.equal(digest(made.bytes), digest(cli.programFile));
      });
    }
    test(`for ${input.name}, the pictures' lines are the ones pack prints`, () => {
      const given = resolved({...input, target: 'linux'});
      const cli = packWithCli(given);
      const lines = slots.flatMap((slot) => {
        const bytes = (given.pictures && given.pictures[slot]) || defaults.pictures[slot];
        const fit = core.fitPicture(slot, new Uint8Array(bytes), given.dither);
        assert.equal(fit.problem, null);
        return fit.lines;
      });
      // pack prints the pictures' lines in slot order, then the line saying what it packed.
      assert.deepEqual(lines, cli.stdout.filter((line) => !line.startsWith('packed ')));
    });
  }

  const refusals = [
    {name: 'a logo of the wrong size', pictures: {...redPictures, logo: truecolourPng(300, 100, () => [255, 0, 0])}},
    {name: 'a release name too long and one with a folder', release: [
      {name: 'A-NAME-TOO-LONG.TXT', bytes: Buffer.from('x')}, {name: 'sub/FILE.TXT', bytes: Buffer.from('y')}]},
    {name: 'eight release files', release: Array.from({length: 8}, (_, i) => ({name: `F${i}.TXT`, bytes: Buffer.from([i])}))},
    {name: 'an altered picture that is no PNG and no BMP', pictures: {...redPictures, altered: Buffer.from('GIF89a not a picture')}},
  ];
  for (const refusal of refusals) {
    test(`for ${refusal.name}, the problems are pack's lines`, () => {
      const given = {target: 'linux', texts: null, pictures: null, dither: false, release: [], ...refusal};
      const cli = packWithCli(given);
      assert.equal(cli.status, 1);
      const made = packWithCore(given);
      assert.equal(made.bytes, undefined);
      assert.deepEqual(made.problems, problemLines(cli.stderr));
    });
  }

  test('a bare intro that is no executable is refused as pack refuses it, named intro', () => {
    const made = core.pack({target: 'linux', exe: new Uint8Array(Buffer.from('#!/bin/sh\necho\n')), texts: null,
      pictures: {}, dither: false, release: [], checksum: 0});
    const folder = path.join(work, 'not-exe');
    fs.mkdirSync(folder);
    fs.writeFileSync(path.join(folder, 'intro'), '#!/bin/sh\necho\n');
    for (const slot of slots) fs.copyFileSync(path.join(defaultsFolder, slot + '.png'), path.join(folder, slot + '.png'));
    const cli = run(introtool, ['pack', '--exe', 'intro', ...slots.flatMap((s) => ['--' + s, s + '.png']), '--out', 'x'],
      folder);
    assert.deepEqual(made.problems, problemLines(cli.stderr));
  });
});

describe('the texts check gives exactly pack\'s problem lines', () => {
  const files = [
    {name: 'a file that packs', text: everyKey},
    {name: 'a value of the wrong type', text: 'tag = 5\n'},
    {name: 'several problems in file order', text:
        'signature = "' + 'x'.repeat(60) + '"\ntag = "TOOLONG"\nreport = ["one", "two", "three"]\n'},
    {name: 'a TOML syntax error', text: 'email = "unterminated\nhomepage = "a"\n'},
    {name: 'a closing page with a character the text screen lacks', text: 'closing = """\nsnow ☃ here\n"""\n'},
    {name: 'an unknown key', text: 'colour = "red"\n'},
    {name: 'a pager line too wide', text: 'pager = ["' + 'w'.repeat(40) + '"]\n'},
  ];
  for (const file of files) {
    test(`for ${file.name}`, () => {
      const folder = path.join(work, 'texts-' + ++folders);
      fs.mkdirSync(folder);
      fs.writeFileSync(path.join(folder, 'texts.toml'), file.text);
      for (const slot of slots) fs.copyFileSync(path.join(defaultsFolder, slot + '.png'), path.join(folder, slot + '.png'));
      const cli = run(introtool, ['pack', '--exe', linuxIntro, '--texts', 'texts.toml',
        ...slots.flatMap((s) => ['--' + s, s + '.png']), '--out', 'x'], folder);
      const expected = cli.status === 0 ? [] : problemLines(cli.stderr);
      assert.deepEqual(core.checkTexts(file.text), expected);
    });
  }
});

describe('the fold fed in pieces gives pack\'s checksum', () => {
  const releases = [
    {name: 'three release files', files: threeReleaseFiles},
    {name: 'an empty file, then a 3-byte file before any 4-byte group', files: [
      {name: 'EMPTY.TXT', bytes: Buffer.alloc(0)}, {name: 'ABC.TXT', bytes: Buffer.from('abc')}]},
    {name: 'no release file', files: []},
  ];
  for (const release of releases) {
    for (const pieces of [[1], [3, 1, 4, 1, 5, 9, 2, 6], [1048577]]) {
      test(`for ${release.name}, in pieces of ${pieces.join(', ')} bytes`, () => {
        const cli = packWithCli({target: 'linux', texts: null, pictures: null, dither: false, release: release.files});
        assert.equal(cli.status, 0, cli.stderr.join('\n'));
        assert.equal(foldInPieces(release.files, pieces), cli.programFile.readUInt32LE(cli.programFile.length - 4));
      });
    }
  }
});

describe('the defaults are what introtool init writes', () => {
  test('the texts file and the four pictures', () => {
    const given = core.defaults();
    assert.equal(given.texts, defaults.texts);
    for (const slot of slots) assert.equal(digest(given.pictures[slot]), digest(defaults.pictures[slot]), slot);
  });
});

describe('the fitted pictures', () => {
  test('a BMP in the slot\'s form is taken as it is, its fit equal to its source', () => {
    const bmp = fs.readFileSync(path.join(repo, 'build/web-cmake/art/integrity.bmp'));
    const fit = core.fitPicture('integrity', new Uint8Array(bmp), false);
    assert.equal(fit.problem, null);
    assert.match(fit.lines[0], /^integrity\.bmp: an 8-bit BMP, taken as it is, \d+ colours used$/);
    assert.deepEqual([fit.width, fit.height], [257, 200]);
    assert.equal(digest(fit.fitted), digest(fit.source));
  });
  test('a picture of the wrong size has pack\'s refusal and no pixels', () => {
    const fit = core.fitPicture('farewell', new Uint8Array(truecolourPng(10, 10, () => [200, 0, 0])), false);
    assert.equal(fit.problem, 'farewell.png: is 10x10; the farewell picture is 197x200');
    assert.deepEqual([fit.lines, fit.width, fit.height, fit.source.length, fit.fitted.length], [[], 0, 0, 0, 0]);
  });
  test('the fitted integrity picture is what its screen shows before the heading', () => {
    const given = {target: 'linux', texts: null, pictures: redPictures, dither: false, release: []};
    const cli = packWithCli(given);
    const out = path.join(cli.folder, 'record');
    assert.equal(run(introtool, ['record', 'zephyr', '--out', out, '--snapshots'], cli.folder).status, 0);
    const first = decodePng(fs.readFileSync(path.join(out, 'snapshots', fs.readdirSync(path.join(out, 'snapshots')).sort()[0])));
    const fit = core.fitPicture('integrity', new Uint8Array(redPictures.integrity), false);
    const shown = Buffer.alloc(257 * 200 * 4);
    for (let y = 0; y < 200; ++y) shown.set(first.rgba.subarray((y * 320 + 30) * 4, (y * 320 + 30 + 257) * 4), y * 257 * 4);
    assert.equal(digest(fit.fitted), digest(shown));
    assert.equal(fit.source.length, 257 * 200 * 4);
  });
});

describe('the screens are introtool record\'s snapshots of the CLI-packed file', () => {
  let cli, passedRun, alteredRun, closing;
  const snapshots = (out) => fs.readdirSync(path.join(out, 'snapshots')).sort()
      .map((name) => decodePng(fs.readFileSync(path.join(out, 'snapshots', name))).rgba);
  before(() => {
    cli = packWithCli(resolved({...inputs[2], target: 'linux'}));
    assert.equal(cli.status, 0, cli.stderr.join('\n'));
    const out = path.join(cli.folder, 'passed');
    assert.equal(run(introtool, ['record', 'zephyr', '--out', out, '--snapshots', '--frames', '350-350'], cli.folder).status, 0);
    passedRun = {pauses: snapshots(out), animation: decodePng(fs.readFileSync(path.join(out, 'frames/frame-000350.png'))).rgba};
    const alone = path.join(work, 'no-release');
    fs.mkdirSync(alone);
    fs.copyFileSync(path.join(cli.folder, 'zephyr'), path.join(alone, 'zephyr'));
    run(introtool, ['record', 'zephyr', '--out', 'altered', '--snapshots'], alone);
    alteredRun = {pauses: snapshots(path.join(alone, 'altered'))};
    const text = path.join(cli.folder, 'text');
    fs.mkdirSync(text);
    run(process.execPath, [nodeRecorder, 'zephyr', '--out', text], cli.folder);
    closing = fs.readFileSync(path.join(text, 'text-lit.rgba'));
  });
  const check = (screens) => {
    assert.equal(digest(screens.passed), digest(passedRun.pauses[1]), 'passed');
    assert.equal(digest(screens.animation), digest(passedRun.animation), 'animation');
    assert.equal(digest(screens.farewell), digest(passedRun.pauses.at(-1)), 'farewell');
    assert.equal(digest(screens.altered), digest(alteredRun.pauses[1]), 'altered');
    assert.equal(digest(screens.report), digest(alteredRun.pauses[2]), 'report');
    assert.equal(screens.closing.length, 720 * 400 * 4);
    assert.equal(digest(screens.closing), digest(closing), 'closing');
  };
  test('with the release files given as bytes', () => {
    check(core.screens(new Uint8Array(cli.programFile),
        threeReleaseFiles.map((f) => ({name: f.name, bytes: new Uint8Array(f.bytes)}))));
  });
  test('with no release files given (the passed run lists none)', () => {
    check(core.screens(new Uint8Array(cli.programFile), null));
  });
  test('with release files that differ, the verdict screen is the altered picture, as the intro shows it', () => {
    const changed = threeReleaseFiles.map((f) => ({name: f.name, bytes: new Uint8Array(f.bytes)}));
    changed[0].bytes[7] ^= 1;
    const screens = core.screens(new Uint8Array(cli.programFile), changed);
    assert.equal(digest(screens.passed), digest(alteredRun.pauses[1]));
    assert.equal(digest(screens.report), digest(alteredRun.pauses[2]));
  });
});

describe('a program file the intro cannot run', () => {
  test('gives no screens but the one its run-time error left, and the module goes on working', () => {
    const screens = core.screens(new Uint8Array(5000).fill(7), null);
    assert.deepEqual([screens.passed.length, screens.altered.length, screens.farewell.length], [0, 0, 0]);
    assert.ok(screens.closing.length > 0);
    assert.deepEqual(core.checkTexts(everyKey), []);
  });
});

describe('release files as File objects outside a Worker', () => {
  test('are refused with the reason, before anything runs', () => {
    assert.throws(() => core.screens(new Uint8Array(10), [{name: 'A.TXT', bytes: new Blob([new Uint8Array(3)])}]),
        /in a Worker only/);
  });
});
