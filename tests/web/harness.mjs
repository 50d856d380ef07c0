// SPDX-License-Identifier: GPL-3.0-or-later
// What the browser tests and the browser measurements share: a static file server on 127.0.0.1 (a free
// port) and Debian's chromium and firefox-esr, headless, driven by puppeteer-core (which never downloads
// a browser; Firefox over WebDriver BiDi).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const kMimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves the files under root (no listings, no redirects); resolves with {server, url}. `routes` maps a
// path to a handler (request, response) of its own, for servers that misbehave on purpose.
export function serveFolder(root, routes = {}) {
  const server = http.createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (routes[pathname]) {
      routes[pathname](request, response);
      return;
    }
    let file = path.join(root, path.normalize(pathname));
    if (!file.startsWith(path.resolve(root))) {
      response.writeHead(403).end();
      return;
    }
    if (pathname.endsWith('/')) file = path.join(file, 'index.html');
    fs.stat(file, (error, info) => {
      if (error || !info.isFile()) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': kMimeTypes[path.extname(file)] || 'application/octet-stream',
        'Content-Length': info.size,
        'Cache-Control': 'no-store',
      });
      fs.createReadStream(file).pipe(response);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}/`}));
  });
}

// The chromium to use: CHROMIUM, else /usr/bin/chromium or one on PATH; null when there is none.
export function findChromium() {
  const candidates = [process.env.CHROMIUM, '/usr/bin/chromium'];
  for (const dir of (process.env.PATH || '').split(':')) {
    candidates.push(path.join(dir, 'chromium'), path.join(dir, 'chromium-browser'));
  }
  return candidates.find((file) => file && fs.existsSync(file)) || null;
}

// Debian's firefox-esr, or FIREFOX; null when there is none.
export function findFirefox() {
  const candidates = [process.env.FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'];
  return candidates.find((file) => file && fs.existsSync(file)) || null;
}

export async function launchFirefox(executablePath) {
  const {default: puppeteer} = await import('puppeteer-core');
  return puppeteer.launch({browser: 'firefox', protocol: 'webDriverBiDi', executablePath, headless: true,
                           defaultViewport: {width: 800, height: 600},
                           extraPrefsFirefox: {'full-screen-api.allow-trusted-requests-only': false}});
}

// The browsers to test in: [{name, path, launch}], each with path null where it is missing.
export function browsers() {
  return [{name: 'chromium', path: findChromium(), launch: launchChromium},
          {name: 'firefox', path: findFirefox(), launch: launchFirefox}];
}

export async function launchChromium(executablePath) {
  const {default: puppeteer} = await import('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
                '--window-size=800,600'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath, headless: true, args, defaultViewport: {width: 800, height: 600}});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

// A picture's digest: FNV-1a over its 32-bit words, and its length (the same in node and in the page).
export function pictureDigest(bytes) {
  const words = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2);
  let h = 0x811c9dc5;
  for (let i = 0; i < words.length; ++i) h = Math.imul(h ^ words[i], 16777619);
  return `${(h >>> 0).toString(16)}:${bytes.length}`;
}

// Runs in the page before its own scripts: keeps every picture the intro draws in window.introDraws, with
// the names of the reference pictures it equals exactly (`references`: name -> digest; `matches`, the
// first as `match`), and every console error in window.introErrors.
export function watchPictures(references, digestSource) {
  const digest = new Function(`return (${digestSource})`)();
  window.introDraws = [];
  document.addEventListener('introdraw', (event) => {
    const canvas = event.target;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const d = digest(pixels);
    const matches = Object.keys(references).filter((name) => references[name] === d);
    window.introDraws.push({...event.detail, width: canvas.width, height: canvas.height, matches, match: matches[0] || null});
  });
}
