// SPDX-License-Identifier: GPL-3.0-or-later
// The page in a real browser (Debian's chromium), loaded from file:// as a
// user opens it: pasting and typing, "OK" by mouse and by keyboard, the
// caret panels with ">>" and "<<", the exact engine, files in and out, and
// not one request to the network. Each result is the native filter's.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const pageUrl = pathToFileURL(process.env.MORVANTA_PAGE).href;
const native = process.env.MORVANTA_STRIP;
const sampleFile = new URL('../../data/sample.pas', import.meta.url);
const sample = readFileSync(sampleFile);

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.MORVANTA_CHROMIUM ?? '/usr/bin/chromium',
    // Chromium's sandbox cannot start as root, which CI machines run as.
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  });
});
after(() => browser?.close());

// What the native filter makes of `input` with `args`.
function Native(input, ...args) {
  const run = spawnSync(native, args, { input });
  // 3 only for an include file not found, as none is in the page.
  const missing = run.status === 3 && /include file '.*' not found/.test(run.stderr.toString());
  assert.ok(run.status === 0 || missing, run.stderr.toString());
  return run.stdout;
}

// A fresh page; every request it makes is listed in `requests`.
async function Open(t) {
  const context = await browser.newContext({ viewport: { width: 900, height: 560 } });
  t.after(() => context.close());
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(() => assert.deepEqual(errors, []));
  await page.goto(pageUrl);
  return { page, context, requests };
}

const source = (page) => page.getByRole('textbox', { name: 'Source' });
const result = (page) => page.getByRole('textbox', { name: 'Result' });

