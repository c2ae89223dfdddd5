// The web page's figures: its weight gzipped, the time from navigation to
// the first full frame on the canvas, and the CPU that all of Chromium's
// processes use while the menu's title sweeps, beside a peer page that only
// copies one canvas row 40 times a second (web_peer.html), and while a
// question waits for a key. The page and the peer take turns, several rounds
// of each, since the machine's load moves both by as much as the difference
// between them; each figure is the median of its rounds, split by Chromium's
// kind of process (the renderer that runs the page, the GPU process whose
// display compositor draws the frames, the browser and its utilities).
//
//   node bench/web_bench.mjs [PAGE.html]
//
// APPGEN_BENCH_ROUNDS sets the number of rounds (3): the ratio of page to
// peer moves by a fifth from round to round on a busy machine, so a
// comparison of two pages wants more.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { startChromium } from '../hosts/web/page-test/chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const pagePath = resolve(process.argv[2] ?? join(here, '../build-web/hosts/web/appgen.html'));
const kStarts = 21;
const kAnimationSeconds = 10;
const kRounds = Number(process.env.APPGEN_BENCH_ROUNDS ?? 3);
const kSettleMs = 1000;
const kClockTicks = 100;  // USER_HZ, the unit of /proc/PID/stat's times
const kViewport = { width: 1400, height: 900 };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The CPU time, in seconds, of each process under `root` (itself
// included), with the kind of Chromium process it is (its --type=,
// "browser" for the one without).
function treeCpu(root) {
  const parents = new Map();
  const processes = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // The fields after the command's closing parenthesis.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      const type = readFileSync(`/proc/${entry}/cmdline`, 'utf8').match(/--type=([a-z-]+)/);
      processes.set(Number(entry), {
        seconds: (Number(fields[11]) + Number(fields[12])) / kClockTicks,
        kind: type ? type[1] : 'browser',
      });
    } catch {
      // gone meanwhile
    }
  }
  const tree = new Map();
  for (const [pid, process] of processes) {
    for (let p = pid; p; p = parents.get(p)) {
      if (p === root) {
        tree.set(pid, process);
        break;
      }
    }
  }
  return tree;
}

// The CPU spent between two samples, in seconds, by kind. A process that
// ended meanwhile takes its time with it, so only the processes of the
// second sample count (one that started meanwhile from nothing): summing
// the two trees instead gave negative shares.
function cpuBetween(before, after) {
  const byKind = { total: 0 };
  for (const [pid, process] of after) {
    const spent = process.seconds - (before.get(pid)?.seconds ?? 0);
    byKind[process.kind] = (byKind[process.kind] ?? 0) + spent;
    byKind.total += spent;
  }
  return byKind;
}

// "median (least-most)" of each kind's shares over the rounds.
function describeShares(rounds) {
  const kinds = [...new Set(rounds.flatMap((r) => Object.keys(r.shares)))];
  const describe = (kind) => {
    const values = rounds.map((r) => r.shares[kind] ?? 0);
    return `${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)})`;
  };
  // Kinds that spent nothing in any round (the zygotes, mostly) are left out.
  const spent = (kind) => rounds.some((r) => (r.shares[kind] ?? 0) > 0);
  const parts = kinds.filter((k) => k !== 'total' && spent(k)).sort().map((k) => `${k} ${describe(k)}`);
  return `${describe('total')} [${parts.join(', ')}]`;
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
    const before = { cpu: treeCpu(pid), at: performance.now() };
    const framesBefore = await page.evaluate(() => window.appgen.frames);
    await new Promise((done) => setTimeout(done, kAnimationSeconds * 1000));
    const after = { cpu: treeCpu(pid), at: performance.now() };
    const frames = (await page.evaluate(() => window.appgen.frames)) - framesBefore;
    await page.close();
    const seconds = (after.at - before.at) / 1000;
    const shares = {};
    for (const [kind, spent] of Object.entries(cpuBetween(before.cpu, after.cpu))) {
      shares[kind] = (spent / seconds) * 100;
    }
    return { shares, rate: frames / seconds };
  };
  const peerUrl = pathToFileURL(join(here, 'web_peer.html')).href;
  const apps = [];
  const peers = [];
  const waits = [];
  for (let round = 0; round < kRounds; ++round) {
    apps.push(await animate(url));
    peers.push(await animate(peerUrl));
    // At a question the program waits for a key: only the cursor blinks.
    waits.push(await animate(url, async (page) => {
      await page.keyboard.press('Enter');
      await new Promise((done) => setTimeout(done, kSettleMs));
    }));
  }
  const rate = (rounds) => median(rounds.map((r) => r.rate)).toFixed(1);
  const ratios = apps.map((app, i) => app.shares.total / peers[i].shares.total);
  console.log(`CPU of all Chromium processes, % of one core, median (least-most) of ${kRounds} ` +
              `rounds of ${kAnimationSeconds} s, taking turns:`);
  console.log(`  menu animating: ${describeShares(apps)} at ${rate(apps)} frames/s`);
  console.log(`  peer:           ${describeShares(peers)} at ${rate(peers)} frames/s`);
  console.log(`  ratio of each round's page to its peer: ${ratios.map((r) => r.toFixed(2)).join(' ')}` +
              ` (median ${median(ratios).toFixed(2)})`);
  console.log(`  question waiting for a key: ${describeShares(waits)} at ${rate(waits)} frames/s`);
} finally {
  await chromium.stop();
}
