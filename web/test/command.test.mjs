// SPDX-License-Identifier: GPL-3.0-or-later
// morvanta-strip-js as a user runs it: standard input, files, --check, -i
// and the filter's exit statuses.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

const command = join(process.env.MORVANTA_PACKAGE, 'bin.cjs');
const native = process.env.MORVANTA_STRIP;

// A folder of its own for test `t`, removed after it, with `dirty.pas`
// and `clean.pas` holding these texts.
function Folder(t, dirty, clean) {
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-js-'));
  t.after(() => rmSync(dir, { recursive: true }));
  const files = { dir, dirty: join(dir, 'dirty.pas'), clean: join(dir, 'clean.pas') };
  writeFileSync(files.dirty, dirty);
  writeFileSync(files.clean, clean);
  return files;
}

function Run(args, input = '', cwd = undefined) {
  const r = spawnSync(process.execPath, [command, ...args], { input, cwd });
  return { status: r.status, out: r.stdout.toString('latin1'), err: r.stderr.toString() };
}

test('exit statuses and outputs, beside the native filter', (t) => {
  const { dir, dirty, clean } = Folder(t, "x := 'a//b'; { c }\r\n(* d *)\ny;\n", 'x;\n');
  const cases = [
    { name: 'stdin to stdout', args: ['-x'], input: 'a {b} c\n' },
    { name: 'files in order', args: ['-x', '-e', dirty, clean] },
    { name: 'classic', args: [dirty] },
    { name: 'a policy', args: ['--keep-doc', '--remove=line,brace', dirty] },
    { name: 'check finds', args: ['--check', '-x', dirty, clean], status: 1 },
    { name: 'check clean', args: ['--check', clean], status: 0 },
    { name: 'check trouble', args: ['--check', join(dir, 'gone.pas'), dirty], status: 2 },
    { name: 'missing file', args: [join(dir, 'gone.pas'), clean], status: 1 },
    { name: 'dialect without -x', args: ['--dialect=tp', clean], status: 2 },
    { name: 'unknown dialect', args: ['-x', '--dialect=nope', clean], status: 2 },
    { name: 'unknown option', args: ['--colour', clean], status: 2 },
  ];
  for (const c of cases) {
    const js = Run(c.args, c.input ?? '', dir);
    const want = spawnSync(native, c.args, { input: c.input ?? '', cwd: dir });
    assert.equal(js.status, c.status ?? 0, `${c.name}: ${js.err}`);
    assert.equal(js.status, want.status, `${c.name}: the native filter exits ${want.status}`);
    assert.equal(js.out, want.stdout.toString('latin1'), c.name);
  }
});

test('-i rewrites each file with something to remove, and only those', (t) => {
  const { dirty, clean } = Folder(t, 'x; // c\n', 'y;\n');
  const r = Run(['-x', '-i', dirty, clean]);
  assert.equal(r.status, 0, r.err);
  assert.equal(r.out, '');
  assert.equal(readFileSync(dirty, 'latin1'), 'x;\n');
  assert.equal(readFileSync(clean, 'latin1'), 'y;\n');
  assert.equal(Run(['-i']).status, 2);
});

// The filter's own table of line ends and encodings, shared with its tests.
function TableCases() {
  const table = readFileSync(new URL('../../tests/support/line-ends.tsv', import.meta.url), 'latin1');
  const unescape = (text) =>
    Buffer.from(
      text.replace(/\\(x[0-9A-Fa-f]{2}|.)/g, (_, c) =>
        c[0] === 'x' ? String.fromCharCode(parseInt(c.slice(1), 16)) : ({ r: '\r', n: '\n', t: '\t', 0: '\0' }[c] ?? c),
      ),
      'latin1',
    );
  const utf16 = (bytes, big) => {
    const out = Buffer.alloc(2 + 2 * bytes.length);
    out.writeUInt16LE(big ? 0xfffe : 0xfeff);
    bytes.forEach((b, i) => (big ? out.writeUInt16BE : out.writeUInt16LE).call(out, b, 2 + 2 * i));
    return out;
  };
  return table
    .split('\n')
    .filter((row) => row !== '' && !row.startsWith('#'))
    .map((row) => {
      const [name, args, encoding, input, output] = row.split('\t');
      const code = encoding === '-' ? (b) => b : (b) => utf16(b, encoding === 'utf-16be');
      return {
        name,
        args: args.split(' ').filter((a) => a !== ''),
        input: code(unescape(input)),
        output: code(unescape(output)),
      };
    });
}

test("the filter's table of line ends and encodings", () => {
  const cases = TableCases();
  assert.ok(cases.length >= 10);
  for (const c of cases) {
    const r = spawnSync(process.execPath, [command, ...c.args], { input: c.input });
    assert.equal(r.status, 0, `${c.name}: ${r.stderr}`);
    assert.deepEqual(r.stdout, c.output, c.name);
    assert.equal(r.stderr.toString(), '', c.name);
  }
});
