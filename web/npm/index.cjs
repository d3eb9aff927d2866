// SPDX-License-Identifier: GPL-3.0-or-later
// The Morvanta engine in WebAssembly: strip() for a whole text and a
// Stripper for one that comes in pieces. The settings, their rules, the
// include search, the encodings and the errors are the engine library's,
// through its C interface (morvanta.h): this file only carries values
// across. Strings go through UTF-8; a string that is not well-formed (a
// lone surrogate) goes through WTF-8, so that it comes back as it was.
'use strict';

const createMorvanta = require('./morvanta-wasm.cjs');

// morvanta.h's statuses, by number; a test holds them to the header.
const kStatus = [
  'MORVANTA_OK',
  'MORVANTA_E_OPTION',
  'MORVANTA_E_VALUE',
  'MORVANTA_E_CONFLICT',
  'MORVANTA_E_ENCODING',
  'MORVANTA_E_MEMORY',
  'MORVANTA_E_HOST',
  'MORVANTA_E_SPENT',
  'MORVANTA_E_ARGUMENT',
  'MORVANTA_E_INTERNAL',
];
// Its reports, by number.
const kReports = [null, 'missing', 'warning', 'note'];

// A failure, in the filter's words, with morvanta.h's name for its kind.
class MorvantaError extends Error {
  constructor(message, status) {
    super(message);
    this.name = 'MorvantaError';
    this.code = kStatus[status] ?? 'MORVANTA_E_INTERNAL';
  }
}

let engine = null;
// The strippers that the engine may call back, by number.
const live = new Map();
let lastId = 0;

// The module compiles synchronously, once, on first use.
function Engine() {
  if (engine === null) {
    const module = {};
    module.host = {
      readFile: (id, path, sizeAt, failedAt) => Answer(module, id, sizeAt, failedAt, () => ReadRegular(path)),
      findInclude: (id, name, from, sizeAt, failedAt) =>
        Answer(module, id, sizeAt, failedAt, () => {
          const found = live.get(id).reader_(name, from);
          if (found === null || found === undefined) {
            return null;
          }
          const path = encoder.encode(String(found.path));
          const text = typeof found.text === 'string' ? encoder.encode(found.text) : found.text;
          const block = new Uint8Array(path.length + 1 + text.length);
          block.set(path);
          block.set(text, path.length + 1);
          return block;
        }),
      report: (id, kind, path, message) => live.get(id).messages.push({ kind: kReports[kind], path, message }),
    };
    createMorvanta(module);
    engine = module;
  }
  return engine;
}

// A host's answer into the module: a block from its malloc, or 0 for none.
// What the reader throws is kept, and the engine is told that it failed:
// the feed then ends the stripper and throws it again.
function Answer(E, id, sizeAt, failedAt, read) {
  let bytes;
  try {
    bytes = read();
  } catch (error) {
    live.get(id).hostError_ = error;
    E.HEAPU32[failedAt >> 2] = 1;
    return 0;
  }
  if (bytes === null) {
    return 0;
  }
  const at = E._malloc(Math.max(bytes.length, 1));
  if (at === 0) {
    live.get(id).hostError_ = new MorvantaError('out of memory', 5);
    E.HEAPU32[failedAt >> 2] = 1;
    return 0;
  }
  E.HEAPU8.set(bytes, at);
  E.HEAPU32[sizeAt >> 2] = bytes.length;
  return at;
}

// The regular file at `path`, whole, or null when there is none there: a
// folder, a FIFO or a device is none, and is not waited on (node only).
function ReadRegular(path) {
  const fs = require('node:fs');
  let fd;
  try {
    fd = fs.openSync(path, fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK ?? 0));
  } catch {
    return null;
  }
  try {
    return fs.fstatSync(fd).isFile() ? fs.readFileSync(fd) : null;
  } finally {
    fs.closeSync(fd);
  }
}

// A C string in the module's memory, or 0 for none; the caller frees it.
function CString(E, text) {
  if (text === null || text === undefined) {
    return 0;
  }
  const size = E.lengthBytesUTF8(text) + 1;
  const at = E._malloc(size);
  if (at === 0) {
    throw new MorvantaError('out of memory', 5);
  }
  E.stringToUTF8(text, at, size);
  return at;
}

