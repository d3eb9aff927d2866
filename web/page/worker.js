// SPDX-License-Identifier: GPL-3.0-or-later
// Strips off the page's thread, so that a large text never freezes it. The
// engine compiles once, when the worker starts.
//
// The worker keeps its own copy of the source pane, kept in step as the
// pane changes, so that a press of "OK" sends no text. While it waits, it
// strips that copy with the last press's settings: a press that finds
// nothing changed since gets its answer at once.
import { strip } from 'morvanta';
import { DecodeAs } from './TextFile.js';

strip(new Uint8Array(0));

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let source = '';
// The source as the engine takes it, with a last line end.
let input = null;
// The settings of the last press, and the answer to them on the source as
// it is now.
let settings = null;
let answer = null;

// The settings a press asks for, with the key that tells two apart.
function Settings(options, dialect) {
  return { options, dialect, key: JSON.stringify([options, dialect]) };
}

function Input() {
  if (input === null) {
    const text = `${source}\n`;
    // A lone surrogate, which UTF-8 cannot carry, goes as the string it is.
    input = (text.isWellFormed?.() ?? true) ? Utf8(text) : text;
  }
  return input;
}

// The UTF-8 of `text`. Pascal is mostly ASCII: room for a little more
// than the text is nearly always enough, and a text that needs more is
// finished in a larger buffer. encodeInto is the browsers' fast way: more
// than twice as fast as encode in chromium.
function Utf8(text) {
  let bytes = new Uint8Array(text.length + (text.length >> 3) + 16);
  let { read, written } = encoder.encodeInto(text, bytes);
  if (read < text.length) {
    const larger = new Uint8Array(written + 3 * (text.length - read));
    larger.set(bytes.subarray(0, written));
    written += encoder.encodeInto(text.slice(read), larger.subarray(written)).written;
    bytes = larger;
  }
  return bytes.subarray(0, written);
}

// The result of `from` under `press`'s settings: what the page is sent,
// and the engine's output.
function Result(press, from) {
  // A page reads no files: the include files the exact engine asks for
  // are named to the user, as the filter names those it cannot find.
  const unread = new Set();
  const options = press.options.exact
    ? {
        ...press.options,
        includeReader: (name) => {
          unread.add(name);
          return null;
        },
      }
    : press.options;
  const { output, stats } = strip(from, options);
  // A file's result stays bytes for its Save, shown in the file's own
  // encoding; a pane's result is text, its last line end the pane's.
  let text;
  if (press.file !== undefined) {
    text = DecodeAs(output, press.file);
  } else {
    text = typeof output === 'string' ? output : decoder.decode(output);
    text = text.endsWith('\n') ? text.slice(0, -1) : text;
  }
  return { shown: { text, bytes: press.file && output, stats, unread: [...unread] }, output };
}

// The classic engine reads no strings: whether the exact one, which reads
// the text as the compiler does, would keep or remove other text. Asked
// after the result is shown.
function ExactDiffers(press, from, result) {
  if (press.options.exact) {
    return undefined;
  }
  const exact = strip(from, {
    exact: true,
    dialect: press.dialect,
    cutEmptyLines: press.options.cutEmptyLines,
    includeReader: () => null,
  }).output;
  return !Same(result.output, exact);
}

function Changed() {
  input = null;
  answer = null;
  setTimeout(Prepare);
}

// The answer to the last settings on the current source, made while no
// press waits: the result, then, in a task of its own that a press may
// come before, the comparison. A failure is left for the press to meet
// and report.
function Prepare() {
  if (settings === null) {
    return;
  }
  try {
    if (answer === null) {
      answer = { result: Result(settings, Input()) };
      setTimeout(Prepare);
    } else if (!('exactDiffers' in answer)) {
      answer.exactDiffers = ExactDiffers(settings, Input(), answer.result);
    }
  } catch {
    answer = null;
  }
}

function Press(press) {
  // A file's source as it was opened comes with its press, as its bytes.
  const file = press.file !== undefined;
  const asked = Settings(press.options, press.dialect);
  let made = file || asked.key !== settings?.key ? null : answer;
  const from = file ? press.bytes : Input();
  if (made === null) {
    made = { result: Result(press, from) };
    if (!file) {
      settings = asked;
      answer = made;
    }
  }
  self.postMessage({ id: press.id, ...made.result.shown });
  if (!('exactDiffers' in made)) {
    made.exactDiffers = ExactDiffers(press, from, made.result);
  }
  if (made.exactDiffers !== undefined) {
    self.postMessage({ id: press.id, exactDiffers: made.exactDiffers });
  }
}

self.onmessage = ({ data }) => {
  try {
    if (data.source !== undefined) {
      source = data.source;
      // The page's first source comes with its settings, which the first
      // press is likely to have.
      if (data.options !== undefined) {
        settings = Settings(data.options, data.dialect);
      }
      Changed();
    } else if (data.edits !== undefined) {
      // [from, to, inserted] in the old text's positions, in order: taken
      // from the last, none moves the ones before it.
      const edits = data.edits;
      for (let k = edits.length - 3; k >= 0; k -= 3) {
        source = source.slice(0, edits[k]) + edits[k + 2] + source.slice(edits[k + 1]);
      }
      Changed();
    } else {
      Press(data);
    }
  } catch (error) {
    answer = null;
    self.postMessage({ id: data.id, error: error instanceof Error ? error.message : String(error) });
  }
};

// Whether two results hold the same text but for blanks and line ends:
// the engines leave different blanks where a comment was.
function Same(a, b) {
  const at = typeof a === 'string' ? (text, i) => text.charCodeAt(i) : (bytes, i) => bytes[i];
  const blank = (c) => c === 32 || c === 9 || c === 10 || c === 13;
  let i = 0;
  let j = 0;
  for (;;) {
    while (i < a.length && blank(at(a, i))) {
      ++i;
    }
    while (j < b.length && blank(at(b, j))) {
      ++j;
    }
    if (i === a.length || j === b.length) {
      return i === a.length && j === b.length;
    }
    if (at(a, i++) !== at(b, j++)) {
      return false;
    }
  }
}
