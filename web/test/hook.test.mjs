// SPDX-License-Identifier: GPL-3.0-or-later
// The package as a pre-commit hook of language node, which pre-commit
// installs by itself from the tarball: the check fails on a comment, the
// fix removes it, and the check then passes.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import test from 'node:test';

test('a language: node pre-commit hook installs the tarball and runs it', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'morvanta-hook-'));
  t.after(() => rmSync(dir, { recursive: true }));
  const project = join(dir, 'project');
  const env = { ...process.env, PRE_COMMIT_HOME: join(dir, 'cache') };
  const run = (command, ...args) => spawnSync(command, args, { cwd: project, env, encoding: 'utf8' });
  spawnSync('git', ['init', '-q', project]);
  const hook = (id, entry) => `      - id: ${id}
        name: ${id}
        language: node
        entry: ${entry}
        additional_dependencies: ['${process.env.MORVANTA_TARBALL}']
        files: (?i)\\.(pas|pp|p|inc|dpr|dpk|lpr)$
`;
  writeFileSync(
    join(project, '.pre-commit-config.yaml'),
    `repos:
  - repo: local
    hooks:
${hook('check', 'morvanta-strip-js --check -x')}${hook('fix', 'morvanta-strip-js -x -i')}`,
  );
  writeFileSync(join(project, 'u.pas'), 'unit u;\r\n{ note }\r\ninterface\r\nend.\r\n');
  run('git', 'add', '.');

  let r = run('pre-commit', 'run', 'check', '--all-files');
  assert.equal(r.status, 1, r.stdout + r.stderr);
  assert.match(r.stdout, /u\.pas/);
  r = run('pre-commit', 'run', 'fix', '--all-files');
  assert.equal(r.status, 1, r.stdout + r.stderr);
  assert.equal(readFileSync(join(project, 'u.pas'), 'latin1'), 'unit u;\r\n\r\ninterface\r\nend.\r\n');
  r = run('pre-commit', 'run', 'check', '--all-files');
  assert.equal(r.status, 0, r.stdout + r.stderr);
});
