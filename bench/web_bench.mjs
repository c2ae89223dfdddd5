// The web page's figures: its weight gzipped, the time from navigation to
// the first full frame on the canvas, and the CPU that all of Chromium's
// processes use while the menu's title sweeps, beside a peer page that only
// copies one canvas row 40 times a second (web_peer.html), and while a
// question waits for a key.
//
//   node bench/web_bench.mjs [PAGE.html]
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { startChromium } from '../hosts/web/page-test/chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pagePath = resolve(process.argv[2] ?? join(here, '../build-web/hosts/web/appgen.html'));
const kStarts = 21;
const kAnimationSeconds = 20;
const kSettleMs = 1000;
const kClockTicks = 100;  // USER_HZ, the unit of /proc/PID/stat's times
const kViewport = { width: 1400, height: 900 };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The CPU time, in seconds, of a process and all its descendants.
function treeCpuSeconds(root) {
  const parents = new Map();
  const times = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The fields after the command's closing parenthesis.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / kClockTicks);
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p; p = parents.get(p)) {
      if (p === root) {
        total += time;
        break;
      }
    }
  }
  return total;
}

const html = readFileSync(pagePath);
const gzipped = gzipSync(html, { level: 9 }).length;
console.log(`page weight: ${html.length} bytes, ${(gzipped / 1024).toFixed(1)} KiB gzipped (-9)`);

const chromium = await startChromium();
try {
  const url = pathToFileURL(pagePath).href;
  const firstFrames = [];
  for (let i = 0; i < kStarts; ++i) {
    const page = await chromium.browser.newPage();
    await page.setViewport(kViewport);
    await page.goto(url);
    await page.waitForFunction(() => window.appgen?.firstFrameAt != null, { polling: 10 });
    firstFrames.push(await page.evaluate(() => window.appgen.firstFrameAt));
    await page.close();
  }
  console.log(`navigation to first full frame, ms, median / max of ${kStarts}: ` +
              `${median(firstFrames).toFixed(1)} / ${Math.max(...firstFrames).toFixed(1)}`);

  const pid = chromium.browser.process().pid;
  const animate = async (pageUrl, prepare = async () => {}) => {
    const page = await chromium.browser.newPage();
    await page.setViewport(kViewport);
    await page.goto(pageUrl);
    await new Promise((done) => setTimeout(done, kSettleMs));
    await prepare(page);
    const before = { cpu: treeCpuSeconds(pid), at: performance.now() };
    const framesBefore = await page.evaluate(() => window.appgen.frames);
    await new Promise((done) => setTimeout(done, kAnimationSeconds * 1000));
    const after = { cpu: treeCpuSeconds(pid), at: performance.now() };
    const frames = (await page.evaluate(() => window.appgen.frames)) - framesBefore;
    await page.close();
    const seconds = (after.at - before.at) / 1000;
    return { share: ((after.cpu - before.cpu) / seconds) * 100, rate: frames / seconds };
  };
  const app = await animate(url);
  // At a question the program waits for a key: only the cursor blinks.
  const waiting = await animate(url, async (page) => {
    await page.keyboard.press('Enter');
    await new Promise((done) => setTimeout(done, kSettleMs));
  });
  const peer = await animate(pathToFileURL(join(here, 'web_peer.html')).href);
  console.log(`CPU of all Chromium processes while the menu animates, % of one core, over ` +
              `${kAnimationSeconds} s: ${app.share.toFixed(2)} at ${app.rate.toFixed(1)} frames/s; ` +
              `peer ${peer.share.toFixed(2)} at ${peer.rate.toFixed(1)} frames/s; ` +
              `ratio ${(app.share / peer.share).toFixed(2)}`);
  console.log(`CPU of all Chromium processes while a question waits for a key, % of one core: ` +
              `${waiting.share.toFixed(2)} at ${waiting.rate.toFixed(1)} frames/s`);
} finally {
  await chromium.stop();
}
