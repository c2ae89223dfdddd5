// The page as different visitors meet it: on a phone (taps, on-screen keys,
// a virtual keyboard), at any window size and zoom, with a screen reader or
// the keyboard alone, in the text version, in the VGA's 9-dot look, without
// colour, under a Content-Security-Policy, and with sound on and off.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';

import { startChromium } from './chromium.mjs';
import {
  chooseFromMenu, fixtures, kColumns, kForms, kGlyphHeight, kRows, kWait, openPage as openPageIn,
  pagePath, screenRows, typeLines, waitForDownload, waitForMenu, waitForText,
} from './support.mjs';

const kFirstItemRow = 15;
const kItemColumn = 25;
const kHighlightBackground = 1;  // blue
// The numbers the page reports for named keys, as keys.hpp numbers them.
const kNamedKeyBase = 0x200000;
const kPhones = ['iPhone 13', 'Pixel 5'];

let chromium;
let server;
let serverUrl;
// The Content-Security-Policy the next request is served with.
let policy = null;

before(async () => {
  chromium = await startChromium();
  const page = readFileSync(pagePath);
  server = createServer((request, response) => {
    const headers = { 'Content-Type': 'text/html' };
    if (policy) headers['Content-Security-Policy'] = policy;
    response.writeHead(200, headers);
    response.end(page);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  serverUrl = `http://127.0.0.1:${server.address().port}/appgen.html`;
});

after(async () => {
  await chromium?.stop();
  server?.close();
});

const openPage = (options = {}) =>
  openPageIn(chromium.browser, options.url, options.viewport, options);

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The row of the menu's highlight, from the cells' colours.
async function highlightedRow(page) {
  const cells = await page.evaluate(() => window.appgen.cells());
  for (let k = 0; k < 5; ++k) {
    const attr = cells[((kFirstItemRow + k - 1) * kColumns + kItemColumn - 1) * 2 + 1];
    if (((attr >> 4) & 7) === kHighlightBackground) return kFirstItemRow + k;
  }
  return null;
}

async function waitForHighlight(page, row) {
  const deadline = Date.now() + kWait.timeout;
  while ((await highlightedRow(page)) !== row) {
    if (Date.now() > deadline) throw new Error(`the highlight never reached row ${row}`);
    await sleep(20);
  }
}

// The middle of a cell, in the page's CSS pixels.
async function cellPoint(page, row, col) {
  return page.evaluate((r, c, columns, rows) => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.left + (c - 0.5) * box.width / columns, y: box.top + (r - 0.5) * box.height / rows };
  }, row, col, kColumns, kRows);
}

async function tapCell(page, row, col) {
  const { x, y } = await cellPoint(page, row, col);
  await page.touchscreen.tap(x, y);
}

async function tapKey(page, name) {
  await page.tap(`#touch-keys button[data-key="${name}"]`);
}

async function screenBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    const root = document.documentElement;
    return {
      left: r.left, right: r.right, width: r.width, height: r.height, top: r.top, bottom: r.bottom,
      viewWidth: root.clientWidth, viewHeight: window.innerHeight,
    };
  });
}

// Every name in the accessibility tree, as a screen reader would meet it.
async function accessibleNames(app) {
  const { nodes } = await app.cdp.send('Accessibility.getFullAXTree');
  return nodes.filter((n) => !n.ignored).map((n) => ({ role: n.role?.value, name: n.name?.value ?? '' }));
}

async function waitForSpoken(app, text) {
  const deadline = Date.now() + kWait.timeout;
  for (;;) {
    const names = await accessibleNames(app);
    if (names.some((n) => n.name.includes(text))) return names;
    if (Date.now() > deadline) throw new Error(`"${text}" never reached the accessibility tree`);
    await sleep(50);
  }
}

function sameBytes(app, file, fixture) {
  const got = readFileSync(join(app.downloadDir, file));
  assert.ok(got.equals(readFileSync(join(fixtures, fixture))), `${file} differs from ${fixture}`);
}

