// SPDX-License-Identifier: GPL-3.0-or-later
// The page's "OK" on a large source beside CodeMirror's own setting of the
// same text into a pane, in Debian's chromium: the time from the press to
// the result drawn, and from the paste to the source drawn. Each round
// pastes, then presses OK twice: at once, and after a pause of a hand's
// move from the keys to the button, in which the page may prepare. The
// medians of ROUNDS, and the medians of each round's ratios.
//   node bench/page_ok.mjs [LINES] [ROUNDS]   (after web/build.sh; MORVANTA_PAGE=
//   another build of the page)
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
const built = process.env.MORVANTA_PAGE ?? new URL('../build/web/morvanta.html', import.meta.url).pathname;
await page.goto(pathToFileURL(built).href);

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const kPause = 250;
const paste = [];
const okAtOnce = [];
const okAfterPause = [];
const Press = () =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const pane = document.getElementById('Memo2');
        const start = performance.now();
        new MutationObserver((_, observer) => {
          if (!pane.hasAttribute('aria-busy')) {
            observer.disconnect();
            requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
          }
        }).observe(pane, { attributes: true });
        document.getElementById('Button1').click();
      }),
  );
for (let round = 0; round < rounds; ++round) {
  await page.locator('#Memo1 .cm-content').click();
  await page.keyboard.press('Control+A');
  paste.push(
    await page.evaluate(
      (pasted) =>
        new Promise((done) => {
          const content = document.querySelector('#Memo1 .cm-content');
          const data = new DataTransfer();
          data.setData('text/plain', pasted);
          const start = performance.now();
          content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - start)));
        }),
      round === 0 ? text : `${text}\n`.slice(0, text.length + (round & 1)),
    ),
  );
  okAtOnce.push(await Press());
  // The same source again, after the pause: the paste's own work is done.
  await page.locator('#Memo1 .cm-content').click();
  await page.keyboard.press('End');
  await page.keyboard.type(' ');
  await page.keyboard.press('Backspace');
  await page.waitForTimeout(kPause);
  okAfterPause.push(await Press());
}
await browser.close();
const ratios = (ok) => median(ok.map((value, round) => value / paste[round]));
const ms = (values) => `${median(values).toFixed(1)} ms`;
console.log(`${lines} lines, ${(text.length / 1048576).toFixed(1)} MB, ${rounds} rounds (medians)`);
console.log(`paste into the source:         ${ms(paste)}`);
console.log(`OK at once, press to result:   ${ms(okAtOnce)}   OK / paste ${ratios(okAtOnce).toFixed(2)}`);
console.log(`OK after ${kPause} ms:              ${ms(okAfterPause)}   OK / paste ${ratios(okAfterPause).toFixed(2)}`);