// Calls `body` with C strings of `texts`, freed after it.
function WithStrings(E, texts, body) {
  const strings = [];
  try {
    for (const text of texts) {
      strings.push(CString(E, text));
    }
    return body(...strings);
  } finally {
    strings.forEach((at) => at !== 0 && E._free(at));
  }
}

// What the package's options are beyond the engine's settings.
const kHostOptions = new Set(['includeReader', 'includeDirs', 'path']);

// The engine's settings for `options`, named after the filter's long
// options: keepPositions is --keep-positions, and a list may be named in
// the plural (defines, includeDirs). The engine checks every value.
function Settings(E, options) {
  const settings = E._morvanta_settings_new();
  if (settings === 0) {
    throw new MorvantaError('out of memory', 5);
  }
  const set = (name, value) => {
    const status = WithStrings(E, [name, value], (n, v) => E._morvanta_settings_set(settings, n, v));
    if (status !== 0) {
      throw new MorvantaError(E.UTF8ToString(E._morvanta_settings_error(settings)), status);
    }
  };
  try {
    // Byte-order marks are read as the filter reads them: a mark is kept
    // and is not part of the first line, UTF-16 is stripped as text.
    set('read-marks', null);
    for (const [key, value] of Object.entries(options)) {
      if (value === undefined || (kHostOptions.has(key) && key !== 'includeDirs')) {
        continue;
      }
      let name = key === 'includeDirs' ? 'include-dir' : key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
      let kind = WithStrings(E, [name], (n) => E._morvanta_option_kind(n));
      if (kind < 0 && name.endsWith('s')) {
        const single = name.slice(0, -1);
        const singleKind = WithStrings(E, [single], (n) => E._morvanta_option_kind(n));
        if (singleKind > 0) {
          [name, kind] = [single, singleKind];
        }
      }
      if (kind === 0) {
        if (value) {
          set(name, null);
        }
      } else if (kind === 2 && Array.isArray(value)) {
        set(name, value.map(String).join(','));
      } else {
        [].concat(value).forEach((item) => set(name, String(item)));
      }
    }
    return settings;
  } catch (error) {
    E._morvanta_settings_free(settings);
    throw error;
  }
}

const encoder = new TextEncoder();

// A decoder that keeps a leading U+FEFF: the engine keeps a mark where it is.
const Utf8Decoder = () => new TextDecoder('utf-8', { ignoreBOM: true });

// Settings already made, such as a command line parsed as the filter
// parses it: a stripper takes them as they are (the package's command).
const kParsed = Symbol('parsed settings');

class Stripper {
  constructor(options = {}) {
    const E = Engine();
    this.handle_ = 0;
    this.id_ = ++lastId;
    this.reader_ = options.includeReader ?? null;
    this.hostError_ = null;
    this.strings_ = null; // whether pieces are strings; set by the first
    /** What the engine told: include files not found, the compiler's warnings, notes. */
    this.messages = [];
    const parsed = options[kParsed];
    const settings = parsed ?? Settings(E, options);
    const out = E._malloc(4);
    try {
      const reads = this.reader_ === null && options.includeDirs !== undefined ? 1 : 0;
      const status = WithStrings(E, [options.path ?? null], (input) =>
        E._morvanta_js_begin(settings, input, this.id_, reads, this.reader_ === null ? 0 : 1, out),
      );
      if (status !== 0) {
        throw new MorvantaError(E.UTF8ToString(E._morvanta_settings_error(settings)), status);
      }
      this.handle_ = E.HEAPU32[out >> 2];
    } finally {
      E._free(out);
      if (parsed === undefined) {
        E._morvanta_settings_free(settings);
      }
    }
    live.set(this.id_, this);
  }

  /** Takes the next piece, bytes or a string; returns the output it completes, of the same kind. */
  feed(piece) {
    return this.piece_(piece, false);
  }

  /** Takes the last piece, if any; returns the rest of the output. */
  end(piece) {
    const out = this.piece_(piece ?? (this.strings_ ? '' : new Uint8Array(0)), true);
    this.end_();
    return out;
  }

  piece_(piece, final) {
    const isString = typeof piece === 'string';
    if (!isString && !(piece instanceof Uint8Array)) {
      throw new TypeError('a piece is a string or a Uint8Array');
    }
    this.strings_ ??= isString;
    if (this.strings_ !== isString) {
      throw new TypeError('a stripper takes strings or bytes, not both');
    }
    if (!isString) {
      return this.take_(piece.length, (to) => Copy(piece, to), final, Slice);
    }
    this.decoder_ ??= Utf8Decoder();
    const read = (bytes) => this.decoder_.decode(bytes, { stream: !final });
    if (piece.isWellFormed === undefined || piece.isWellFormed()) {
      return this.take_(piece.length * 3, (to) => encoder.encodeInto(piece, to).written, final, read);
    }
    const bytes = Wtf8Encode(piece);
    return this.take_(bytes.length, (to) => Copy(bytes, to), final, read);
  }