// The lines a pane shows; the texts here are short enough to be drawn whole.
function PaneText(pane) {
  return pane.evaluate((content) =>
    [...content.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'),
  );
}

// Waits until the result pane shows what the engine made of the last "OK",
// and the status line says all it will of it.
async function Result(page) {
  await page.waitForFunction(
    () => !['Memo2', 'Status'].some((id) => document.getElementById(id).hasAttribute('aria-busy')),
  );
  return PaneText(result(page));
}

// Opens the "Keep…" menu of the exact engine's policies.
async function Keep(page) {
  if (!(await page.locator('#Keep').evaluate((menu) => menu.open))) {
    await page.getByText('Keep…').click();
  }
}

// Pastes `text` over the whole of the source, as Ctrl+A, Ctrl+V would.
async function Paste(page, text) {
  await source(page).click();
  await page.keyboard.press('Control+A');
  await source(page).evaluate((content, pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

test('"OK" strips the sample as the filter does, with and without cut empty lines', async (t) => {
  const { page, requests } = await Open(t);
  assert.equal(await PaneText(source(page)), sample.toString());
  assert.equal(await PaneText(result(page)), '');
  for (const [cut, lines] of [
    [false, 22],
    [true, 19],
  ]) {
    await page.getByRole('checkbox', { name: 'Cut of empty lines' }).setChecked(cut);
    await page.getByRole('button', { name: 'OK' }).click();
    const got = await Result(page);
    assert.equal(got, Native(sample, ...(cut ? ['-e'] : [])).toString(), `cut ${cut}`);
    assert.equal(got.split('\n').length, lines);
    // The source is neither changed nor moved.
    assert.equal(await PaneText(source(page)), sample.toString());
  }
  assert.equal(await page.locator('label.check').textContent(), 'Cut of empty lines ');
  // The page and the worker made from its own text: nothing else.
  assert.deepEqual(
    requests.filter((url) => !url.startsWith('blob:')),
    [pageUrl],
  );
});

test('everything is reached by keyboard: Escape then Tab leaves a pane', async (t) => {
  const { page } = await Open(t);
  // "OK" has the focus from the start, and takes Enter.
  await page.keyboard.press('Enter');
  assert.equal(await Result(page), Native(sample).toString());

  const text = 'a := 1; // one\n\n  { two }\nb := 2;';
  await Paste(page, text);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Result');
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  assert.equal(await page.getByRole('checkbox', { name: 'Cut of empty lines' }).isChecked(), true);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  assert.equal(await Result(page), Native(text, '-e').toString());

  // Typed text, the focus mark visible on the control that has it.
  await source(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\nc := 3; (* three *)');
  const typed = `${text}\nc := 3; (* three *)`;
  await page.getByRole('button', { name: 'OK' }).focus();
  assert.notEqual(
    await page.getByRole('button', { name: 'OK' }).evaluate((b) => getComputedStyle(b).outlineStyle),
    'none',
  );
  await page.keyboard.press('Enter');
  assert.equal(await Result(page), Native(typed, '-e').toString());
  assert.match(await PaneText(result(page)), /c := 3;\s*$/);
});

test('the caret panels follow the carets, and ">>" and "<<" align the lines', async (t) => {
  const { page } = await Open(t);
  const panel1 = page.getByRole('status', { name: 'Caret position of the source' });
  const panel2 = page.getByRole('status', { name: 'Caret position of the result' });
  assert.equal(await panel1.textContent(), '');
  await page.getByRole('checkbox', { name: 'Cut of empty lines' }).check();
  await page.getByRole('button', { name: 'OK' }).click();
  await Result(page);
  assert.equal(await panel2.textContent(), '     1:   1');

  // The source's last line (22), beyond the result's 19.
  await source(page).click();
  await page.keyboard.press('Control+End');
  assert.equal(await panel1.textContent(), '    22:  13');
  const rows = [
    {
      name: '">>" by mouse clamps to the last line',
      act: () => page.getByRole('button', { name: "Result to the source's line" }).click(),
      want: ['    22:  13', '    19:   1'],
    },
    {
      name: 'Alt+Left brings the source up to it',
      act: () => page.keyboard.press('Alt+ArrowLeft'),
      want: ['    19:   1', '    19:   1'],
    },
    {
      name: 'Alt+Right from line 7',
      act: async () => {
        await page.keyboard.press('Control+Home');
        for (let i = 0; i < 6; ++i) await page.keyboard.press('ArrowDown');
        await page.keyboard.press('End');
        await page.keyboard.press('Alt+ArrowRight');
      },
      want: ['     7:  15', '     7:   1'],
    },
  ];
  for (const row of rows) {
    await row.act();
    assert.deepEqual([await panel1.textContent(), await panel2.textContent()], row.want, row.name);
    // Neither button takes the focus from the source.
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Source', row.name);
  }
});

test("the exact engine and its policies give the filter's -x results", async (t) => {
  const { page } = await Open(t);
  const text =
    "{ Licence: MIT }\nunit u;\n/// documented\nconst s = '{ not a comment }'; // gone\n{$IFDEF X} (* kept? *) {$ENDIF}\n{$I modes.inc}\nend.";
  await Paste(page, text);
  const ok = page.getByRole('button', { name: 'OK' });
  await ok.click();
  // The classic engine does not know strings.
  assert.equal(await Result(page), Native(text).toString());
  await page.getByRole('checkbox', { name: 'Exact' }).check();
  const rows = [
    { args: ['-x'], set: async () => {} },
    {
      args: ['-x', '--keep-header', '--keep-doc'],
      set: async () => {
        await Keep(page);
        await page.getByLabel('Keep the header').check();
        await page.getByLabel('Keep doc comments').check();
      },
    },
    {
      args: ['-x', '--keep-header', '--keep-doc', '--dialect=tp', '--remove=line'],
      set: async () => {
        await Keep(page);
        await page.getByLabel('{ }').uncheck();
        await page.getByLabel('(* *)').uncheck();
        await page.getByLabel('Dialect').selectOption('tp');
      },
    },
  ];
  for (const row of rows) {
    await row.set();
    await ok.click();
    assert.equal(
      await Result(page),
      Native(`${text}\n`, ...row.args)
        .toString()
        .replace(/\n$/, ''),
      row.args.join(' '),
    );
    // The page reads no include file, and says so.
    assert.match(await page.locator('#Status').textContent(), /not followed: modes\.inc$/);
  }
  // Settings that do not go together are refused in the page's words, and
  // the result is left as it was.
  const before = await PaneText(result(page));
  await Keep(page);
  await page.getByLabel('Keep positions').check();
  await page.getByRole('checkbox', { name: 'Cut of empty lines' }).check();
  await ok.click();
  await page.getByRole('alert').waitFor();
  assert.match(await page.getByRole('alert').textContent(), /"Keep positions" .* "Cut of empty lines"/);
  assert.equal(await Result(page), before);
});

// Files whose bytes a pane cannot show as they are: each is saved as the
// filter writes it.
const wide = (text) => Buffer.from(text, 'utf16le');
const kFiles = [
  { name: 'ansi.pas', bytes: Buffer.from('{ R\xe9sum\xe9 }\r\nx := 1; // \xe9t\xe9\r\n', 'latin1') },
  { name: 'bom.pas', bytes: Buffer.from('\ufeff(* \u00e4 *)\ny; { z }\n') },
  { name: 'wide.pas', bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), wide('a { b }\r\nc\r\n')]) },
  { name: 'lone-cr.pas', bytes: Buffer.from('a; { c }\rb; // d\r{ e }\rf;') },
  { name: 'mixed-ends.pas', bytes: Buffer.from('a; { c }\r\nb;\n{ d }\r\nc;\n') },
  { name: 'crlf-after-64k.pas', bytes: Buffer.from(`${'x;\n'.repeat(25000)}y; { c }\r\nz;\r\n`) },
  {
    name: 'wide-odd-byte.pas',
    bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), wide('a { b }\r\n'), Buffer.from([0x41])]),
  },
  {
    name: 'wide-lone-surrogate.pas',
    bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), wide("s := '"), Buffer.from([0x00, 0xd8]), wide("'; { c }\r\n")]),
  },
  { name: 'two-marks.pas', bytes: Buffer.from('\xef\xbb\xbf\xef\xbb\xbfx; { c }\n', 'latin1') },
  {
    name: 'binary.pas',
    bytes: Buffer.concat([
      Buffer.from(Array.from({ length: 256 }, (_, i) => (i * 7 + 3) & 255)),
      Buffer.from('{ c }\n'),
    ]),
  },
];