describe('on a phone', () => {
  for (const phone of kPhones) {
    test(`${phone}: tap Coder twice, then the form by on-screen keys and the virtual keyboard`, async () => {
      const app = await openPage({ device: KnownDevices[phone] });
      try {
        await waitForMenu(app.page);
        assert.equal(await app.page.evaluate(() => document.getElementById('touch-keys').hidden), false);
        await tapCell(app.page, 18, 40);  // Coder: the highlight moves there
        await waitForHighlight(app.page, 18);
        await tapCell(app.page, 18, 30);  // and now it is chosen
        await waitForText(app.page, 'Handle: ');
        await tapCell(app.page, 5, 5);  // a tap on the question opens the keyboard
        assert.equal(await app.page.evaluate(() => document.activeElement.id), 'keys');

        const coder = kForms[3];
        for (const [i, line] of coder.lines.entries()) {
          // The keyboard's text arrives as input events, as from a phone's.
          if (line) await app.cdp.send('Input.insertText', { text: line });
          if (i === 1) {
            // A stray letter taken back with the on-screen Backspace.
            await app.cdp.send('Input.insertText', { text: 'q' });
            await tapKey(app.page, 'Backspace');
          }
          if (i === 2) {
            // A wrong answer emptied with Esc, then typed again.
            await app.cdp.send('Input.insertText', { text: 'wrong' });
            await tapKey(app.page, 'Escape');
            await app.cdp.send('Input.insertText', { text: line });
          }
          if (i === 3) {
            // A virtual keyboard's own Backspace, in the empty field.
            await app.cdp.send('Input.insertText', { text: 'x' });
            await app.page.evaluate(() => {
              document.getElementById('keys').dispatchEvent(new InputEvent('beforeinput', {
                inputType: 'deleteContentBackward', bubbles: true, cancelable: true }));
            });
          }
          await tapKey(app.page, 'Enter');
        }
        await waitForDownload(app.downloads, coder.file);
        sameBytes(app, coder.file, coder.fixture);
        assert.deepEqual(app.errors, []);
      } finally {
        await app.close();
      }
    });

    test(`${phone}: all 80 columns in portrait, no sideways scroll, keys for the menu`, async () => {
      const app = await openPage({ device: KnownDevices[phone] });
      try {
        await waitForMenu(app.page);
        const box = await screenBox(app.page);
        assert.ok(box.left >= 0 && box.right <= box.viewWidth + 0.5, JSON.stringify(box));
        assert.ok(box.width >= box.viewWidth - 2, `fills the width: ${JSON.stringify(box)}`);
        await app.page.evaluate(() => window.scrollTo(200, 0));
        assert.equal(await app.page.evaluate(() => window.scrollX), 0);
        // The on-screen arrows move the highlight; Esc quits.
        await tapKey(app.page, 'ArrowDown');
        await tapKey(app.page, 'ArrowDown');
        await tapKey(app.page, 'ArrowUp');
        await waitForHighlight(app.page, 16);
        await tapKey(app.page, 'Escape');
        await app.page.waitForFunction(() => window.appgen.ended === 0, kWait);
      } finally {
        await app.close();
      }
    });
  }
});

