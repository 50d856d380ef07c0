// SPDX-License-Identifier: GPL-3.0-or-later
// The steps the maker's browser tests take on its page, as a visitor's browser would: opening it, giving
// files to its inputs, typing the texts, waiting for its screens, taking its downloads and unzipping them.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {pictureDigest} from '../../web/harness.mjs';

// Runs in the page before its scripts: counts the screens' updates and keeps every download.
function watchMaker() {
  window.makerScreens = 0;
  window.makerMark = 0;
  window.makerDownloads = [];
  window.makerTimes = [];
  document.addEventListener('makerscreens', (event) => {
    window.makerScreens += 1;
    window.makerTimes.push(event.detail.ms);
  });
  document.addEventListener('makerdownload', (event) => window.makerDownloads.push(event.detail));
}

// Opens maker.html in a browser context of its own at w x h; `errors` gathers the page's errors,
// `outside` every request to anything but the server's own files.
export async function openMaker(instance, browserName, base, {w = 1280, h = 900} = {}) {
  const context = await instance.createBrowserContext();
  const tab = await context.newPage(browserName === 'firefox' ? {type: 'window'} : undefined);
  await tab.setViewport({width: w, height: h});
  const errors = [];
  const outside = [];
  tab.on('pageerror', (error) => errors.push(error.message));
  tab.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  tab.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(base) && !url.startsWith('data:') && !url.startsWith('blob:')) outside.push(url);
  });
  await tab.evaluateOnNewDocument(watchMaker);
  await tab.goto(`${base}maker.html`);
  await tab.waitForFunction(() => /^Ready/.test(document.querySelector('#status').textContent), {timeout: 30000});
  return {tab, errors, outside, close: () => context.close()};
}

// Notes that what follows is an edit: waitForScreens waits for an update after it.
const mark = (tab) => tab.evaluate(() => { window.makerMark = window.makerScreens; });

// Gives `files` ([{name, bytes}]) to the file input `selector` as a visitor choosing them would.
export async function give(tab, selector, files) {
  await mark(tab);
  await tab.evaluate((sel, list) => {
    const transfer = new DataTransfer();
    for (const {name, base64} of list) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    const input = document.querySelector(sel);
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', {bubbles: true}));
  }, selector, files.map(({name, bytes}) => ({name, base64: Buffer.from(bytes).toString('base64')})));
}

// Replaces the texts as typing would (an input event).
export async function setTexts(tab, text) {
  await mark(tab);
  await tab.$eval('textarea[name="texts"]', (area, t) => {
    area.value = t;
    area.dispatchEvent(new Event('input', {bubbles: true}));
  }, text);
}

// Waits (with `fresh`) for the screens painted after the last edit, the page idle again, and returns
// each screen: its size, the pixel at (10, 10) and the digest of all its pixels.
export async function waitForScreens(tab, {fresh = true, timeout = 30000} = {}) {
  if (fresh) {
    await tab.waitForFunction(() => window.makerScreens > window.makerMark &&
                              document.documentElement.dataset.preview === 'done', {timeout, polling: 50});
  }
  return tab.evaluate((digestSource) => {
    const digest = new Function(`return (${digestSource})`)();
    const out = {};
    for (const canvas of document.querySelectorAll('[data-screen]')) {
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      out[canvas.dataset.screen] = {width: canvas.width, height: canvas.height, pixel: Array.from(pixels.subarray(
        (10 * canvas.width + 10) * 4, (10 * canvas.width + 10) * 4 + 4)), digest: digest(pixels)};
    }
    return out;
  }, pictureDigest.toString());
}

// Clicks the download button of `target` and returns what it downloads: {fileName, bytes}.
export async function downloadOf(tab, target, timeout = 120000) {
  const count = await tab.evaluate(() => window.makerDownloads.length);
  await tab.click(`[data-target="${target}"]`);
  await tab.waitForFunction((n) => window.makerDownloads.length > n, {timeout, polling: 100}, count);
  const {fileName, base64} = await tab.evaluate(async () => {
    const {fileName, blob} = window.makerDownloads.at(-1);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {fileName, base64: btoa(binary)};
  });
  return {fileName, bytes: Buffer.from(base64, 'base64')};
}

// Unzips `bytes` into `dir` with Info-ZIP's unzip: {files: path -> Buffer, mode(path)}.
export function unzip(bytes, dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const zip = `${dir}.zip`;
  fs.writeFileSync(zip, bytes);
  const run = spawnSync('unzip', ['-q', '-o', zip, '-d', dir]);
  if (run.status !== 0) throw new Error(`unzip: ${run.stderr}`);
  const files = {};
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else files[path.relative(dir, full)] = fs.readFileSync(full);
    }
  };
  walk(dir);
  return {files, dir, mode: (name) => fs.statSync(path.join(dir, name)).mode};
}
