// Starts the system's Chromium, headless, for the page's tests and
// benchmark. The browser is the one found on PATH (or named by
// APPGEN_CHROMIUM); puppeteer-core never downloads one. The machine may have
// no network, so everything that would reach out at start is switched off,
// and each start has a fresh profile.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const kBrowserNames = ['chromium', 'chromium-browser', 'google-chrome'];

export function findChromium() {
  if (process.env.APPGEN_CHROMIUM) return process.env.APPGEN_CHROMIUM;
  for (const name of kBrowserNames) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium on PATH (set APPGEN_CHROMIUM)');
}

export async function startChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'appgen-chromium-'));
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root; nobody else needs this.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    // The profile is ours, given above.
    userDataDir: profile,
  });
  const stop = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, profile, stop };
}