describe('the size of the screen', () => {
  test('whole device pixels where one CSS pixel a pixel fits, else the fraction that fits', async () => {
    const cases = [
      { width: 1400, height: 900, deviceScaleFactor: 1, scale: 2 },
      { width: 700, height: 500, deviceScaleFactor: 1, scale: 1 },
      { width: 1400, height: 900, deviceScaleFactor: 2, scale: 4 },
      { width: 1300, height: 1200, deviceScaleFactor: 1.5, scale: 3 },
      // A zoomed window a fraction short of 1280 device pixels keeps 2.
      { width: 1279, height: 900, deviceScaleFactor: 1, scale: 2 },
      // Too narrow for one CSS pixel a pixel: the width, all of it.
      { width: 500, height: 700, deviceScaleFactor: 1, fills: 'width' },
      { width: 600, height: 300, deviceScaleFactor: 2, fills: 'height' },
    ];
    const app = await openPage();
    try {
      for (const c of cases) {
        const label = JSON.stringify(c);
        await app.page.setViewport(c);
        await waitForMenu(app.page);
        await app.page.waitForFunction((w) => document.documentElement.clientWidth === w, kWait, c.width);
        await sleep(50);
        const box = await screenBox(app.page);
        if (c.scale) {
          assert.equal(Math.round(box.width * c.deviceScaleFactor), 640 * c.scale, label);
          assert.equal(Math.round(box.height * c.deviceScaleFactor), 400 * c.scale, label);
        } else {
          const room = c.fills === 'width' ? box.viewWidth : box.viewHeight;
          const got = c.fills === 'width' ? box.width : box.height;
          assert.ok(got <= room + 1 && got >= room - 1, `${label}: ${JSON.stringify(box)}`);
          assert.ok(Math.abs(box.width / box.height - 640 / 400) < 0.01, label);
        }
        await app.page.evaluate(() => window.scrollTo(200, 0));
        assert.equal(await app.page.evaluate(() => window.scrollX), 0, `${label}: no sideways scroll`);
      }
    } finally {
      await app.close();
    }
  });

  test('zooming in from 90 % to 300 % never shrinks the screen', async () => {
    // A 1366 x 768 laptop's window at each zoom: fewer CSS pixels, more
    // device pixels to each. The emulated window is whole CSS pixels, so it
    // is up to a device pixel off the real one, and so may the screen be.
    const zooms = [0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];
    const app = await openPage();
    try {
      let last = 0;
      const seen = [];
      for (const zoom of zooms) {
        const viewport = { width: Math.round(1366 / zoom), height: Math.round(768 / zoom), deviceScaleFactor: zoom };
        await app.page.setViewport(viewport);
        await waitForMenu(app.page);
        await app.page.waitForFunction((w) => document.documentElement.clientWidth === w, kWait, viewport.width);
        await sleep(50);
        const box = await screenBox(app.page);
        const devicePixels = box.width * zoom;
        seen.push(`${zoom}: ${devicePixels.toFixed(1)}`);
        assert.ok(devicePixels >= last - 2, `shrank: ${seen.join(', ')}`);
        assert.ok(box.right <= box.viewWidth + 1, `cut off at ${zoom}: ${JSON.stringify(box)}`);
        last = devicePixels;
      }
    } finally {
      await app.close();
    }
  });

  test('the size chosen is kept, and never wider than the window', async () => {
    const app = await openPage({ viewport: { width: 1400, height: 900 } });
    try {
      await waitForMenu(app.page);
      const widths = [];
      for (const [choice, width] of [['1', 640], ['2', 1280], ['3', 1280], ['fit', 1280]]) {
        await app.page.select('#zoom', choice);
        await sleep(50);
        widths.push([choice, Math.round((await screenBox(app.page)).width)]);
        assert.equal(widths.at(-1)[1], width, JSON.stringify(widths));
      }
      await app.page.select('#zoom', '1');
      await app.page.reload();
      await waitForMenu(app.page);
      assert.equal(Math.round((await screenBox(app.page)).width), 640, 'kept over a reload');
      assert.equal(await app.page.$eval('#zoom', (e) => e.value), '1');
    } finally {
      await app.close();
    }
  });
});

