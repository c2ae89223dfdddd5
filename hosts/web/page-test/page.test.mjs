// The App Generator's web page in headless Chromium: forms typed as keys
// leave their files as downloads, a bad handle gives its report and no
// download, Ctrl+C breaks off a question, the canvas shows the screen's
// cells, and the page offers to start again at the end.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startChromium } from './chromium.mjs';
import {
  answerReport, chooseFromMenu, fixtures, kCga, kColumns, kForms, kGlyphHeight, kGlyphWidth, kRows,
  kWait, openPage as openPageIn, pagePath, questionLine, restartOffered, screenRows, typeLines,
  waitForAnyDownload, waitForDownload, waitForMenu, waitForText,
} from './support.mjs';

let chromium;
let server;
let httpUrl;

before(async () => {
  chromium = await startChromium();
  // The page from a plain static web server as well as from the disk.
  const page = readFileSync(pagePath);
  server = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(page);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  httpUrl = `http://127.0.0.1:${server.address().port}/appgen.html`;
});

after(async () => {
  await chromium?.stop();
  server?.close();
});

const openPage = (url, viewport) => openPageIn(chromium.browser, url, viewport);

describe('the page in headless Chromium', () => {
  describe('each form typed as keys downloads its file, byte for byte', () => {
    const cases = [
      ...kForms.map((form) => ({ ...form, over: 'file' })),
      { ...kForms[1], over: 'http' },
    ];
    for (const c of cases) {
      test(`${c.name} (page over ${c.over})`, async () => {
        const app = await openPage(c.over === 'http' ? httpUrl : undefined);
        try {
          await chooseFromMenu(app.page, c.downs);
          await typeLines(app.page, c.lines);
          await waitForDownload(app.downloads, c.file);
          assert.deepEqual(app.downloads.begun, [c.file]);
          assert.deepEqual(readdirSync(app.downloadDir), [c.file]);
          const got = readFileSync(join(app.downloadDir, c.file));
          const expected = readFileSync(join(fixtures, c.fixture));
          assert.ok(got.equals(expected), `${c.file} differs from ${c.fixture}`);
          await waitForMenu(app.page);  // and the menu comes back
          assert.deepEqual(app.errors, []);
        } finally {
          await app.close();
        }
      });
    }
  });

  test('two forms in one visit each download their file in full, the same name twice', async () => {
    const app = await openPage();
    try {
      // Both are AB-ZPH.APP, the second shorter than the first.
      for (const form of [kForms[0], kForms[3]]) {
        const before = app.downloads.completed.length;
        await chooseFromMenu(app.page, form.downs);
        await typeLines(app.page, form.lines);
        const deadline = Date.now() + kWait.timeout;
        while (app.downloads.completed.length === before && Date.now() < deadline) {
          await new Promise((done) => setTimeout(done, 20));
        }
        assert.equal(app.downloads.completed[before], form.file, form.name);
        const got = readFileSync(join(app.downloadDir, form.file));
        assert.ok(got.equals(readFileSync(join(fixtures, form.fixture))), `${form.name}: ${form.fixture}`);
      }
      assert.deepEqual(app.downloads.begun, [kForms[0].file, kForms[3].file]);
    } finally {
      await app.close();
    }
  });

  test('a bad handle shows the report on the screen and downloads nothing', async () => {
    const app = await openPage();
    try {
      const distro = kForms[2];
      await chooseFromMenu(app.page, distro.downs);
      await typeLines(app.page, ['a.b Site', ...distro.lines.slice(1)]);
      await waitForText(app.page, 'Hit any key to return to system');
      const rows = await screenRows(app.page);
      assert.ok(rows.some((row) => /^Bad file name in module \S+ at address [0-9A-F]{4}:[0-9A-F]{4} *$/.test(row)),
                rows.join('\n'));
      await answerReport(app.page, 'x');
      assert.deepEqual(app.downloads.begun, []);
      assert.deepEqual(readdirSync(app.downloadDir), []);
      await app.page.waitForFunction(() => window.appgen.ended !== null, kWait);
      assert.equal(await app.page.evaluate(() => window.appgen.ended), 1);
      assert.ok(await restartOffered(app.page));
    } finally {
      await app.close();
    }
  });

  test('Ctrl+C in a question ends with *Break*, and the page offers to start again', async () => {
    const app = await openPage();
    try {
      await chooseFromMenu(app.page, 0);
      await app.page.keyboard.type('ab');
      await app.page.keyboard.down('Control');
      await app.page.keyboard.press('c');
      await app.page.keyboard.up('Control');
      await waitForText(app.page, 'Handle:  ab*Break*');
      await waitForText(app.page, 'Hit any key to return to system');
      assert.equal(await app.page.evaluate(() => window.appgen.ended), null, 'waits for the key');
      await answerReport(app.page, 'Enter');
      await app.page.waitForFunction(() => window.appgen.ended !== null, kWait);
      assert.equal(await app.page.evaluate(() => window.appgen.ended), 130);
      assert.ok(await restartOffered(app.page));
      // The last screen stays until the candidate starts again.
      assert.ok((await screenRows(app.page)).some((row) => row.includes('Handle:  ab*Break*')));
      await app.page.click('#restart');
      await waitForMenu(app.page);
      assert.equal(await restartOffered(app.page), false);
      assert.deepEqual(app.downloads.begun, []);
    } finally {
      await app.close();
    }
  });

  test('Escape shows the closing screen, which stays; the page starts again on request', async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      await app.page.keyboard.press('Escape');
      await app.page.waitForFunction(() => window.appgen.ended !== null, kWait);
      assert.equal(await app.page.evaluate(() => window.appgen.ended), 0);
      const rows = await screenRows(app.page);
      assert.equal(rows[8].slice(14, 14 + 51), 'Please upload your Application to The Quiet Harbour');
      assert.equal(rows[22].slice(1, 31), 'Programmed By: Crimson Outcast');
      assert.ok(await restartOffered(app.page));
      await app.page.keyboard.press('Enter');  // the offer has the focus
      await waitForMenu(app.page);
      await app.page.keyboard.press('ArrowDown');
      await app.page.keyboard.press('Enter');
      await waitForText(app.page, 'Handle: ');
    } finally {
      await app.close();
    }
  });

  describe('text reaches the line by every way a browser brings it', () => {
    // What each way does in the first question, and the line it leaves;
    // `beeps` is how many refusals it asks to be heard.
    const insert = (text) => async (app) => app.cdp.send('Input.insertText', { text });
    const cases = [
      { name: 'typed keys', enter: async (app) => app.page.keyboard.type('Ab 1'), line: 'Ab 1' },
      {
        name: 'a composition, committed only at its end',
        enter: async (app) => {
          await app.cdp.send('Input.imeSetComposition', { text: 'e', selectionStart: 1, selectionEnd: 1 });
          await app.cdp.send('Input.imeSetComposition', { text: 'e\u0301', selectionStart: 2, selectionEnd: 2 });
          await new Promise((done) => setTimeout(done, 100));
          assert.equal(await questionLine(app.page), '', 'nothing while composing');
          // The composition shows where the cursor stands: row 12, column 19.
          const at = await app.page.evaluate(() => {
            const field = document.getElementById('keys').getBoundingClientRect();
            const screen = document.getElementById('screen').getBoundingClientRect();
            return {
              col: (field.left - screen.left) / screen.width * 80 + 1,
              row: (field.top - screen.top) / screen.height * 25 + 1,
              opacity: getComputedStyle(document.getElementById('keys')).opacity,
            };
          });
          assert.deepEqual([Math.round(at.row), Math.round(at.col), at.opacity], [12, 19, '1']);
          await app.cdp.send('Input.insertText', { text: '\u00e9' });
        },
        line: '\u0082',
      },
      {
        name: 'a dead key, then its letter',
        enter: async (app) => {
          await app.cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Dead', code: 'Quote' });
          await app.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Dead', code: 'Quote' });
          await app.cdp.send('Input.insertText', { text: '\u00e8' });
        },
        line: '\u008a',
      },
      {
        name: 'a paste, whose line break is Enter',
        enter: async (app) => {
          await app.page.evaluate(() => {
            const data = new DataTransfer();
            data.setData('text/plain', 'ab\r\ncd');
            document.getElementById('keys').dispatchEvent(
                new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
          });
          await waitForText(app.page, 'Real Name:  cd');
        },
        line: 'ab',
        question: 'Real Name: ',
      },
      { name: 'a character CP437 lacks is refused', enter: insert('x\u20acy'), line: 'xy', beeps: 1 },
      { name: 'the heart is a glyph, not Ctrl+C', enter: insert('\u2665z'), line: 'z', beeps: 1 },
    ];
    for (const c of cases) {
      test(c.name, async () => {
        const app = await openPage();
        try {
          await chooseFromMenu(app.page, 0);
          await c.enter(app);
          if (c.question) {
            const rows = await screenRows(app.page);
            assert.match(rows[11], new RegExp(`^ {9}${c.question} cd`));
            await app.page.keyboard.press('Enter');
          } else {
            await app.page.keyboard.press('Enter');
            await waitForText(app.page, 'Real Name: ');
          }
          assert.equal(await app.page.evaluate(() => window.appgen.beeps), c.beeps ?? 0);
          if (c.beeps) {
            // Keys have been typed, so the browser lets the beep sound.
            await app.page.waitForFunction((n) => window.tonesStarted === n, kWait, c.beeps);
          }
          // The handle as the file will hold it: finish the form and read it.
          await typeLines(app.page, c.question ? kForms[0].lines.slice(2) : kForms[0].lines.slice(1));
          const file = c.line.length >= 2 ? `${c.line.slice(0, 2).toUpperCase()}-ZPH.APP` : null;
          await waitForAnyDownload(app.downloads);
          const name = app.downloads.completed[0];
          if (file && /^[\x20-\x7e]+$/.test(file)) assert.equal(name, file);
          const bytes = readFileSync(join(app.downloadDir, name));
          const handleLine = bytes.subarray(bytes.indexOf('Handle: '), bytes.indexOf('\r\nReal Name: '));
          assert.deepEqual([...handleLine.subarray(8)], [...c.line].map((ch) => ch.charCodeAt(0)));
        } finally {
          await app.close();
        }
      });
    }
  });

  test('the cursor is a blinking underline where the console shows it', async () => {
    const app = await openPage();
    try {
      await chooseFromMenu(app.page, 0);
      await app.page.keyboard.type('ab');
      await waitForText(app.page, 'Handle:  ab');
      // Typing goes on at column 21 of row 12: its scan lines 13 and 14
      // turn between the cell's foreground and its background.
      assert.deepEqual(await app.page.evaluate(() => window.appgen.cursor()),
                       { row: 12, col: 21, visible: true });
      const attr = (await app.page.evaluate(() => window.appgen.cells()))[(11 * kColumns + 20) * 2 + 1];
      const foreground = kCga[attr & 15].join();
      const background = kCga[(attr >> 4) & 7].join();
      const seen = new Set();
      for (let i = 0; i < 12; ++i) {
        const { line, above } = await app.page.evaluate((x, y) => {
          const context = document.getElementById('screen').getContext('2d');
          const pick = (at) => Array.from(context.getImageData(x, at, 1, 1).data.slice(0, 3)).join();
          return { line: [pick(y), pick(y + 1)], above: pick(y - 1) };
        }, 20 * kGlyphWidth + 3, 11 * kGlyphHeight + 13);
        assert.equal(above, background, 'only the underline changes');
        seen.add(line.join(' '));
        await new Promise((done) => setTimeout(done, 60));
      }
      assert.deepEqual([...seen].sort(), [`${background} ${background}`, `${foreground} ${foreground}`].sort());
      assert.notEqual(foreground, background);
    } finally {
      await app.close();
    }
  });

  test("the menu's cells read back from the canvas match the screen model", async () => {
    const app = await openPage();
    try {
      await waitForMenu(app.page);
      // Cells and pixels in one task, so no frame comes between them.
      const { cells, font, pixels } = await app.page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return { cells: window.appgen.cells(), font: window.appgen.font(), pixels: Array.from(data) };
      });
      assert.equal(pixels.length, kColumns * kGlyphWidth * kRows * kGlyphHeight * 4);
      const pixelAt = (x, y) => {
        const i = (y * kColumns * kGlyphWidth + x) * 4;
        return [pixels[i], pixels[i + 1], pixels[i + 2]];
      };
      const wrong = [];
      let glyphsChecked = 0;
      for (let row = 0; row < kRows; ++row) {
        for (let col = 0; col < kColumns; ++col) {
          const ch = cells[(row * kColumns + col) * 2];
          const attr = cells[(row * kColumns + col) * 2 + 1];
          const glyph = font.slice(ch * kGlyphHeight, (ch + 1) * kGlyphHeight);
          const find = (set) => {
            for (let y = 0; y < kGlyphHeight; ++y) {
              for (let x = 0; x < kGlyphWidth; ++x) {
                if (Boolean(glyph[y] & (0x80 >> x)) === set) return [x, y];
              }
            }
            return null;
          };
          const at = (spot) => pixelAt(col * kGlyphWidth + spot[0], row * kGlyphHeight + spot[1]);
          const background = find(false);
          if (background && at(background).join() !== kCga[(attr >> 4) & 7].join()) {
            wrong.push(`row ${row + 1} col ${col + 1}: background ${at(background)}`);
          }
          const foreground = find(true);
          if (foreground) {
            ++glyphsChecked;
            if (at(foreground).join() !== kCga[attr & 15].join()) {
              wrong.push(`row ${row + 1} col ${col + 1}: glyph ${at(foreground)}`);
            }
          }
        }
      }
      assert.deepEqual(wrong, []);
      assert.ok(glyphsChecked > 500, `only ${glyphsChecked} cells had a glyph pixel`);
      // And the model is the menu: the highlight on Artist, white on blue,
      // and the line at the foot in dark gray on light gray.
      const rows = await screenRows(app.page);
      assert.equal(rows[14].slice(24, 55), '     Apply to be an Artist     ');
      assert.equal(cells[(14 * kColumns + 24) * 2 + 1], 0x1f);
      assert.equal(rows[22].slice(25, 54), 'Select Quit or Escape to Exit');
      assert.equal(cells[(22 * kColumns + 25) * 2 + 1], 0x78);
    } finally {
      await app.close();
    }
  });
});
