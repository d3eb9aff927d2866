#!/usr/bin/env node
// SPDX-License-Identifier: GPL-3.0-or-later
// morvanta-strip-js: the filter's command for where only node is. Its
// options, their rules and its messages are the engine library's, read as
// morvanta-strip reads them; it strips standard input and FILEs, follows
// include files with -x, and takes --check, -v and -i. What only the
// native filter does (-o, -r, --diff, --stats) is refused, naming it.
// Exit status as the filter's: 0 done, 1 a FILE could not be read or
// written, 2 usage error, 3 -x could not follow an include file; with
// --check, 1 something to remove and 2 trouble.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { Stripper, Internals } = require('./index.cjs');

const kName = 'morvanta-strip-js';
const kNative = ['output', 'recursive', 'diff', 'stats'];
const kChunk = 1 << 20;

const { Engine, WithStrings, kParsed } = Internals();
const E = Engine();

function Usage(message) {
  process.stderr.write(`${kName}: ${message} (see '${kName} --help')\n`);
  process.exit(2);
}

// The command line, as the filter reads it.
const settings = E._morvanta_settings_new();
const argv = process.argv.slice(2);
{
  const status = WithStrings(E, [kName, ...argv], (...strings) => {
    const at = E._malloc(4 * Math.max(strings.length, 1));
    strings.forEach((s, k) => {
      E.HEAPU32[(at >> 2) + k] = s;
    });
    try {
      return E._morvanta_settings_parse(settings, strings.length, at);
    } finally {
      E._free(at);
    }
  });
  if (status !== 0) {
    Usage(E.UTF8ToString(E._morvanta_settings_error(settings)));
  }
}
// A file is read as the filter reads one: its byte-order mark kept, UTF-16
// stripped as text.
WithStrings(E, ['read-marks'], (name) => E._morvanta_settings_set(settings, name, 0));
const given = (name) => WithStrings(E, [name], (n) => E._morvanta_settings_given(settings, n)) === 1;

if (given('help')) {
  const help = WithStrings(E, [kName], (name) => E.UTF8ToString(E._morvanta_help(name)));
  process.stdout.write(
    help.replace(
      /The manual.*\n$/,
      '-o, -r, --diff and --stats are options of the native filter,\n' +
        'morvanta-strip, whose manual tells the rest.\n',
    ),
  );
  process.exit(0);
}
if (given('version')) {
  process.stdout.write(`${kName} ${E.UTF8ToString(E._morvanta_version())}\n`);
  process.exit(0);
}
for (const name of kNative) {
  if (given(name)) {
    Usage(
      `--${name} is an option of the native filter, morvanta-strip; this command writes to ` +
        'standard output, or with -i',
    );
  }
}
const check = given('check');
const inPlace = given('in-place');
const verbose = given('verbose');
const exact = given('exact');
const files = [];
for (let k = 0; k < E._morvanta_settings_file_count(settings); ++k) {
  files.push(E.UTF8ToString(E._morvanta_settings_file(settings, k)));
}
const named = files.length > 0;
if (!named) {
  files.push('-');
}

// glibc's words for the errors a file meets, as the filter prints them.
function Reason(error) {
  const words = {
    ENOENT: 'No such file or directory',
    EACCES: 'Permission denied',
    EISDIR: 'Is a directory',
    ENOTDIR: 'Not a directory',
    ELOOP: 'Too many levels of symbolic links',
    EBADF: 'Bad file descriptor',
    ENOSPC: 'No space left on device',
    EDQUOT: 'Disk quota exceeded',
    EROFS: 'Read-only file system',
    EPERM: 'Operation not permitted',
    EIO: 'Input/output error',
    EFBIG: 'File too large',
    ENAMETOOLONG: 'File name too long',
    ENXIO: 'No such device or address',
    EINVAL: 'Invalid argument',
    EXDEV: 'Invalid cross-device link',
    EBUSY: 'Device or resource busy',
    ETXTBSY: 'Text file busy',
  };
  return words[error.code] ?? error.message;
}

let failed = false;
let found = false;
let incomplete = false;

// How messages name `file`, as the filter's do: escaped, and standard
// input by that name when no FILE was given.
function Shown(file) {
  if (file === '-' && !named) {
    return 'standard input';
  }
  return WithStrings(E, [file], (name) => {
    const size = E._morvanta_escape_name(name, 0, 0) + 1;
    const at = E._malloc(size);
    try {
      E._morvanta_escape_name(name, at, size);
      return E.UTF8ToString(at);
    } finally {
      E._free(at);
    }
  });
}

// One line on standard error for `file`; the batch goes on.
function Tell(file, message) {
  process.stderr.write(`${kName}: ${Shown(file)}: ${message}\n`);
}

function Fail(file, message) {
  Tell(file, message);
  failed = true;
}

