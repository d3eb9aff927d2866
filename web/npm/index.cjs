// SPDX-License-Identifier: GPL-3.0-or-later
// The Morvanta engine in WebAssembly: strip() for a whole text and a
// Stripper for one that comes in pieces. Strings go through UTF-8; a
// string that is not well-formed (a lone surrogate) goes through WTF-8,
// so that it comes back as it was.
'use strict';

const createMorvanta = require('./morvanta-wasm.cjs');

let engine = null;

// The include readers of the strippers that follow include files.
const readers = new Map();

// The module compiles synchronously, once, on first use.
function Engine() {
  if (engine === null) {
    const module = {};
    module.readInclude = (stripper, name, from, sizeAt) => {
      const found = readers.get(stripper)(name, from);
      if (found === null || found === undefined) {
        return 0;
      }
      const path = new TextEncoder().encode(String(found.path));
      const text = typeof found.text === 'string' ? new TextEncoder().encode(found.text)
                                                  : found.text;
      const size = path.length + 1 + text.length;
      const at = module._malloc(size);
      module.HEAPU8.set(path, at);
      module.HEAPU8[at + path.length] = 0;
      module.HEAPU8.set(text, at + path.length + 1);
      module.HEAPU32[sizeAt >> 2] = size;
      return at;
    };
    createMorvanta(module);
    engine = module;
  }
  return engine;
}

// The names the compiler tries for {$I name} (scanner.pas,
// findincludefile): as written, then without an extension with .inc, .pp
// and .pas; each in the includer's folder, then each of `dirs`; and each
// as written, in lower and in upper case.
function FolderReader(dirs) {
  const fs = require('node:fs');
  const path = require('node:path');
  return (name, from) => {
    const names = [name];
    if (path.extname(name) === '') {
      names.push(`${name}.inc`, `${name}.pp`, `${name}.pas`);
    }
    const folders = path.isAbsolute(name) ? [''] : [from === '' ? '.' : path.dirname(from), ...dirs];
    for (const candidate of names) {
      for (const folder of folders) {
        for (const cased of new Set([candidate, candidate.toLowerCase(), candidate.toUpperCase()])) {
          const file = folder === '' ? cased : path.join(folder, cased);
          try {
            if (fs.statSync(file).isFile()) {
              return { path: file, text: fs.readFileSync(file) };
            }
          } catch {
            // not there: the next place
          }
        }
      }
    }
    return null;
  };
}

const kFlags = { exact: 1, cutEmptyLines: 2, keepHeader: 4, keepDoc: 8, keepPositions: 16 };
const kFollowIncludes = 32;
// Byte-order marks are read as the filter reads them: a mark is kept and
// is not part of the first line, UTF-16 is stripped as text.
const kReadMarks = 64;
const kKinds = { line: 1, brace: 2, paren: 4 };

function List(value) {
  return value === undefined ? [] : [].concat(value).map(String);
}

// A C string in the module's memory, or 0 for none; the caller frees it.
function CString(E, text) {
  if (text === null) {
    return 0;
  }
  const size = E.lengthBytesUTF8(text) + 1;
  const at = E._malloc(size);
  E.stringToUTF8(text, at, size);
  return at;
}

function Begin(options) {
  const E = Engine();
  let flags = kReadMarks;
  for (const [name, bit] of Object.entries(kFlags)) {
    if (options[name]) {
      flags |= bit;
    }
  }
  // The policies imply the exact engine, as the filter's options do.
  if (options.keepHeader || options.keepDoc || options.keepPositions || options.keepIf ||
      options.remove) {
    flags |= kFlags.exact;
  }
  if (options.keepPositions && options.cutEmptyLines) {
    throw new Error('--keep-positions keeps every line, so it does not go with -e');
  }
  let kinds = 7;
  if (options.remove !== undefined) {
    kinds = 0;
    for (const kind of List(options.remove)) {
      if (!(kind in kKinds)) {
        throw new Error(`bad comment kinds '${List(options.remove).join(',')}' (line, brace, paren)`);
      }
      kinds |= kKinds[kind];
    }
  }
  const words = List(options.keepIf);
  if (words.some((word) => word === '' || word.includes(','))) {
    throw new Error(`bad word list '${words.join(',')}' (WORD[,WORD...])`);
  }
  const reader = options.includeReader ??
                 (options.includeDirs !== undefined ? FolderReader(List(options.includeDirs)) : null);
  if (reader !== null) {
    flags |= kFollowIncludes;
  }
  const strings = [options.dialect === undefined ? null : String(options.dialect),
                   words.join(','), List(options.defines).join(',')].map((s) => CString(E, s));
  try {
    const handle = E._morvanta_begin(flags, kinds, ...strings);
    if (handle === 0) {
      throw new Error(E.UTF8ToString(E._morvanta_last_error()));
    }
    if (reader !== null) {
      readers.set(handle, reader);
    }
    return handle;
  } finally {
    strings.forEach((at) => at !== 0 && E._free(at));
  }
}

