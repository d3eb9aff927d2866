// SPDX-License-Identifier: GPL-3.0-or-later
// The package against the native filter, byte for byte, on Free Pascal's
// own sources: a few hundred files, with each engine and each policy.
// Both read the text alone: the native filter runs in an empty folder, so
// that it finds no include file, as the package has no reader.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

const { strip } = await import(`${process.env.MORVANTA_PACKAGE}/index.mjs`);
const native = process.env.MORVANTA_STRIP;

function PascalFiles(root) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) {
        walk(path);
      } else if (/\.(pas|pp|inc)$/i.test(name)) {
        found.push(path);
      }
    }
  };
  walk(root);
  return found;
}

const roots = readdirSync('/usr/share/fpcsrc').map((v) => join('/usr/share/fpcsrc', v));
const all = PascalFiles(roots[0]);
// Every nth file, about 300 of them, across the whole tree.
const files = all.filter((_, k) => k % Math.ceil(all.length / 300) === 0);

const cases = [
  { name: 'classic', args: [], options: {} },
  { name: 'classic -e', args: ['-e'], options: { cutEmptyLines: true } },
  { name: 'exact', args: ['-x'], options: { exact: true } },
  {
    name: 'exact -e objfpc',
    args: ['-x', '-e', '--dialect=objfpc'],
    options: { exact: true, cutEmptyLines: true, dialect: 'objfpc' },
  },
  { name: 'keep-header', args: ['--keep-header'], options: { keepHeader: true } },
  { name: 'keep-doc', args: ['--keep-doc'], options: { keepDoc: true } },
  { name: 'keep-if', args: ['--keep-if=todo,copyright'], options: { keepIf: ['todo', 'copyright'] } },
  { name: 'remove=line', args: ['--remove=line'], options: { remove: ['line'] } },
  { name: 'keep-positions', args: ['--keep-positions'], options: { keepPositions: true } },
];

test(`the package strips as the native filter does, on ${files.length} files`, () => {
  assert.ok(files.length >= 200, `only ${files.length} files`);
  const empty = mkdtempSync(join(tmpdir(), 'morvanta-diff-'));
  let compared = 0;
  try {
    for (const c of cases) {
      for (const file of files) {
        const text = readFileSync(file);
        let want;
        try {
          want = execFileSync(native, [...c.args, '-'], {
            cwd: empty,
            input: text,
            stdio: ['pipe', 'pipe', 'ignore'],
            maxBuffer: 1 << 28,
          });
        } catch (error) {
          want = error.stdout; // exit 3: an include file not found
        }
        const got = strip(new Uint8Array(text), c.options).output;
        assert.ok(Buffer.from(got).equals(want), `${c.name}: ${file}`);
        ++compared;
      }
    }
  } finally {
    rmSync(empty, { recursive: true });
  }
  console.log(`compared ${compared} outputs (${files.length} files, ${cases.length} settings)`);
});
