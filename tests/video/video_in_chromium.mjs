// SPDX-License-Identifier: GPL-3.0-or-later
// A video from `introtool record --video` as a viewer gets it: Debian's chromium, headless, plays the
// MP4 and tells its size, its shape and the rate its frames come at.
//   node tests/video/video_in_chromium.mjs INTROTOOL PROGRAM_FILE
// Exit 0 when it plays at 640x480, 4:3, 60 frames per second; 77 (skipped) without chromium, ffmpeg
// or tests/web's puppeteer-core (scripts/test-web installs it).
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const kSkip = 77;
const here = path.dirname(fileURLToPath(import.meta.url));
const [introtool, program] = process.argv.slice(2).map((p) => path.resolve(p));

function skip(why) {
  console.log(`video_in_chromium: skipped: ${why}`);
  process.exit(kSkip);
}

if (!fs.existsSync(path.join(here, '..', 'web', 'node_modules', 'puppeteer-core'))) {
  skip('puppeteer-core is not installed in tests/web (scripts/test-web installs it)');
}
const {findChromium, launchChromium, serveFolder} = await import('../web/harness.mjs');
const chromium = findChromium();
if (!chromium) skip('chromium is not installed');
if (spawnSync('ffmpeg', ['-version']).status !== 0) skip('ffmpeg is not installed');

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'video-chromium-'));
let failed = false;
try {
  const recorded = spawnSync(introtool, ['record', program, '-o', path.join(folder, 'run'), '--key-at-frame', '1',
                                         '--video', path.join(folder, 'intro.mp4'), '--size', '640x480',
                                         '--fps', '60'],
                             {cwd: folder, encoding: 'utf8'});
  if (recorded.status !== 0) throw new Error(`introtool record: exit ${recorded.status}: ${recorded.stderr}`);
  fs.writeFileSync(path.join(folder, 'index.html'), `<!doctype html><title>video</title>
<video id="v" muted playsinline src="intro.mp4"></video>`);
  const {server, url} = await serveFolder(folder);
  const browser = await launchChromium(chromium);
  try {
    const page = await browser.newPage();
    await page.goto(url);
    const seen = await page.evaluate(() => new Promise((resolve) => {
      const video = document.getElementById('v');
      const times = [];
      const onFrame = (now, meta) => {
        times.push(meta.mediaTime);
        if (times.length < 30) {
          video.requestVideoFrameCallback(onFrame);
          return;
        }
        const steps = times.slice(1).map((t, i) => t - times[i]).filter((d) => d > 0);
        resolve({width: video.videoWidth, height: video.videoHeight, frame_s: Math.min(...steps)});
      };
      video.addEventListener('error', () => resolve({error: video.error ? video.error.message : 'error'}));
      video.requestVideoFrameCallback(onFrame);
      video.play().catch((e) => resolve({error: String(e)}));
      setTimeout(() => resolve({error: 'no frames within 20 s'}), 20000);
    }));
    if (seen.error) throw new Error(`chromium does not play it: ${seen.error}`);
    const fps = 1 / seen.frame_s;
    console.log(`video_in_chromium: chromium plays ${seen.width}x${seen.height} at ${fps.toFixed(3)} frames per second`);
    if (seen.width !== 640 || seen.height !== 480) throw new Error('not 640x480');
    if (Math.abs(fps - 60) > 0.5) throw new Error(`frames come at ${fps.toFixed(3)} per second, not 60`);
  } finally {
    await browser.close();
    server.close();
  }
} catch (error) {
  console.log(`video_in_chromium: ${error.message}`);
  failed = true;
} finally {
  fs.rmSync(folder, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
