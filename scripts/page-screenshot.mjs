// SPDX-License-Identifier: GPL-3.0-or-later
// Takes docs/page.png: the page in Debian's chromium, from file://, after
// "OK" on its sample text.
//   node scripts/page-screenshot.mjs   (after web/build.sh)
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const at = (path) => fileURLToPath(new URL(`../${path}`, import.meta.url));

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await browser.newPage({ viewport: { width: 760, height: 440 } });
await page.goto(pathToFileURL(at('build/web/morvanta.html')).href);
await page.getByRole('button', { name: 'OK' }).click();
await page.waitForFunction(() => !document.getElementById('Memo2').hasAttribute('aria-busy'));
await page.screenshot({ path: at('docs/page.png') });
await browser.close();
