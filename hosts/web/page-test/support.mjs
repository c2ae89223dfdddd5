// What the page's tests share: the page and its fixtures, the answers
// behind each fixture, a fresh page with its own downloads, and ways to read
// and wait for the screen.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, '../../..');
export const pagePath = process.env.APPGEN_PAGE ?? join(root, 'build-web/hosts/web/appgen.html');
export const fixtures = join(root, 'tests/fixtures');

export const kColumns = 80;
export const kRows = 25;
export const kGlyphWidth = 8;
export const kGlyphHeight = 16;
export const kWait = { timeout: 20000, polling: 20 };
export const kTitleRow = 12;
export const kFirstTitleColumn = 20;
export const kReportPauseMs = 400;  // longer than the report's pause

// The CGA text palette, written out here so that the page is judged by
// the PC's colours and not by its own table.
export const kCga = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
];

// The answers behind the expected files in tests/fixtures, in the order
// the forms ask for them.
export const kForms = [
  {
    name: 'Artist', downs: 0, file: 'AB-ZPH.APP', fixture: 'artist.expected',
    lines: ['ab Artist', 'Ann Berg', '19', 'Oslo', '', 'Norway', '555-0101', '28800',
            '  ACiD, iCE  ', 'six years', '80x50', 'pixel art \u00e9t\u00e9', '12', '8 of 10',
            'I draw every day.', '', '  indented', 'trailing  ', 'Z\u03b5PHRiON rules'],
  },
  {
    name: 'Courier', downs: 1, file: 'CO-ZPH.APP', fixture: 'courier.expected',
    lines: ['co Courier', 'Carl Olsen', '22', 'Bergen', 'Hordaland', 'Norway', '555-0202',
            '14400', 'none', 'yes', 'every week',
            '0123456789'.repeat(10), 'fast', 'reliable', 'many boards', '', 'ok'],
  },
  {
    name: 'Distro Site', downs: 2, file: 'DI-ZPH.APP', fixture: 'distro-site.expected',
    lines: ['di Site', 'Dina Isak', '30', 'Trondheim', '', 'Norway', '555-0303', '555-0304',
            '33600', 'FTP', 'The Board', 'Renegade', '50%', '42', 'well'],
  },
  {
    name: 'Coder', downs: 3, file: 'AB-ZPH.APP', fixture: 'coder.expected',
    lines: ['AB Coder', 'Cora Dahl', '25', 'Tromso', 'Troms', 'Norway', '555-0404', '57600',
            'iCE', 'C, asm', 'yes, all three', 'I code.', 'Viewers too.', '', '', 'The end.'],
  },
];

// A fresh page with its own download folder; every download it starts is
// recorded as it completes.
export async function openPage(browser, url = pathToFileURL(pagePath).href,
                               viewport = { width: 1400, height: 900 }, options = {}) {
  const downloadDir = mkdtempSync(join(tmpdir(), 'appgen-downloads-'));
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow', downloadPath: downloadDir, eventsEnabled: true,
    browserContextId: context.id,
  });
  const names = new Map();
  const downloads = { begun: [], completed: [] };
  session.on('Browser.downloadWillBegin', (e) => {
    names.set(e.guid, e.suggestedFilename);
    downloads.begun.push(e.suggestedFilename);
  });
  session.on('Browser.downloadProgress', (e) => {
    if (e.state === 'completed') downloads.completed.push(names.get(e.guid));
  });
  // Counts the tones the page starts, to tell a beep that sounds from one
  // that is only asked for.
  await page.evaluateOnNewDocument(() => {
    window.tonesStarted = 0;
    const start = OscillatorNode.prototype.start;
    OscillatorNode.prototype.start = function (...args) {
      ++window.tonesStarted;
      return start.apply(this, args);
    };
  });
  if (options.device) {
    await page.emulate(options.device);
  } else {
    await page.setViewport(viewport);
  }
  if (options.storage) {
    // Settings the page keeps, in place before it starts.
    await page.evaluateOnNewDocument((entries) => {
      for (const [name, value] of Object.entries(entries)) localStorage.setItem(name, value);
    }, options.storage);
  }
  await page.goto(url);
  const cdp = await page.createCDPSession();
  const close = async () => {
    await cdp.detach();
    await session.detach();
    await context.close();
    rmSync(downloadDir, { recursive: true, force: true });
  };
  return { page, cdp, downloads, downloadDir, errors, close };
}

// The screen as the program last showed it: rows of text, CP437 codes
// 0x20-0x7E as they are and the epsilon as \u00ee, others as '\u00b7'.
export async function screenRows(page) {
  const cells = await page.evaluate(() => window.appgen.cells());
  const rows = [];
  for (let row = 0; row < kRows; ++row) {
    let text = '';
    for (let col = 0; col < kColumns; ++col) {
      const code = cells[(row * kColumns + col) * 2];
      text += code >= 0x20 && code < 0x7f ? String.fromCharCode(code)
            : code === 0xee ? '\u00ee' : '\u00b7';
    }
    rows.push(text);
  }
  return rows;
}

export async function waitForText(page, text) {
  await page.waitForFunction((wanted, columns) => {
    const cells = window.appgen?.cells();
    if (!cells) return false;
    let screen = '';
    for (let i = 0; i < cells.length; i += 2) {
      const code = cells[i];
      screen += code >= 0x20 && code < 0x7f ? String.fromCharCode(code)
              : code === 0xee ? '\u00ee' : '\u00b7';
      if ((i / 2 + 1) % columns === 0) screen += '\n';
    }
    return screen.includes(wanted);
  }, kWait, text, kColumns);
}

// The menu takes keys once its title has made its first step; a key typed
// while it is drawn is dropped.
export async function waitForMenu(page) {
  await page.waitForFunction((row, columns, first) => {
    const cells = window.appgen?.cells();
    if (!cells) return false;
    let text = '';
    for (let col = 0; col < columns; ++col) text += String.fromCharCode(cells[((row - 1) * columns + col) * 2]);
    const at = text.indexOf('\u00eePHRION App Generator');
    return at > 0 && at !== first;  // the epsilon stands one column after the Z
  }, kWait, kTitleRow, kColumns, kFirstTitleColumn);
}

export async function chooseFromMenu(page, downs) {
  await waitForMenu(page);
  for (let i = 0; i < downs; ++i) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Handle: ');
}

export async function typeLines(page, lines) {
  for (const line of lines) {
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
  }
}

export async function waitForDownload(downloads, name) {
  const deadline = Date.now() + kWait.timeout;
  while (!downloads.completed.includes(name)) {
    if (Date.now() > deadline) throw new Error(`no download of ${name}: ${JSON.stringify(downloads)}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

// A failure report discards the keys typed during its short pause, as
// type-ahead; the key that ends it comes after.
export async function answerReport(page, key) {
  await new Promise((done) => setTimeout(done, kReportPauseMs));
  await page.keyboard.press(key);
}

export async function waitForAnyDownload(downloads) {
  const deadline = Date.now() + kWait.timeout;
  while (downloads.completed.length === 0) {
    if (Date.now() > deadline) throw new Error('no download');
    await new Promise((done) => setTimeout(done, 20));
  }
}

// What has been typed in the question on row 12, from column 19.
export async function questionLine(page) {
  const cells = await page.evaluate(() => window.appgen.cells());
  let line = '';
  for (let col = 18; col < kColumns; ++col) line += String.fromCharCode(cells[(11 * kColumns + col) * 2]);
  return line.trimEnd();
}

export async function restartOffered(page) {
  return page.evaluate(() => !document.getElementById('restart').hidden);
}

