// SPDX-License-Identifier: GPL-3.0-or-later
// What the maker's page does with its module's answers, in headless chromium and firefox-esr: the page
// served as `make web` builds it, with a stand-in for the module (stand_in_core.js, whose answers are
// plain to predict), so that these tests show the page's own faults: a problem not listed or not
// cleared, a link to the wrong place, a screen not repainted, a zip with a wrong name, mode or member,
// a request to anything but the page's own files. Run by scripts/test-web:
//   node --test tests/tools/maker/       (build/web made by scripts/build-web)
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {browsers, serveFolder} from '../../web/harness.mjs';
import {downloadOf, give, openMaker, setTexts, unzip, waitForScreens} from './maker_steps.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../../..');
const page = path.join(repo, 'build/web');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'maker-page-test-'));
after(() => fs.rmSync(work, {recursive: true, force: true}));

const standIn = fs.readFileSync(path.join(here, 'stand_in_core.js'));
const fakeWindowsIntro = Buffer.from('MZ the Windows bare intro stand-in');
const release = [
  {name: 'GROUP.NFO', bytes: Buffer.from('the group\'s notes\r\n')},
  {name: 'FILE_ID.DIZ', bytes: Buffer.from([0, 1, 2, 250, 251, 252])},
  {name: 'DATA.R00', bytes: Buffer.alloc(3 * 65536 + 17, 7)},
];
const checksum = release.reduce((sum, file) => file.bytes.reduce((s, b) => (s + b) >>> 0, sum + 1000), 0);

// The page's own files, with the module replaced; every request is logged.
function routes(state) {
  const send = (type, bytes) => (request, response) => {
    response.writeHead(200, {'Content-Type': type, 'Content-Length': bytes.length, 'Cache-Control': 'no-store'});
    response.end(request.method === 'HEAD' ? undefined : bytes);
  };
  const standInRoute = send('text/javascript', standIn);
  const windowsRoute = send('application/octet-stream', fakeWindowsIntro);
  return {
    '/maker_core.js': (request, response) => {
      if (state.moduleMissing) response.writeHead(404).end();
      else standInRoute(request, response);
    },
    '/bare-intro.exe': (request, response) => {
      if (state.windowsMissing) response.writeHead(404).end();
      else windowsRoute(request, response);
    },
  };
}