async function OpenFile(page, dir, row) {
  const file = join(dir, row.name);
  writeFileSync(file, row.bytes);
  await page.locator('#File').setInputFiles(file);
  await page.getByRole('status').filter({ hasText: row.name }).waitFor();
}

async function Save(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Save result…' }).click(),
  ]);
  return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
}

test("Open, OK and Save give the filter's bytes, whatever the file's encoding and line ends", async (t) => {
  const { page } = await Open(t);
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-page-'));
  t.after(() => rmSync(dir, { recursive: true }));
  for (const exact of [false, true]) {
    await page.getByRole('checkbox', { name: 'Exact' }).setChecked(exact);
    for (const row of kFiles) {
      await OpenFile(page, dir, row);
      await page.getByRole('button', { name: 'OK' }).click();
      await Result(page);
      const saved = await Save(page);
      assert.equal(saved.name, row.name);
      assert.deepEqual(saved.bytes, Native(row.bytes, ...(exact ? ['-x'] : [])), `${row.name}, exact ${exact}`);
    }
  }
});

test("a source edited after Open is saved in the file's encoding, with its first line end", async (t) => {
  const { page } = await Open(t);
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-page-'));
  t.after(() => rmSync(dir, { recursive: true }));
  await OpenFile(page, dir, {
    name: 'edited.pas',
    bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), wide('a; { c }\rb;\r\n')]),
  });
  await source(page).click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type('z; { d }');
  await page.getByRole('button', { name: 'OK' }).click();
  await Result(page);
  const saved = await Save(page);
  assert.deepEqual(saved.bytes, Buffer.concat([Buffer.from([0xff, 0xfe]), wide('a; \rb;\rz; ')]));
});

