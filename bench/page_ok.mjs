// SPDX-License-Identifier: GPL-3.0-or-later
// The page's "OK" on a large source beside CodeMirror's own setting of the
// same text into a pane, in Debian's chromium: the time from the press to
// the result drawn, and from the paste to the source drawn. Median of
// ROUNDS each, and their ratio.
//   node bench/page_ok.mjs [LINES] [ROUNDS]   (after web/build.sh)
import { execSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const [lines = 100000, rounds = 7] = process.argv.slice(2).map(Number);

// Real Pascal: Free Pascal's own sources, the first LINES lines of them.
const text = execSync(
  `find /usr/share/fpcsrc -type f \\( -name '*.pas' -o -name '*.pp' \\) -print0 | sort -z | ` +
    `xargs -0 cat 2>/dev/null | head -n ${lines}`,
  { maxBuffer: 1 << 30, shell: '/bin/bash' },
).toString('latin1');

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
await page.goto(pathToFileURL(new URL('../build/web/morvanta.html', import.meta.url).pathname).href);

const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
const paste = [];
const ok = [];
for (let round = 0; round < rounds; ++round) {
  await page.locator('#Memo1 .cm-content').click();
  await page.keyboard.press('Control+A');
  paste.push(await page.evaluate((pasted) => new Promise((done) => {
    const content = document.querySelector('#Memo1 .cm-content');
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    const start = performance.now();
    content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
  }), round === 0 ? text : `${text}\n`.slice(0, text.length + (round & 1))));
  ok.push(await page.evaluate(() => new Promise((done) => {
    const pane = document.getElementById('Memo2');
    const start = performance.now();
    new MutationObserver((_, observer) => {
      if (!pane.hasAttribute('aria-busy')) {
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
      }
    }).observe(pane, { attributes: true });
    document.getElementById('Button1').click();
  })));
}
await browser.close();
const [p, o] = [median(paste), median(ok)];
console.log(`${lines} lines, ${(text.length / 1048576).toFixed(1)} MB, ${rounds} rounds (medians)`);
console.log(`paste into the source: ${p.toFixed(1)} ms`);
console.log(`OK, press to result:   ${o.toFixed(1)} ms`);
console.log(`OK / paste:            ${(o / p).toFixed(2)}`);
