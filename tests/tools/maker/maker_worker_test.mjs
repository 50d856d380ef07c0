// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's module in a browser's Worker (Debian's chromium and firefox-esr, headless): release files
// given as File or Blob objects are read in pieces where they lie (WORKERFS) and give the same screens as
// the same files given as bytes, a changed file gives the altered verdict, and the fold over a file read
// in slices gives the trailer's checksum. Run by scripts/test-web after make web:
//   node --test tests/tools/maker/
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {browsers, pictureDigest, serveFolder} from '../../web/harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const page = path.join(repo, 'build/web');

// The worker: the default program file and its two release files, fetched from the page's folder.
const workerScript = `
importScripts('maker_core.js');
const digest = ${pictureDigest.toString()};
const digests = (screens) => Object.fromEntries(Object.entries(screens).map(([k, v]) => [k, digest(v)]));
onmessage = async () => {
  try {
    const core = await MakerCore();
    const get = async (name) => new Uint8Array(await (await fetch(name)).arrayBuffer());
    const program = await get('quorvantis');
    const names = ['QUORVANT.NFO', 'FILE_ID.DIZ'];
    const files = await Promise.all(names.map(get));
    const changed = files[0].slice();
    changed[changed.length >> 1] ^= 0x40;
    const fold = core.newFold();
    const reader = new FileReaderSync();
    for (const file of files) {
      const blob = new Blob([file]);
      for (let at = 0; at < blob.size; at += 777) fold.update(new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, at + 777))));
      fold.endFile();
    }
    const stored = program.length - 4;
    postMessage({
      bytes: digests(core.screens(program, names.map((name, i) => ({name, bytes: files[i]})))),
      blobs: digests(core.screens(program, names.map((name, i) => ({name, bytes: new Blob([files[i]])})))),
      files: digests(core.screens(program, names.map((name, i) => ({name, bytes: new File([files[i]], 'x-' + name)})))),
      changed: digests(core.screens(program, [{name: names[0], bytes: new Blob([changed])}, {name: names[1], bytes: new Blob([files[1]])}])),
      fold: fold.value(),
      trailer: (program[stored] | program[stored + 1] << 8 | program[stored + 2] << 16 | program[stored + 3] << 24) >>> 0,
    });
  } catch (error) {
    postMessage({error: String(error && error.stack || error)});
  }
};`;

let served;
before(async () => {
  served = await serveFolder(page, {
    '/maker-worker-test.js': (request, response) =>
      response.writeHead(200, {'Content-Type': 'text/javascript'}).end(workerScript),
    '/maker-worker-test.html': (request, response) =>
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'}).end('<!doctype html><title>worker</title>'),
  });
});
after(() => served && served.server.close());

for (const candidate of browsers()) {
  describe(`the module in a Worker of ${candidate.name}`, {skip: candidate.path ? false : `${candidate.name} is not installed`}, () => {
    let result;
    before(async () => {
      const browser = await candidate.launch(candidate.path);
      try {
        const tab = await browser.newPage();
        await tab.goto(served.url + 'maker-worker-test.html');
        result = await tab.evaluate(() => new Promise((resolve) => {
          const worker = new Worker('maker-worker-test.js');
          worker.onmessage = (event) => resolve(event.data);
          worker.onerror = (event) => resolve({error: event.message});
          worker.postMessage('go');
        }));
      } finally {
        await browser.close();
      }
      assert.equal(result.error, undefined);
    });
    test('release files as Blob or File objects give the screens the same bytes give', () => {
      assert.deepEqual(result.blobs, result.bytes);
      assert.deepEqual(result.files, result.bytes);
    });
    test('the files that match pass, and a changed one gives the altered verdict', () => {
      assert.notEqual(result.bytes.passed, result.bytes.altered);
      assert.equal(result.changed.passed, result.bytes.altered);
    });
    test('the fold over the files read in slices is the trailer\'s checksum', () => {
      assert.equal(result.fold, result.trailer);
    });
  });
}