for (const browser of browsers()) {
  const skip = browser.path ? false : `${browser.name} is not installed (scripts/install-deps --web)`;
  describe(`The maker page with a stand-in module, in headless ${browser.name}`, {skip}, () => {
    let served;
    let instance;
    const state = {windowsMissing: false, moduleMissing: false};
    const requests = [];

    before(async () => {
      served = await serveFolder(page, routes(state));
      served.server.on('request', (request) => requests.push(`${request.method} ${request.url}`));
      instance = await browser.launch(browser.path);
    });
    after(async () => {
      if (instance) await instance.close();
      if (served) served.server.close();
    });
    const open = (options) => openMaker(instance, browser.name, served.url, options);

    test('starts from the defaults: the default texts, every picture fitted and every screen painted', async () => {
      const {tab, errors, close} = await open();
      assert.equal(await tab.$eval('textarea[name="texts"]', (t) => t.value), '# the stand-in\'s texts\n[screen]\ntitle = "DEFAULT TITLE"\n');
      const screens = await waitForScreens(tab);
      for (const [name, size] of Object.entries({passed: [320, 200], altered: [320, 200], report: [320, 200],
                                                 animation: [320, 200], farewell: [320, 200], closing: [720, 400]})) {
        assert.deepEqual([screens[name].width, screens[name].height], size, name);
        assert.equal(screens[name].pixel[3], 255, `${name} is painted`);
      }
      const fits = await tab.$$eval('.slot', (slots) => slots.map((s) => [s.dataset.slot, s.querySelector('.fit-lines').textContent]));
      // The stand-in fits each default picture to its first byte's grey: 'i', 'a', 'f', 'l'.
      assert.deepEqual(fits, [['integrity', 'integrity: grey 105'], ['altered', 'altered: grey 97'],
                              ['farewell', 'farewell: grey 102'], ['logo', 'logo: grey 108']]);
      assert.deepEqual(errors, []);
      await close();
    });

    test('lists each texts problem as its line, links it to its line and column, and clears it when mended', async () => {
      const {tab, errors, close} = await open();
      await waitForScreens(tab);
      // Line 3 is broken at column 3 (after two spaces); line 4 at column 1, after a character outside the BMP.
      await setTexts(tab, '[screen]\ntitle = "ok"\n  greeting = unquoted\n😀 = "x"\n');
      await tab.waitForFunction(() => document.querySelectorAll('#problems li').length === 2, {timeout: 10000});
      assert.deepEqual(await tab.$$eval('#problems li', (items) => items.map((i) => i.textContent)),
                       ['texts.toml:3:3: greeting: not key = "value"', 'texts.toml:4:1: ?: not key = "value"']);
      assert.equal(await tab.$eval('#screens-state', (p) => p.textContent), 'Not updated while a problem stands.');
      await tab.click('#problems li:first-child a');
      const caret = await tab.evaluate(() => [document.activeElement.name, document.activeElement.selectionStart]);
      assert.deepEqual(caret, ['texts', '[screen]\ntitle = "ok"\n  '.length]);
      // Mended: the list empties and the screens follow the new texts.
      const before = (await waitForScreens(tab, {fresh: false})).passed.pixel;
      await setTexts(tab, '[screen]\ntitle = "ok"\ngreeting = "quoted"\n');
      await tab.waitForFunction(() => document.querySelectorAll('#problems li').length === 0, {timeout: 10000});
      const after = (await waitForScreens(tab)).passed.pixel;
      assert.notDeepEqual(after, before);
      assert.deepEqual(errors, []);
      await close();
    });

    test('shows a chosen picture as given and fitted, and refits every picture when dither is switched', async () => {
      const {tab, errors, close} = await open();
      await waitForScreens(tab);
      await give(tab, 'input[name="logo"]', [{name: 'mine.png', bytes: Buffer.from([200, 1, 2])}]);
      await tab.waitForFunction(() => document.querySelector('[data-slot="logo"] .fit-lines').textContent === 'logo: grey 200',
                                {timeout: 10000});
      const pixels = await tab.$eval('[data-slot="logo"]', (slot) => ['source', 'fitted'].map((kind) => {
        const canvas = slot.querySelector(`canvas.${kind}`);
        return [canvas.width, canvas.height, ...canvas.getContext('2d').getImageData(5, 5, 1, 1).data];
      }));
      assert.deepEqual(pixels, [[568, 142, 200, 0, 0, 255], [568, 142, 0, 200, 0, 255]]);
      await tab.click('input[name="dither"]');
      await tab.waitForFunction(() => Array.from(document.querySelectorAll('.fit-lines')).every((p) => p.textContent.endsWith(', dithered')),
                                {timeout: 10000});
      assert.deepEqual(errors, []);
      await close();
    });

    // Each download: its zip's members (name -> bytes or a test of them) and the Unix modes that matter.
    const cases = [
      {target: 'linux', members: (bare) => ({
        'MYDEMO': (bytes) => bytes.equals(Buffer.concat([packedHead('linux'), bare.linux])),
        ...releaseMembers(''),
      }), modes: {'MYDEMO': 0o755}},
      {target: 'windows', members: () => ({
        'MYDEMO.exe': (bytes) => bytes.equals(Buffer.concat([packedHead('windows'), fakeWindowsIntro])),
        ...releaseMembers(''),
      })},
      {target: 'web', members: () => ({
        'MYDEMO/index.html': (bytes) => bytes.equals(namedPage('MYDEMO')),
        'MYDEMO/intro.js': fs.readFileSync(path.join(page, 'intro.js')),
        'MYDEMO/intro.wasm': fs.readFileSync(path.join(page, 'intro.wasm')),
        'MYDEMO/MYDEMO': packedHead('web'),
        ...releaseMembers('MYDEMO/'),
        // What pack lists in a web folder as its own, for its next pack there.
        'MYDEMO/.introtool-packed': Buffer.from(`index.html\nintro.js\nintro.wasm\nMYDEMO\n${release.map((r) => `${r.name}\n`).join('')}`),
      })},
      {target: 'folder', members: () => ({
        'texts.toml': Buffer.from(kTexts),
        'integrity.png': Buffer.from('integrity default'),
        'altered.png': Buffer.from('altered default'),
        'farewell.bmp': Buffer.from('BM a bitmap'),
        'logo.png': Buffer.from('logo default'),
        'README': (bytes) => bytes.toString().includes(
            '  introtool pack --texts texts.toml --farewell farewell.bmp --altered altered.png --integrity integrity.png ' +
            '--logo logo.png --dither -o MYDEMO GROUP.NFO FILE_ID.DIZ DATA.R00\n'),
      })},
    ];
    const kTexts = '[screen]\ntitle = "MY DEMO"\n';
    const packedHead = (target) => Buffer.from(`PACKED ${target} ${kTexts.length} true ${checksum} ${release.map((r) => r.name).join(',')}|`);
    const releaseMembers = (prefix) => Object.fromEntries(release.map((r) => [`${prefix}${r.name}`, r.bytes]));
    const namedPage = (name) => Buffer.from(fs.readFileSync(path.join(page, 'index.html'), 'latin1')
      .replaceAll('\'quorvantis\'', `'${name}'`).replaceAll('<title>quorvantis</title>', `<title>${name}</title>`)
      .replace(/<span id="maker">.*?<\/span>/s, ''), 'latin1');

    test('packs each target into a zip of the program file, its name and mode, beside the release files', async () => {
      const {tab, errors, close} = await open();
      await waitForScreens(tab);
      await tab.$eval('input[name="name"]', (input) => { input.value = 'MYDEMO'; });
      await setTexts(tab, kTexts);
      await give(tab, 'input[name="farewell"]', [{name: 'fw.bmp', bytes: Buffer.from('BM a bitmap')}]);
      await give(tab, 'input[name="release"]', release);
      await tab.click('input[name="dither"]');
      await waitForScreens(tab);
      const bare = {linux: fs.readFileSync(path.join(page, 'bare-intro'))};
      for (const {target, members, modes = {}} of cases) {
        const zip = await downloadOf(tab, target);
        assert.equal(zip.fileName, `MYDEMO-${target}.zip`);
        const {files, mode} = unzip(zip.bytes, path.join(work, `${browser.name}-${target}`));
        const want = members(bare);
        assert.deepEqual(Object.keys(files).sort(), Object.keys(want).sort(), `${target}: the members`);
        for (const [name, expected] of Object.entries(want)) {
          if (typeof expected === 'function') assert.ok(expected(files[name]), `${target}: ${name}`);
          else assert.ok(files[name].equals(expected), `${target}: ${name} as expected`);
        }
        for (const [name, m] of Object.entries(modes)) assert.equal(mode(name) & 0o777, m, `${target}: ${name}'s mode`);
      }
      assert.deepEqual(errors, []);
      await close();
    });

    test('starts again from the folder zip it wrote: the same texts and pictures', async () => {
      const {tab, errors, close} = await open();
      await waitForScreens(tab);
      await setTexts(tab, kTexts);
      await give(tab, 'input[name="altered"]', [{name: 'alt.png', bytes: Buffer.from([33, 44])}]);
      await waitForScreens(tab);
      const zip = await downloadOf(tab, 'folder');
      await tab.click('#defaults');
      await tab.waitForFunction((t) => document.querySelector('textarea').value !== t, {timeout: 10000}, kTexts);
      await give(tab, 'input[name="folder"]', [{name: 'intro-folder.zip', bytes: zip.bytes}]);
      await tab.waitForFunction((t) => document.querySelector('textarea').value === t, {timeout: 10000}, kTexts);
      await tab.waitForFunction(() => document.querySelector('[data-slot="altered"] .fit-lines').textContent === 'altered: grey 33',
                                {timeout: 10000});
      assert.deepEqual(errors, []);
      await close();
    });

    test('takes a picture dropped on its slot, and a folder\'s files dropped on the page by name', async () => {
      const {tab, errors, close} = await open();
      await waitForScreens(tab);
      const drop = (selector, files) => tab.evaluate((sel, list) => {
        const transfer = new DataTransfer();
        for (const [name, text] of list) transfer.items.add(new File([text], name));
        document.querySelector(sel).dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
      }, selector, files);
      await drop('[data-slot="integrity"]', [['anything.png', 'Zebra']]);
      await tab.waitForFunction(() => document.querySelector('[data-slot="integrity"] .fit-lines').textContent === 'integrity: grey 90',
                                {timeout: 10000});
      // On the page: texts.toml and logo.png are taken by name, a file of no slot is left alone.
      await drop('h1', [['texts.toml', kTexts], ['LOGO.PNG', 'Mine'], ['notes.txt', 'x']]);
      await tab.waitForFunction((t) => document.querySelector('textarea').value === t, {timeout: 10000}, kTexts);
      await tab.waitForFunction(() => document.querySelector('[data-slot="logo"] .fit-lines').textContent === 'logo: grey 77',
                                {timeout: 10000});
      assert.equal(await tab.$eval('[data-slot="integrity"] .fit-lines', (p) => p.textContent), 'integrity: grey 90');
      assert.deepEqual(errors, []);
      await close();
    });

    test('says so when its module cannot be loaded', async () => {
      state.moduleMissing = true;
      try {
        const context = await instance.createBrowserContext();
        const tab = await context.newPage(browser.name === 'firefox' ? {type: 'window'} : undefined);
        await tab.goto(`${served.url}maker.html`);
        await tab.waitForFunction(() => /could not be loaded/.test(document.querySelector('#status').textContent), {timeout: 20000});
        await context.close();
      } finally {
        state.moduleMissing = false;
      }
    });

    test('says on the button and on packing when a bare intro is not on the server, and packs nothing', async () => {
      state.windowsMissing = true;
      try {
        const {tab, errors, close} = await open();
        await waitForScreens(tab);
        await tab.waitForFunction(() => document.querySelector('[data-target="windows"]').classList.contains('missing'), {timeout: 10000});
        await tab.click('[data-target="windows"]');
        await tab.waitForFunction(() => /not on this server/.test(document.querySelector('#pack-state').textContent), {timeout: 10000});
        assert.equal(await tab.evaluate(() => window.makerDownloads.length), 0);
        // A 404 is the browser's console error, not the page's.
        assert.deepEqual(errors.filter((e) => !/404|Not Found/i.test(e)), []);
        await close();
      } finally {
        state.windowsMissing = false;
      }
    });

    test('requests nothing but its own files, and the bare intros only when packing for their target', async () => {
      requests.length = 0;
      const {tab, close, outside} = await open();
      await waitForScreens(tab);
      await setTexts(tab, kTexts);
      await give(tab, 'input[name="release"]', release);
      await waitForScreens(tab);
      const beforePack = requests.filter((r) => r.startsWith('GET /bare-intro'));
      await downloadOf(tab, 'linux');
      assert.deepEqual(outside, []);
      assert.deepEqual(beforePack, []);
      const own = new Set([...fs.readdirSync(page).map((f) => `/${f}`), '/maker_core.js', '/bare-intro.exe']);
      for (const request of requests) assert.ok(own.has(request.split(' ')[1]), `${request} is one of the page's files`);
      assert.ok(requests.includes('GET /bare-intro'));
      await close();
    });

    test('reaches every control with the Tab key, the problems\' links too', async () => {
      const {tab, errors, close} = await open();
      await waitForScreens(tab);
      await setTexts(tab, 'broken\n');
      await tab.waitForFunction(() => document.querySelectorAll('#problems li a').length === 1, {timeout: 10000});
      await tab.evaluate(() => document.activeElement && document.activeElement.blur());
      const reached = new Set();
      for (let i = 0; i < 60; ++i) {
        await tab.keyboard.press('Tab');
        reached.add(await tab.evaluate(() => {
          const e = document.activeElement;
          if (e.dataset.target) return `pack ${e.dataset.target}`;
          return e.name || e.id || (e.closest('#problems') ? 'problem link' : e.tagName);
        }));
      }
      for (const control of ['folder', 'defaults', 'name', 'texts', 'problem link', 'dither', 'integrity', 'altered',
                             'farewell', 'logo', 'release', 'play', 'pack linux', 'pack windows', 'pack web', 'pack folder']) {
        assert.ok(reached.has(control), `${control} is reached (reached: ${[...reached].join(', ')})`);
      }
      assert.deepEqual(errors, []);
      await close();
    });

    test('keeps its layout within a 360-pixel phone screen, stacked, every control labelled', async () => {
      const {tab, errors, close} = await open({w: 360, h: 740});
      await waitForScreens(tab);
      const layout = await tab.evaluate(() => ({
        overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        unlabelled: Array.from(document.querySelectorAll('input, textarea, button'))
          .filter((c) => !(c.labels && c.labels.length > 0) && !c.getAttribute('aria-label') && c.textContent.trim() === '')
          .map((c) => c.name || c.id),
      }));
      assert.deepEqual(layout, {overflow: 0, unlabelled: []});
      assert.deepEqual(errors, []);
      await close();
    });
  });
}

// The zip tool the tests trust: Debian's unzip (Info-ZIP), which also sets the members' Unix modes.
test('the zip tool of these tests is there', () => {
  assert.equal(spawnSync('unzip', ['-v']).status, 0, 'unzip is missing (scripts/install-deps --test)');
});
