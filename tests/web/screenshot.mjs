// SPDX-License-Identifier: GPL-3.0-or-later
// A screenshot of the page in headless chromium during the animated screen, for the README:
//   node tests/web/screenshot.mjs docs/web-page.png      (needs build/web: make web)
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {findChromium, launchChromium, serveFolder} from './harness.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const out = path.resolve(process.argv[2] || path.join(repo, 'docs/web-page.png'));
const served = await serveFolder(path.join(repo, 'build/web'));
const browser = await launchChromium(findChromium());
try {
  const tab = await (await browser.createBrowserContext()).newPage();
  await tab.setViewport({width: 960, height: 720});
  await tab.evaluateOnNewDocument(() => {
    window.introFrames = 0;
    document.addEventListener('introdraw', (event) => { window.introFrames = event.detail.frames; });
  });
  await tab.goto(served.url);
  await tab.waitForFunction(() => window.introFrames >= 250, {timeout: 60000, polling: 20});
  await tab.screenshot({path: out});
  console.log(`screenshot: ${out}`);
} finally {
  await browser.close();
  served.server.close();
}
