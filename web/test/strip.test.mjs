// SPDX-License-Identifier: GPL-3.0-or-later
// The package as its users call it: whole texts, pieces, bytes, strings
// with lone surrogates, and the filter's error words.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

const packageDir = process.env.MORVANTA_PACKAGE;
const { strip, Stripper, createStripStream } = await import(`${packageDir}/index.mjs`);
const cjs = createRequire(import.meta.url)(`${packageDir}/index.cjs`);

test('the README example', () => {
  const result = strip("s := '{x}'; { note }\n// gone\n",
                       { exact: true, dialect: 'objfpc', cutEmptyLines: true });
  assert.equal(result.output, "s := '{x}';\n");
  assert.equal(result.changed, true);
  assert.deepEqual(result.stats,
                   { lineComments: 1, braceComments: 1, parenComments: 0, linesDropped: 1 });
});

test('CommonJS and ES module give the same function', () => {
  assert.equal(cjs.strip('a {b} c\n').output, strip('a {b} c\n').output);
});

test('bytes in, bytes out; a lone surrogate comes back as it was', () => {
  const bytes = new TextEncoder().encode('x; // c\r\ny;');
  const result = strip(bytes);
  assert.ok(result.output instanceof Uint8Array);
  assert.equal(new TextDecoder().decode(result.output), 'x; \r\ny;');
  assert.equal(strip('a\uD800 {c}\n\uDC00').output, 'a\uD800 \n\uDC00');
  assert.equal(strip('nothing to remove\n').changed, false);
});

test('a text fed in pieces of any size gives what it gives whole', () => {
  const source = "unit u;\r\n{ a\n  b }\r(* c *) x := 'it''s {no comment}';\n// end\n{$mode objfpc}{ (* *) }\n";
  // Plain, and behind each byte-order mark, which a piece may split.
  const texts = [new TextEncoder().encode(source), new TextEncoder().encode(`\ufeff${source}`),
                 Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(source, 'utf16le')])];
  for (const [text, exact] of texts.flatMap((text) => [[text, false], [text, true]])) {
    const whole = strip(text, { exact }).output;
    for (let size = 1; size <= 9; ++size) {
      const stripper = new Stripper({ exact });
      const parts = [];
      for (let at = 0; at < text.length; at += size) {
        parts.push(stripper.feed(text.subarray(at, at + size)));
      }
      parts.push(stripper.end());
      assert.deepEqual(Buffer.concat(parts), Buffer.from(whole), `${text.slice(0, 2)} exact ${exact}, size ${size}`);
    }
  }
});

test('bad settings are refused in the filter\'s words', () => {
  assert.throws(() => strip('x', { dialect: 'nope', exact: true }), /^Error: unknown dialect 'nope'$/);
  assert.throws(() => strip('x', { remove: ['line', 'curly'] }),
                /^Error: bad comment kinds 'line,curly' \(line, brace, paren\)$/);
  assert.throws(() => strip('x', { keepPositions: true, cutEmptyLines: true }),
                /does not go with -e/);
});

test('include files are read for their mode changes, as the native filter reads them', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-inc-'));
  t.after(() => rmSync(dir, { recursive: true }));
  mkdirSync(join(dir, 'inc'));
  writeFileSync(join(dir, 'inc', 'MODE.INC'), '{$mode objfpc} { not stripped here }\n');
  const text = '{$I mode}\n{ a { b } c } x\n';
  // In objfpc mode { } nest, so the whole line but " x" is one comment.
  assert.equal(strip(text, { exact: true, includeDirs: [join(dir, 'inc')] }).output,
               '{$I mode}\n x\n');
  assert.equal(strip(text, { exact: true }).output, '{$I mode}\n c } x\n');
  const asked = [];
  const result = strip(text, {
    exact: true,
    includeReader: (name, from) => {
      asked.push([name, from]);
      return { path: 'mode.inc', text: '{$mode fpc}' };
    },
  });
  assert.equal(result.output, '{$I mode}\n x\n');
  assert.deepEqual(asked, [['mode', '']]);
});

test('a node stream strips what flows through it, as strip() does', async () => {
  const { Readable } = await import('node:stream');
  const { buffer } = await import('node:stream/consumers');
  const text = Buffer.from('unit u; { a\n b } x;\r\n// c\n(* d *)y;\n'.repeat(500));
  const pieces = [];
  for (let at = 0; at < text.length; at += 7) {
    pieces.push(text.subarray(at, at + 7));
  }
  const out = await buffer(Readable.from(pieces).pipe(createStripStream({ exact: true })));
  assert.ok(out.equals(Buffer.from(strip(new Uint8Array(text), { exact: true }).output)));
});

test('byte-order marks and UTF-16 are read as the native filter reads them', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-bom-'));
  t.after(() => rmSync(dir, { recursive: true }));
  const utf16 = (text, bigEndian) => {
    const units = Buffer.from(text, 'utf16le');
    if (bigEndian) {
      units.swap16();
    }
    return Buffer.concat([Buffer.from(bigEndian ? [0xfe, 0xff] : [0xff, 0xfe]), units]);
  };
  const text = '{ first column }\r\nx := \'\u00e4{\'; { c } // d\n\ud83d\ude00 (* e *)\n';
  const inputs = [
    ['UTF-8 with a mark', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text)])],
    ['UTF-16 LE', utf16(text, false)],
    ['UTF-16 BE', utf16(text, true)],
    ['UTF-16 LE, an odd last byte', Buffer.concat([utf16(text, false), Buffer.from([0x41])])],
  ];
  for (const [name, bytes] of inputs) {
    for (const args of [[], ['-x']]) {
      const want = execFileSync(process.env.MORVANTA_STRIP, [...args, '-'], { input: bytes, cwd: dir });
      const got = strip(new Uint8Array(bytes), { exact: args.length > 0 }).output;
      assert.ok(Buffer.from(got).equals(want), `${name} ${args.join(' ')}`);
    }
  }
  assert.throws(() => strip(new Uint8Array([0xff, 0xfe, 0, 0, 0x41, 0, 0, 0])),
                /^Error: UTF-32 text, which is not stripped; convert it to UTF-8 first$/);
});
