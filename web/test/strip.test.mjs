// SPDX-License-Identifier: GPL-3.0-or-later
// The package as its users call it: whole texts, pieces, bytes, strings
// with lone surrogates, and the filter's error words.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

const packageDir = process.env.MORVANTA_PACKAGE;
const { strip, Stripper, createStripStream } = await import(`${packageDir}/index.mjs`);
const cjs = createRequire(import.meta.url)(`${packageDir}/index.cjs`);

test('the README example', () => {
  const result = strip("s := '{x}'; { note }\n// gone\n", { exact: true, dialect: 'objfpc', cutEmptyLines: true });
  assert.equal(result.output, "s := '{x}';\n");
  assert.equal(result.changed, true);
  assert.deepEqual(result.stats, { lineComments: 1, braceComments: 1, parenComments: 0, linesDropped: 1 });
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
  const texts = [
    new TextEncoder().encode(source),
    new TextEncoder().encode(`\ufeff${source}`),
    Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(source, 'utf16le')]),
  ];
  for (const [text, exact] of texts.flatMap((text) => [
    [text, false],
    [text, true],
  ])) {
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

test("bad settings are refused in the filter's words", () => {
  const refused = (options, code, message) =>
    assert.throws(
      () => strip('x', options),
      (error) => {
        assert.equal(error.code, code);
        assert.match(error.message, message);
        return error instanceof cjs.MorvantaError;
      },
    );
  refused({ dialect: 'nope', exact: true }, 'MORVANTA_E_VALUE', /^unknown dialect 'nope' \(fpc, objfpc, /);
  refused({ remove: ['line', 'curly'] }, 'MORVANTA_E_VALUE', /^bad comment kinds 'line,curly' \(line, brace, paren\)$/);
  refused(
    { keepPositions: true, cutEmptyLines: true },
    'MORVANTA_E_CONFLICT',
    /^--keep-positions keeps every line, so it does not go with -e$/,
  );
  refused({ dialect: 'objfpc' }, 'MORVANTA_E_CONFLICT', /^--dialect goes with --exact$/);
  refused({ exactly: true }, 'MORVANTA_E_OPTION', /^unrecognised option '--exactly'$/);
});

test("the package's status names are those of morvanta.h, in order", () => {
  const header = readFileSync(process.env.MORVANTA_HEADER, 'utf8');
  const names = [...header.matchAll(/^\s*(MORVANTA_(?:OK|E_\w+)) = (\d+)/gm)];
  assert.ok(names.length > 5);
  for (const [, name, number] of names) {
    assert.equal(cjs.Internals().kStatus[Number(number)], name);
  }
});

test('strings fed in pieces come back as strings, a leading U+FEFF kept', () => {
  const stripper = new Stripper({ exact: true });
  assert.equal(stripper.feed('{a} b\nxyz\n') + stripper.end(), ' b\nxyz\n');
  const marked = strip('\ufeffprogram p; {c}\n');
  assert.equal(marked.output, '\ufeffprogram p; \n');
  assert.equal(strip('\ufeffprogram p;\n').output, '\ufeffprogram p;\n');
  assert.throws(() => new Stripper().feed(42), TypeError);
});

test('a reader that throws ends its stripper, holds no memory, and its error comes back', () => {
  const boom = new Error('boom');
  const { Engine } = cjs.Internals();
  const text = '{$I x.inc}\n{a}\n'.repeat(2000);
  const grown = () => Engine().HEAPU8.length;
  strip(text, { exact: true });
  const before = grown();
  for (let k = 0; k < 300; ++k) {
    assert.throws(
      () =>
        strip(text, {
          exact: true,
          includeReader: () => {
            throw boom;
          },
        }),
      (e) => e === boom,
    );
  }
  assert.equal(grown(), before);
  const stripper = new Stripper({
    exact: true,
    includeReader: () => {
      throw boom;
    },
  });
  assert.throws(
    () => stripper.feed('{$I x}\n'),
    (e) => e === boom,
  );
  assert.throws(() => stripper.feed('x\n'), { code: 'MORVANTA_E_SPENT' });
});

test('include files are read for their mode changes, as the native filter reads them', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-inc-'));
  t.after(() => rmSync(dir, { recursive: true }));
  mkdirSync(join(dir, 'inc'));
  writeFileSync(join(dir, 'inc', 'MODE.INC'), '{$mode objfpc} { not stripped here }\n');
  const text = '{$I mode}\n{ a { b } c } x\n';
  // In objfpc mode { } nest, so the whole line but " x" is one comment.
  assert.equal(strip(text, { exact: true, includeDirs: [join(dir, 'inc')] }).output, '{$I mode}\n x\n');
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
  const text = "{ first column }\r\nx := '\u00e4{'; { c } // d\n\ud83d\ude00 (* e *)\n";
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
  assert.throws(() => strip(new Uint8Array([0xff, 0xfe, 0, 0, 0x41, 0, 0, 0])), {
    code: 'MORVANTA_E_ENCODING',
    message: 'UTF-32 text, which is not stripped; convert it to UTF-8 first',
  });
});

// The native filter's table of the compiler's include search
// (tests/support/include-search.tsv), through strip() in a real folder.
test('include files are looked for as the compiler looks, by the shared table', (t) => {
  const unescape = (text) =>
    text.replace(/\\(x[0-9a-fA-F]{2}|.)/g, (_, c) =>
      c[0] === 'x' ? String.fromCharCode(parseInt(c.slice(1), 16)) : ({ r: '\r', n: '\n', t: '\t', 0: '\0' }[c] ?? c),
    );
  const rows = readFileSync(join(process.env.MORVANTA_TABLES, 'include-search.tsv'), 'latin1')
    .split('\n')
    .filter((row) => row !== '' && !row.startsWith('#'))
    .map((row) => row.split('\t'));
  assert.ok(rows.length > 5);
  const home = process.cwd();
  t.after(() => process.chdir(home));
  for (const [name, args, files, input, output, status] of rows) {
    const dir = mkdtempSync(join(tmpdir(), 'morvanta-search-'));
    t.after(() => rmSync(dir, { recursive: true }));
    for (const file of files.split('|').filter((f) => f !== '')) {
      const [path, text] = [file.slice(0, file.indexOf('=')), file.slice(file.indexOf('=') + 1)];
      mkdirSync(join(dir, path, '..'), { recursive: true });
      writeFileSync(join(dir, path), unescape(text), 'latin1');
    }
    const words = args.split(' ').filter((w) => w !== '');
    const includeDirs = words.filter((_, k) => words[k - 1] === '-I');
    process.chdir(dir);
    const result = strip(unescape(input), { exact: true, path: 'p.pas', includeDirs });
    assert.equal(result.output, unescape(output), name);
    assert.equal(result.incomplete, status === '3', name);
  }
});

test('the types name the dialects the engine takes, and no other', () => {
  const types = readFileSync(join(packageDir, 'index.d.ts'), 'utf8');
  const union = types
    .match(/type Dialect =([^;]*);/)[1]
    .match(/'[^']*'/g)
    .map((n) => n.slice(1, -1));
  let listed;
  try {
    strip('', { exact: true, dialect: 'none' });
  } catch (error) {
    listed = error.message.match(/\((.*)\)$/)[1].split(', ');
  }
  assert.deepEqual([...union].sort(), [...listed].sort());
});

test('the tarball carries its README: install, the API, the command, the include reader, the differences', () => {
  const tarball = process.env.MORVANTA_TARBALL;
  const listed = spawnSync('tar', ['-tzf', tarball], { encoding: 'utf8' }).stdout.split('\n');
  assert.ok(listed.includes('package/README.md'), listed.join(' '));
  const readme = spawnSync('tar', ['-xzOf', tarball, 'package/README.md'], { encoding: 'utf8' }).stdout;
  for (const needed of [
    'npm install',
    'includeReader',
    'morvanta-strip-js',
    'keepPositions',
    'MorvantaError',
    'Where it differs',
  ]) {
    assert.ok(readme.includes(needed), needed);
  }
});