test('files in and out: opened or dropped, saved, the result copied', async (t) => {
  const { page } = await Open(t);
  // A file dropped on the source opens as "Open…" opens it.
  await source(page).evaluate((content) => {
    const data = new DataTransfer();
    data.items.add(new File(['x := 1; { dropped }\n'], 'dropped.pas'));
    content.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  await page.getByRole('status').filter({ hasText: 'dropped.pas' }).waitFor();
  assert.equal(await PaneText(source(page)), 'x := 1; { dropped }\n');

  // "Copy result" puts the whole result on the clipboard.
  await page.getByRole('button', { name: 'OK' }).click();
  await Result(page);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.getByRole('button', { name: 'Copy result' }).click();
  await page.getByRole('status').filter({ hasText: 'clipboard' }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'x := 1; \n');
});

// The worker strips its own copy of the source, kept in step as the pane
// changes: whatever the edit, and whether "OK" comes at once or after the
// page was idle, the result is the filter's of what the pane shows.
test('the result follows every kind of edit to the source', async (t) => {
  const { page } = await Open(t);
  const idle = () => page.evaluate(() => new Promise((done) => requestIdleCallback(done)));
  const steps = [
    ['a paste over everything', () => Paste(page, 'a := 1; { one }\nb := 2; // two')],
    ['a paste with CRLF line ends', () => Paste(page, 'c := 3; { three }\r\nd := 4;\r\n')],
    ['a paste with lone CRs', () => Paste(page, 'e := 5;\r{ five }\rf := 6;')],
    [
      'a paste into a selection',
      async () => {
        await page.keyboard.press('Control+Home');
        await page.keyboard.press('Shift+End');
        await source(page).evaluate((content) => {
          const data = new DataTransfer();
          data.setData('text/plain', 'g := { seven } 7;');
          content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        });
      },
    ],
    [
      'typing on two lines',
      async () => {
        await page.keyboard.press('Control+End');
        await page.keyboard.type(' (* eight *) h;');
        await page.keyboard.press('Control+Home');
        await page.keyboard.type('{ nine }');
      },
    ],
    ['an undo', () => page.keyboard.press('Control+Z')],
    [
      'a paste, then typing before the page is idle',
      async () => {
        await Paste(page, 'i := 1; { ten }\n');
        await page.keyboard.type('j;');
      },
    ],
  ];
  for (const [name, step] of steps) {
    for (const wait of [false, true]) {
      await source(page).click();
      await step();
      if (wait) {
        await idle();
      }
      await page.getByRole('button', { name: 'OK' }).click();
      const got = await Result(page);
      assert.equal(got, Native(await PaneText(source(page))).toString(), `${name}, ${wait ? 'after idle' : 'at once'}`);
    }
  }
  // A large paste, then a key: the whole text goes to the worker.
  const large = 'x := 1; { c }\n'.repeat(6000);
  await Paste(page, large);
  await page.keyboard.type('z;');
  await page.getByRole('button', { name: 'OK' }).click();
  await Result(page);
  assert.deepEqual(Buffer.concat([(await Save(page)).bytes, Buffer.from('\n')]), Native(`${large}z;\n`));
});

test('a lone surrogate, which UTF-8 cannot carry, comes back as it was', async (t) => {
  const { page } = await Open(t);
  await Paste(page, "x := '\ud800'; { c }\ny;");
  await page.getByRole('button', { name: 'OK' }).click();
  assert.equal(await Result(page), "x := '\ud800'; \ny;");
});

test('"Home Page" opens the home page, by mouse and by F1', async (t) => {
  const { page, context } = await Open(t);
  // The address is answered here: the test reaches no network either.
  const asked = [];
  await context.route(/^https?:/, (route) => {
    asked.push(route.request().url());
    return route.fulfill({ body: 'home' });
  });
  for (const act of [() => page.getByRole('link', { name: 'Home Page' }).click(), () => page.keyboard.press('F1')]) {
    const [popup] = await Promise.all([context.waitForEvent('page'), act()]);
    await popup.waitForLoadState();
    assert.match(popup.url(), /^http:\/\/[^/]+\/quillfen\/$/);
    await popup.close();
  }
  assert.equal(asked.length, 2);
  // The focus stays on "OK", where it was.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'Button1');
});

test("below the window's width the page reflows: nothing scrolls sideways, every control is in view", async (t) => {
  // 400 px (a phone), 1280 px at 200 % zoom, and the 320 px of WCAG's reflow.
  for (const [width, height, scale] of [
    [400, 800, 1],
    [640, 400, 2],
    [320, 640, 1],
  ]) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale });
    t.after(() => context.close());
    const page = await context.newPage();
    await page.goto(pageUrl);
    await page.getByRole('button', { name: 'OK' }).click();
    await Result(page);
    const sideways = await page.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
    );
    assert.equal(sideways, 0, `${width} px: the page scrolls sideways`);
    // The panes themselves: a long line scrolls inside its pane.
    for (const control of [
      page.locator('#Memo1'),
      page.locator('#Memo2'),
      page.getByRole('button', { name: 'Open…' }),
      page.getByRole('button', { name: 'Save result…' }),
      page.getByRole('button', { name: 'Copy result' }),
      page.getByRole('link', { name: 'Home Page' }),
      page.getByRole('button', { name: 'OK' }),
      page.getByRole('checkbox', { name: 'Cut of empty lines' }),
    ]) {
      const box = await control.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= width + 0.5, `${width} px: ${control} is out of view`);
    }
  }
});

test('screen readers hear how to leave a pane, and caret moves are not announced', async (t) => {
  const { page } = await Open(t);
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const named = (name) => nodes.find((node) => node.name?.value === name);
  for (const pane of ['Source', 'Result']) {
    assert.match(named(pane)?.description?.value ?? '', /Escape, then Tab/, pane);
  }
  for (const panel of ['Caret position of the source', 'Caret position of the result']) {
    const live = named(panel)?.properties?.find((property) => property.name === 'live')?.value?.value;
    assert.ok(live === undefined || live === 'off', `${panel} is a live region: ${live}`);
  }
});

test('where the classic engine breaks a string, the status says so and switches to Exact', async (t) => {
  const { page } = await Open(t);
  const text = "s := 'http://x'; { c }\ny := 1; { d }";
  await Paste(page, text);
  await page.getByRole('button', { name: 'OK' }).click();
  assert.equal(
    await Result(page),
    Native(Buffer.from(`${text}\n`))
      .toString()
      .slice(0, -1),
  );
  const status = page.locator('#Status');
  assert.match(await status.textContent(), /Exact, which reads the code as the compiler does, gives another result/);
  await status.getByRole('button', { name: 'Use Exact' }).click();
  assert.equal(await Result(page), "s := 'http://x';\ny := 1;");
  assert.ok(await page.getByRole('checkbox', { name: 'Exact' }).isChecked());
  // Where both agree, nothing is said.
  await page.getByRole('checkbox', { name: 'Exact' }).setChecked(false);
  await Paste(page, 'x := 1; { c }');
  await page.getByRole('button', { name: 'OK' }).click();
  await Result(page);
  assert.doesNotMatch(await status.textContent(), /Exact/);
});