describe('for a screen reader and the keyboard alone', () => {
  test('the accessibility tree hears the item, the question, a refusal and the closing texts', async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      const names = await waitForSpoken(app, 'Apply to be an Artist');
      assert.ok(names.some((n) => /80 by 25 text screen/.test(n.name)), 'the canvas is labelled');
      await app.page.keyboard.press('ArrowDown');
      await waitForSpoken(app, 'Apply to be a Courier');
      await app.page.keyboard.press('ArrowUp');
      await app.page.keyboard.press('Enter');
      await waitForText(app.page, 'Handle: ');
      await waitForSpoken(app, 'Handle:');
      await app.cdp.send('Input.insertText', { text: '\u20ac' });
      await waitForSpoken(app, 'Refused: the PC has no such character');
      await typeLines(app.page, ['ab Artist']);
      await waitForSpoken(app, 'Real Name:');
      // The sweep's steps are never told: the region holds what was said.
      const spoken = await app.page.$$eval('#spoken p', (ps) => ps.map((p) => p.textContent));
      assert.deepEqual(spoken, ['Apply to be an Artist', 'Apply to be a Courier', 'Apply to be an Artist',
                                'Handle: ', 'Refused: the PC has no such character', 'Real Name: ']);
    } finally {
      await app.close();
    }
  });

  test('the closing texts are told when the program ends', async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      await app.page.keyboard.press('Escape');
      await waitForSpoken(app, 'Please upload your Application to The Quiet Harbour');
      await waitForSpoken(app, 'Programmed By: Crimson Outcast');
    } finally {
      await app.close();
    }
  });

  test('Tab leaves the screen and Shift+Tab comes back, with the focus shown', async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      const state = () => app.page.evaluate(() => ({
        active: document.activeElement.id || document.activeElement.tagName,
        outline: getComputedStyle(document.getElementById('screen-box')).outlineStyle,
      }));
      assert.deepEqual(await state(), { active: 'keys', outline: 'solid' });
      await app.page.keyboard.press('Tab');
      const away = await state();
      assert.notEqual(away.active, 'keys');
      assert.equal(away.outline, 'none');
      await app.page.keyboard.press('ArrowDown');  // not the screen's any more
      await sleep(200);
      assert.equal(await highlightedRow(app.page), kFirstItemRow);
      await app.page.keyboard.down('Shift');
      await app.page.keyboard.press('Tab');
      await app.page.keyboard.up('Shift');
      assert.deepEqual(await state(), { active: 'keys', outline: 'solid' });
    } finally {
      await app.close();
    }
  });

  test('the named keys reach the program as the numbers of the table', async () => {
    const cases = [
      { key: 'Home', number: 3, row: 19 },
      { key: 'ArrowUp', number: 1, row: 18 },
      { key: 'End', number: 4, row: 19 },
      { key: 'ArrowDown', number: 2, row: 15 },
    ];
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      for (const c of cases) {
        await app.page.keyboard.press(c.key);
        assert.equal(await app.page.evaluate(() => window.appgen.lastKey), kNamedKeyBase + c.number, c.key);
        await waitForHighlight(app.page, c.row);
      }
      // In a question Home and End are no keys: the line stays as typed.
      await app.page.keyboard.press('Enter');
      await waitForText(app.page, 'Handle: ');
      await app.page.keyboard.type('ab');
      await app.page.keyboard.press('Home');
      await app.page.keyboard.press('End');
      await app.page.keyboard.type('c');
      await waitForText(app.page, 'Handle:  abc');
    } finally {
      await app.close();
    }
  });
});

describe('the text version', () => {
  test('runs a form as text with a labelled line and downloads the same bytes', async () => {
    const app = await openPage({ url: `${pagePathUrl()}#text` });
    try {
      const courier = kForms[1];
      await app.page.waitForFunction(() => document.querySelector('#text-log p'), kWait);
      assert.equal(await app.page.evaluate(() => document.getElementById('screen-version').hidden), true);
      const names = await accessibleNames(app);
      assert.ok(names.some((n) => n.role === 'textbox' && n.name === 'Your answer:'), 'the line is labelled');
      const answer = async (text) => {
        await app.page.type('#text-line', text);
        await app.page.keyboard.press('Enter');
      };
      await answer('2');
      await app.page.waitForFunction(() => document.getElementById('text-log').textContent.includes('Handle:'), kWait);
      for (const line of courier.lines) await answer(line);
      await waitForDownload(app.downloads, courier.file);
      sameBytes(app, courier.file, courier.fixture);
      await answer('5');
      await app.page.waitForFunction(() => window.appgen.ended === 0, kWait);
      const log = await app.page.$eval('#text-log', (e) => e.textContent);
      assert.ok(log.includes('Please upload your Application to The Quiet Harbour'), log.slice(-300));
      assert.deepEqual(app.errors, []);
    } finally {
      await app.close();
    }
  });
});