// All of `bytes` to standard output; a reader that went away ends the
// command quietly, as the filter does.
function WriteOut(bytes) {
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

function WriteAll(fd, bytes) {
  for (let at = 0; at < bytes.length;) {
    at += fs.writeSync(fd, bytes, at, bytes.length - at);
  }
}

// Streams the input `fd` through a stripper for `file`, handing each piece
// of output to `put`; returns whether anything changed. Throws the
// engine's error for a text it refuses.
function Strip(fd, file, put) {
  // With -x, include files are looked for as the compiler does, from the
  // input's folder and the -I folders.
  const stripper = new Stripper({
    [kParsed]: settings,
    ...(exact ? { includeDirs: [], path: file === '-' ? undefined : file } : {}),
  });
  const buffer = Buffer.allocUnsafe(kChunk);
  for (;;) {
    let got;
    try {
      got = fs.readSync(fd, buffer, 0, kChunk, null);
    } catch (error) {
      if (error.code === 'EAGAIN') {
        continue; // a non-blocking standard input: wait by trying again
      }
      stripper.end_();
      throw error;
    }
    put(got === 0 ? stripper.end() : stripper.feed(buffer.subarray(0, got)));
    if (got === 0) {
      break;
    }
  }
  for (const { kind, path: where, message } of stripper.messages) {
    if (kind !== 'note' || verbose) {
      Tell(where === '-' || where === '' ? file : where, message);
    }
  }
  incomplete ||= stripper.incomplete;
  return stripper.changed;
}

// A file to read: never a FIFO or a device waited on, so that the open
// cannot block; standard input as it is.
function OpenInput(file) {
  if (file === '-') {
    return { fd: 0, st: null };
  }
  const fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOCTTY);
  try {
    const st = fs.fstatSync(fd, { bigint: true });
    if (st.isDirectory()) {
      throw Object.assign(new Error('Is a directory'), { code: 'EISDIR' });
    }
    return { fd, st };
  } catch (error) {
    fs.closeSync(fd);
    throw error;
  }
}

// The temporary file of -i, removed if the command is stopped.
let temporary = null;
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    if (temporary !== null) {
      try {
        fs.unlinkSync(temporary);
      } catch {
        // gone already
      }
    }
    process.kill(process.pid, signal);
  });
}

// Rewrites `file` through a new file beside it, renamed over it only when
// whole and only if no other program changed the file meanwhile; a link
// named is written through, as the filter does. Owner, group and mode are
// kept; ACLs and extended attributes are not (node has no call for them).
function InPlace(file) {
  const target = fs.realpathSync(file);
  const { fd, st } = OpenInput(target);
  try {
    if (!st.isFile()) {
      Fail(file, 'not a regular file');
      return;
    }
    temporary = path.join(path.dirname(target), `.morvanta-strip-js-${crypto.randomBytes(8).toString('hex')}`);
    // O_EXCL: never through a link or over a file planted under the name.
    const out = fs.openSync(
      temporary,
      fs.constants.O_WRONLY | fs.constants.O_CREAT | fs.constants.O_EXCL | fs.constants.O_NOFOLLOW,
      0o600,
    );
    let changed;
    try {
      changed = Strip(fd, file, (bytes) => WriteAll(out, bytes));
      if (changed) {
        if (process.getuid && (Number(st.uid) !== process.getuid() || Number(st.gid) !== process.getgid())) {
          fs.fchownSync(out, Number(st.uid), Number(st.gid));
        }
        fs.fchmodSync(out, Number(st.mode & 0o7777n));
        if ((fs.fstatSync(out).mode & 0o7777) !== Number(st.mode & 0o7777n)) {
          throw new Error("cannot keep the file's mode");
        }
        fs.fsyncSync(out);
      }
    } finally {
      fs.closeSync(out);
    }
    if (changed) {
      const now = fs.lstatSync(target, { bigint: true });
      if (now.dev !== st.dev || now.ino !== st.ino || now.size !== st.size || now.mtimeNs !== st.mtimeNs) {
        throw new Error('changed by another program meanwhile; left as it is now');
      }
      fs.renameSync(temporary, target);
      temporary = null;
    }
  } finally {
    fs.closeSync(fd);
    if (temporary !== null) {
      fs.rmSync(temporary, { force: true });
      temporary = null;
    }
  }
}

function Run(file) {
  try {
    if (inPlace) {
      InPlace(file);
      return;
    }
    const { fd, st } = OpenInput(file);
    try {
      if (check) {
        if (Strip(fd, file, () => {})) {
          found = true;
          WriteOut(Buffer.from(`${file}\n`));
        }
      } else {
        Strip(fd, file, WriteOut);
      }
    } finally {
      if (st !== null) {
        fs.closeSync(fd);
      }
    }
  } catch (error) {
    Fail(
      file,
      error.code === 'EISDIR'
        ? 'Is a directory (use -r)'
        : error.code !== undefined && !error.code.startsWith('MORVANTA_')
          ? Reason(error)
          : error.message,
    );
  }
}

for (const file of files) {
  Run(file);
}
if (check) {
  process.exit(failed ? 2 : found ? 1 : 0);
}
process.exit(failed ? 1 : incomplete ? 3 : 0);