  // The whole of a string that is not well-formed: WTF-8 both ways.
  endWtf8_(text) {
    const bytes = Wtf8Encode(text);
    const out = this.take_(bytes.length, (to) => Copy(bytes, to), true, Wtf8Decode);
    this.end_();
    return out;
  }

  end_() {
    if (this.handle_ === 0) {
      return;
    }
    this.changed_ = this.changed;
    this.incomplete_ = this.incomplete;
    this.stats_ = this.stats;
    Engine()._morvanta_end(this.handle_);
    live.delete(this.id_);
    this.handle_ = 0;
  }

  /** True once anything has been changed. */
  get changed() {
    return this.handle_ === 0 ? this.changed_ : Engine()._morvanta_changed(this.handle_) === 1;
  }

  /** True when an include file could not be followed: the output may differ from what the compiler sees. */
  get incomplete() {
    return this.handle_ === 0 ? this.incomplete_ : Engine()._morvanta_incomplete(this.handle_) === 1;
  }

  get stats() {
    if (this.handle_ === 0) {
      return this.stats_;
    }
    const E = Engine();
    const at = E._malloc(32);
    E._morvanta_stats(this.handle_, at);
    const words = E.HEAPU32.slice(at / 4, at / 4 + 8);
    E._free(at);
    const count = (k) => words[2 * k] + words[2 * k + 1] * 2 ** 32;
    return { lineComments: count(0), braceComments: count(1), parenComments: count(2), linesDropped: count(3) };
  }

  // Feeds the `size` bytes that `fill` writes (it returns how many it
  // wrote), and returns what `read` makes of the output. A failure ends
  // the stripper, so that it holds no memory, and throws.
  take_(size, fill, final, read) {
    if (this.handle_ === 0) {
      throw new MorvantaError('the stripper cannot go on after a failure or its end', 7);
    }
    const E = Engine();
    const at = E._malloc(Math.max(size, 1));
    if (at === 0) {
      this.end_();
      throw new MorvantaError('out of memory', 5);
    }
    let status;
    try {
      status = E._morvanta_feed(this.handle_, at, fill(E.HEAPU8.subarray(at, at + size)), final ? 1 : 0);
    } finally {
      E._free(at);
    }
    if (status !== 0) {
      const error = this.hostError_ ?? new MorvantaError(E.UTF8ToString(E._morvanta_error(this.handle_)), status);
      this.end_();
      throw error;
    }
    const sizeAt = E._malloc(4);
    const from = E._morvanta_output(this.handle_, sizeAt);
    const length = E.HEAPU32[sizeAt >> 2];
    E._free(sizeAt);
    const out = read(E.HEAPU8.subarray(from, from + length));
    E._morvanta_taken(this.handle_);
    return out;
  }
}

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
      bytes.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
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
  const stripper = new Stripper(options);
  let output;
  if (typeof input === 'string' && input.isWellFormed !== undefined && !input.isWellFormed()) {
    output = stripper.endWtf8_(input);
  } else {
    output = stripper.end(input);
  }
  return {
    output,
    changed: stripper.changed,
    incomplete: stripper.incomplete,
    stats: stripper.stats,
    messages: stripper.messages,
  };
}

// A node Transform: Pascal source in, the same without its comments out,
// in pieces, for large inputs. Node only.
function createStripStream(options = {}) {
  const { Transform } = require('node:stream');
  const stripper = new Stripper(options);
  const bytes = (chunk) => (typeof chunk === 'string' ? Buffer.from(chunk) : chunk);
  return new Transform({
    transform(chunk, _encoding, done) {
      try {
        done(null, Buffer.from(stripper.feed(bytes(chunk))));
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

// For the package's own command, which reads its command line as the
// filter does; not a promise of the package's.
function Internals() {
  return { Engine, MorvantaError, WithStrings, kParsed, kStatus };
}

module.exports = { strip, Stripper, createStripStream, MorvantaError, Internals };
module.exports.default = module.exports;