describe('the VGA look', () => {
  test("9-dot cells: the ninth column repeats the eighth for 0xC4, and is blank for 'A'", async () => {
    const app = await openPage({ storage: { 'appgen.look': '9' } });
    try {
      await waitForMenu(app.page);
      const { cells, pixels, width, height } = await app.page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return { cells: window.appgen.cells(), pixels: Array.from(data), width: canvas.width, height: canvas.height };
      });
      assert.deepEqual([width, height], [720, 400]);
      const pixel = (x, y) => pixels.slice((y * width + x) * 4, (y * width + x) * 4 + 3).join();
      const find = (code) => {
        for (let i = 0; i < kColumns * kRows; ++i) if (cells[i * 2] === code) return i;
        throw new Error(`no cell with 0x${code.toString(16)} on the menu`);
      };
      const columnsOf = (index) => {
        const x = (index % kColumns) * 9;
        const y = Math.floor(index / kColumns) * kGlyphHeight;
        const rows = [];
        for (let dy = 0; dy < kGlyphHeight; ++dy) rows.push({ eighth: pixel(x + 7, y + dy), ninth: pixel(x + 8, y + dy), first: pixel(x, y + dy) });
        return rows;
      };
      const line = columnsOf(find(0xc4));
      assert.ok(line.some((r) => r.eighth !== line[0].eighth), 'the line shows in its eighth column');
      for (const r of line) assert.equal(r.ninth, r.eighth);
      const letter = columnsOf(find(0x41));
      const background = letter[0].first;  // the top row of 'A' is blank
      for (const r of letter) assert.equal(r.ninth, background);
      // 720 x 400 shown at 4:3.
      const box = await screenBox(app.page);
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, JSON.stringify(box));
    } finally {
      await app.close();
    }
  });
});

describe('no colour', () => {
  // The canvas's pixels of one row of cells, as "r,g,b" strings, and
  // whether every pixel of the canvas is a gray.
  const rowPixels = (page, row) => page.evaluate((r, glyphHeight) => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    const data = context.getImageData(0, (r - 1) * glyphHeight, canvas.width, glyphHeight).data;
    const all = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let gray = true;
    for (let i = 0; i < all.length; i += 4) if (all[i] !== all[i + 1] || all[i] !== all[i + 2]) gray = false;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) colours.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
    return { colours: [...colours], gray };
  }, row, kGlyphHeight);
  const kBlue = '0,0,170';
  const kWhite = '255,255,255';

  test('"no colour" repaints the menu in grays, the highlight reversed, and is kept', async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      const row = await highlightedRow(app.page);
      assert.ok(row !== null, 'a highlighted item');
      const colour = await rowPixels(app.page, row);
      assert.ok(colour.colours.includes(kBlue), 'in colour the highlight is blue');
      assert.equal(await app.page.$eval('#colours', (e) => e.value), 'colour');

      await app.page.select('#colours', 'mono');
      const deadline = Date.now() + kWait.timeout;
      let mono = await rowPixels(app.page, row);
      while (mono.colours.includes(kBlue) && Date.now() < deadline) {
        await sleep(20);
        mono = await rowPixels(app.page, row);
      }
      assert.ok(!mono.colours.includes(kBlue), JSON.stringify(mono.colours));
      assert.ok(mono.colours.includes(kWhite), 'the highlight stands out, reversed and bold');
      assert.ok(mono.gray, 'the whole screen in grays');
      assert.equal(await highlightedRow(app.page), row, 'the program\'s cells keep their colours');

      await app.page.reload();
      await waitForMenu(app.page);
      assert.equal(await app.page.$eval('#colours', (e) => e.value), 'mono', 'kept over a reload');
      const reloaded = await rowPixels(app.page, row);
      assert.ok(!reloaded.colours.includes(kBlue) && reloaded.gray, JSON.stringify(reloaded.colours));
    } finally {
      await app.close();
    }
  });
});

