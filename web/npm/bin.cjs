#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// morvanta-strip-js: the filter's command for where only node is, with the
// filter's options for standard input, files, --check and -i, and its exit
// statuses: 0 done, 1 a file could not be read or written, 2 usage error;
// with --check, 1 something to remove and 2 trouble. It reads no include
// files and walks no folders.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { parseArgs } = require('node:util');
const { strip } = require('./index.cjs');

const kName = 'morvanta-strip-js';

function Usage(message) {
  process.stderr.write(`${kName}: ${message} (see '${kName} --help')\n`);
  process.exit(2);
}

const kHelp = `Usage: ${kName} [OPTION]... [FILE]...
Remove comments from Object Pascal (Delphi, Free Pascal) source, with the
engine of morvanta-strip in WebAssembly. With no FILE, or when FILE is -,
read standard input.

  -e, --cut-empty-lines   drop lines that the removal left blank
  -x, --exact             use the exact engine: nothing the compiler sees changes
      --dialect=MODE      the compiler mode at the start of each FILE (with -x)
  -D, --define=NAME       NAME counts as defined, as with fpc -d (with -x)
      --keep-header       keep the comments before the first token (implies -x)
      --keep-doc          keep ///, {** and (** comments (implies -x)
      --keep-if=WORDS     keep comments that hold one of these words (implies -x)
      --remove=KINDS      remove only these kinds: line, brace, paren (implies -x)
      --keep-positions    leave removed comments as blanks (implies -x)
      --check             change nothing; list each FILE with something to remove
  -i, --in-place          rewrite each FILE in place
  -h, --help              show this help and exit

Exit status: 0 done; 1 a FILE could not be read or written; 2 usage error.
With --check: 0 nothing to remove, 1 something to remove, 2 trouble.
`;

let parsed;
try {
  parsed = parseArgs({
    allowPositionals: true,
    options: {
      'cut-empty-lines': { type: 'boolean', short: 'e' },
      exact: { type: 'boolean', short: 'x' },
      dialect: { type: 'string' },
      define: { type: 'string', short: 'D', multiple: true },
      'keep-header': { type: 'boolean' },
      'keep-doc': { type: 'boolean' },
      'keep-if': { type: 'string' },
      remove: { type: 'string' },
      'keep-positions': { type: 'boolean' },
      check: { type: 'boolean' },
      'in-place': { type: 'boolean', short: 'i' },
      help: { type: 'boolean', short: 'h' },
    },
  });
} catch (error) {
  Usage(error.message.split('\n')[0]);
}
const { values, positionals } = parsed;
if (values.help) {
  process.stdout.write(kHelp);
  process.exit(0);
}
const options = {
  exact: values.exact,
  cutEmptyLines: values['cut-empty-lines'],
  dialect: values.dialect,
  defines: values.define,
  keepHeader: values['keep-header'],
  keepDoc: values['keep-doc'],
  keepIf: values['keep-if'] === undefined ? undefined : values['keep-if'].split(','),
  remove: values.remove === undefined ? undefined : values.remove.split(','),
  keepPositions: values['keep-positions'],
};
if ((options.dialect !== undefined || options.defines !== undefined) && !options.exact &&
    !options.keepHeader && !options.keepDoc && !options.keepIf && !options.remove &&
    !options.keepPositions) {
  Usage(`${options.dialect !== undefined ? '--dialect' : '-D'} goes with --exact`);
}
if (values.check && values['in-place']) {
  Usage('--check writes nothing, so it takes neither -i nor -o');
}
const files = positionals.length === 0 ? ['-'] : positionals;
if (values['in-place'] && files.includes('-')) {
  Usage(positionals.length === 0 ? '-i needs at least one FILE' : '-i cannot rewrite standard input');
}
try {
  strip('', options);  // the settings, checked once
} catch (error) {
  Usage(error.message);
}

// All of `bytes` to standard output; a reader that went away ends the
// command quietly, as the filter does.
function WriteAll(bytes) {
  for (let at = 0; at < bytes.length;) {
    try {
      at += fs.writeSync(1, bytes, at, bytes.length - at);
    } catch (error) {
      if (error.code === 'EAGAIN') {
        continue;
      }
      if (error.code === 'EPIPE') {
        process.exit(failed ? 1 : 0);
      }
      throw error;
    }
  }
}

let failed = false;
let found = false;
for (const file of files) {
  let input;
  try {
    input = fs.readFileSync(file === '-' ? 0 : file);
  } catch (error) {
    process.stderr.write(`${kName}: ${file}: ${error.code === 'ENOENT' ? 'No such file or directory'
                                                : error.code === 'EISDIR' ? 'Is a directory'
                                                : error.message}\n`);
    failed = true;
    continue;
  }
  const result = strip(new Uint8Array(input.buffer, input.byteOffset, input.length), options);
  if (values.check) {
    if (result.changed) {
      found = true;
      WriteAll(Buffer.from(`${file}\n`));
    }
  } else if (values['in-place']) {
    if (result.changed) {
      // A new file beside the old one, renamed over it only when whole.
      const temporary = path.join(path.dirname(file),
                                  `.morvanta-strip-js-${process.pid}-${path.basename(file)}`);
      try {
        fs.writeFileSync(temporary, result.output, { mode: fs.statSync(file).mode });
        fs.renameSync(temporary, file);
      } catch (error) {
        fs.rmSync(temporary, { force: true });
        process.stderr.write(`${kName}: ${file}: ${error.message}\n`);
        failed = true;
      }
    }
  } else {
    WriteAll(result.output);
  }
}
if (values.check) {
  process.exit(failed ? 2 : found ? 1 : 0);
}
process.exit(failed ? 1 : 0);
