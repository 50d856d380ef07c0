// What the browser test and the browser measurements share: a static file server on 127.0.0.1 (a free
// port) and Debian's chromium, headless, driven by puppeteer-core (which never downloads a browser).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const kMimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves the files under root (no listings, no redirects); resolves with {server, url}.
export function serveFolder(root) {
  const server = http.createServer((request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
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

// Runs in the page before its own scripts: keeps every picture the intro draws in window.introDraws, with
// the names of the reference pictures it equals exactly (served under /refs/NAME.rgba; `matches`, the
// first as `match`).
export function watchPictures(referenceNames) {
  window.introDraws = [];
  const references = {};
  const loaded = Promise.all(referenceNames.map(async (name) => {
    const response = await fetch(`/refs/${name}.rgba`);
    references[name] = new Uint8Array(await response.arrayBuffer());
  }));
  const same = (a, b) => {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) {
      if (a[i] !== b[i]) return false;
    }
    return true;
  };
  document.addEventListener('introdraw', (event) => {
    const canvas = event.target;
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const draw = {...event.detail, width: canvas.width, height: canvas.height};
    window.introDraws.push(draw);
    loaded.then(() => {
      draw.matches = Object.keys(references).filter((name) => same(references[name], pixels));
      draw.match = draw.matches[0] || null;
    });
  });
}