describe('sound', () => {
  test('300 refused letters start at most a handful of tones; muted, none', async () => {
    const app = await openPage();
    app.page.on('dialog', (dialog) => dialog.accept());  // leaving the form
    try {
      await chooseFromMenu(app.page, 0);
      await app.page.keyboard.type('a');  // a key, so that sound is allowed
      await app.cdp.send('Input.insertText', { text: 'a'.repeat(254) });
      const paste = (text) => app.page.evaluate((t) => {
        const data = new DataTransfer();
        data.setData('text/plain', t);
        document.getElementById('keys').dispatchEvent(
            new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, text);
      await paste('b'.repeat(300));
      await app.page.waitForFunction(() => window.appgen.beeps === 300, kWait);
      await sleep(300);
      const tones = await app.page.evaluate(() => window.tonesStarted);
      assert.ok(tones >= 1 && tones <= 3, `${tones} tones`);
      const refusals = await app.page.$$eval('#spoken p', (ps) => ps.filter((p) => p.textContent.startsWith('Refused')).length);
      assert.ok(refusals >= 1 && refusals <= 3, `told ${refusals} times`);

      await app.page.click('#sound');
      await app.page.focus('#keys');
      await paste('c'.repeat(10));
      await app.page.waitForFunction(() => window.appgen.beeps === 310, kWait);
      await sleep(300);
      assert.equal(await app.page.evaluate(() => window.tonesStarted), tones, 'muted');
      await app.page.reload();
      await waitForMenu(app.page);
      assert.equal(await app.page.$eval('#sound', (e) => e.checked), false, 'kept over a reload');
    } finally {
      await app.close();
    }
  });
});

describe('leaving and starting', () => {
  test('leaving asks first while a form is in progress, not at the menu', async () => {
    const app = await openPage();
    try {
      const dialogs = [];
      app.page.on('dialog', async (dialog) => {
        dialogs.push(dialog.type());
        await dialog.accept();
      });
      await waitForMenu(app.page);
      await app.page.keyboard.press('ArrowDown');
      await app.page.reload();
      assert.deepEqual(dialogs, []);
      await chooseFromMenu(app.page, 0);
      await app.page.keyboard.type('ab');
      await app.page.reload();
      assert.deepEqual(dialogs, ['beforeunload']);
      await waitForMenu(app.page);
      const stored = await app.page.evaluate(() => Object.keys(localStorage).concat(Object.keys(sessionStorage)));
      assert.ok(stored.every((k) => k.startsWith('appgen.') && !/ab/.test(localStorage.getItem(k) ?? '')),
                JSON.stringify(stored));
    } finally {
      await app.close();
    }
  });

  test('a policy the page cannot run under leaves a message naming the one it needs', async () => {
    const html = readFileSync(pagePath, 'utf8');
    const hash = html.match(/'sha256-[A-Za-z0-9+/=]+'/)[0];
    const cases = [
      { policy: "script-src 'unsafe-inline'", runs: false },
      { policy: "script-src 'none'", runs: false },
      { policy: `script-src ${hash} 'wasm-unsafe-eval'`, runs: true },
      { policy: "script-src 'unsafe-inline' 'wasm-unsafe-eval'", runs: true },
    ];
    for (const c of cases) {
      policy = c.policy;
      const app = await openPage({ url: serverUrl });
      try {
        if (c.runs) {
          await waitForMenu(app.page);
          assert.equal(await app.page.$eval('#failed', (e) => e.hidden), true, c.policy);
        } else {
          await sleep(1000);
          const message = await app.page.$eval('#failed', (e) => (e.hidden ? '' : e.textContent));
          assert.match(message, /script-src 'unsafe-inline' 'wasm-unsafe-eval'/, c.policy);
          assert.ok(message.includes(hash), c.policy);
        }
      } finally {
        await app.close();
        policy = null;
      }
    }
  });

  test('the page has a favicon drawn from the art and a fullscreen button', async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      const icon = await app.page.$eval('#icon', (e) => e.href);
      assert.match(icon, /^data:image\/png;base64,/);
      assert.ok(icon.length > 200, 'a picture, not a blank');
      assert.equal(await app.page.$eval('#fullscreen', (e) => e.hidden), false);
    } finally {
      await app.close();
    }
  });
});

function pagePathUrl() {
  return new URL(`file://${pagePath}`).href;
}
