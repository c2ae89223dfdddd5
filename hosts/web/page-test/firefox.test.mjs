// The same page in Firefox ESR, driven through WebDriver BiDi: a form typed
// as keys leaves its fixture's bytes. Skipped where no Firefox is installed
// (.ci/web installs firefox-esr).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { chooseFromMenu, fixtures, kForms, kWait, pagePath, typeLines, waitForMenu } from './support.mjs';

function findFirefox() {
  if (process.env.APPGEN_FIREFOX) return process.env.APPGEN_FIREFOX;
  for (const name of ['firefox-esr', 'firefox']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

const firefox = findFirefox();
let browser;
let profile;
let downloads;

before(async () => {
  if (!firefox) return;
  profile = mkdtempSync(join(tmpdir(), 'appgen-firefox-'));
  downloads = mkdtempSync(join(tmpdir(), 'appgen-firefox-downloads-'));
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefox,
    headless: true,
    userDataDir: profile,
    // Downloads go straight to their folder, unasked, under their own name.
    extraPrefsFirefox: {
      'browser.download.dir': downloads,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
  });
});

after(async () => {
  await browser?.close();
  for (const dir of [profile, downloads]) if (dir) rmSync(dir, { recursive: true, force: true });
});

test('Firefox ESR: the Courier form typed as keys downloads its fixture', { skip: !firefox && 'no Firefox here' },
     async () => {
       const courier = kForms[1];
       const page = await browser.newPage();
       const errors = [];
       page.on('pageerror', (error) => errors.push(error.message));
       try {
         await page.setViewport({ width: 1400, height: 900 });
         await page.goto(pathToFileURL(pagePath).href);
         await chooseFromMenu(page, courier.downs);
         await typeLines(page, courier.lines);
         // Firefox writes a download beside its name first (.part).
         const file = join(downloads, courier.file);
         const deadline = Date.now() + kWait.timeout;
         while (!existsSync(file) || readdirSync(downloads).some((name) => name.endsWith('.part'))) {
           if (Date.now() > deadline) throw new Error(`no download: ${readdirSync(downloads)}`);
           await new Promise((done) => setTimeout(done, 50));
         }
         assert.ok(readFileSync(file).equals(readFileSync(join(fixtures, courier.fixture))),
                   `${courier.file} differs from ${courier.fixture}`);
         await waitForMenu(page);
         assert.deepEqual(errors, []);
       } finally {
         await page.close();
       }
     });