class Stripper {
  constructor(options = {}) {
    this.handle_ = Begin(options);
  }

  feed(piece) {
    return this.take_(piece.length, (to) => Copy(piece, to), false, Slice);
  }

  end(piece = new Uint8Array(0)) {
    const out = this.take_(piece.length, (to) => Copy(piece, to), true, Slice);
    this.end_();
    return out;
  }

  // The whole of a well-formed string, encoded straight into the module's
  // memory and decoded straight out of it: in browsers, TextEncoder's
  // encode() costs four times what encodeInto() does.
  endString_(text) {
    const out = this.take_(text.length * 3, (to) => encoder.encodeInto(text, to).written, true,
                           (bytes) => decoder.decode(bytes));
    this.end_();
    return out;
  }

  end_() {
    this.changed_ = this.changed;
    this.stats_ = this.stats;
    Engine()._morvanta_end(this.handle_);
    readers.delete(this.handle_);
    this.handle_ = 0;
  }

  get changed() {
    return this.handle_ === 0 ? this.changed_ : Engine()._morvanta_changed(this.handle_) === 1;
  }

  get stats() {
    if (this.handle_ === 0) {
      return this.stats_;
    }
    const E = Engine();
    const at = E._malloc(16);
    E._morvanta_stats(this.handle_, at);
    const [lineComments, braceComments, parenComments, linesDropped] =
        E.HEAPU32.slice(at / 4, at / 4 + 4);
    E._free(at);
    return { lineComments, braceComments, parenComments, linesDropped };
  }

  // Feeds the `size` bytes that `fill` writes (it returns how many it
  // wrote), and returns what `read` makes of the output.
  take_(size, fill, final, read) {
    if (this.handle_ === 0) {
      throw new Error('the stripper has ended');
    }
    const E = Engine();
    const at = E._malloc(Math.max(size, 1));
    if (at === 0) {
      throw new Error('out of memory');
    }
    let fed;
    try {
      fed = E._morvanta_feed(this.handle_, at, fill(E.HEAPU8.subarray(at, at + size)), final ? 1 : 0);
    } finally {
      E._free(at);
    }
    if (fed !== 1) {
      const reason = E.UTF8ToString(E._morvanta_error(this.handle_));
      this.end_();
      throw new Error(reason);
    }
    const from = E._morvanta_output(this.handle_);
    const out = read(E.HEAPU8.subarray(from, from + E._morvanta_output_size(this.handle_)));
    E._morvanta_taken(this.handle_);
    return out;
  }
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const Slice = (bytes) => bytes.slice();

function Copy(piece, to) {
  to.set(piece);
  return piece.length;
}

// WTF-8, for strings with a lone surrogate, which UTF-8 cannot carry.
function Wtf8Encode(text) {
  const bytes = [];
  for (let i = 0; i < text.length; ++i) {
    let c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
        ++i;
      }
    }
    if (c < 0x80) {
      bytes.push(c);
    } else if (c < 0x800) {
      bytes.push(0xc0 | (c >> 6), 0x80 | (c & 63));
    } else if (c < 0x10000) {
      bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    } else {
      bytes.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63),
                 0x80 | (c & 63));
    }
  }
  return Uint8Array.from(bytes);
}

function Wtf8Decode(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i];
    const size = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    let c = size === 1 ? b : b & (0xff >> (size + 1));
    for (let k = 1; k < size; ++k) {
      c = (c << 6) | (bytes[i + k] & 63);
    }
    text += String.fromCodePoint(c);
    i += size;
  }
  return text;
}

function strip(input, options = {}) {
  const bytes = input instanceof Uint8Array;
  const wellFormed = bytes || input.isWellFormed === undefined || input.isWellFormed();
  const stripper = new Stripper(options);
  let output;
  if (bytes) {
    output = stripper.end(input);
  } else if (wellFormed) {
    output = stripper.endString_(input);
  } else {
    output = Wtf8Decode(stripper.end(Wtf8Encode(input)));
  }
  return {
    output,
    changed: stripper.changed,
    stats: stripper.stats,
  };
}

// A node Transform: Pascal source in, the same without its comments out,
// in pieces, for large inputs. Node only.
function createStripStream(options = {}) {
  const { Transform } = require('node:stream');
  const stripper = new Stripper(options);
  return new Transform({
    transform(chunk, _encoding, done) {
      try {
        done(null, Buffer.from(stripper.feed(chunk)));
      } catch (error) {
        done(error);
      }
    },
    flush(done) {
      try {
        done(null, Buffer.from(stripper.end()));
      } catch (error) {
        done(error);
      }
    },
  });
}

module.exports = { strip, Stripper, createStripStream };
module.exports.default = module.exports;
