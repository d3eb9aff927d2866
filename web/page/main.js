// SPDX-License-Identifier: GPL-3.0-or-later
// The window of the desktop program as a page: two Pascal panes, "OK" strips
// the left one into the right one, the caret panels, ">>" and "<<", and
// "Home Page". Beyond the desktop window: the exact engine with its
// policies, opening and saving files, and copying the result.
import { EditorState } from '@codemirror/state';
import { EditorView, drawSelection, highlightSpecialChars, keymap } from '@codemirror/view';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import sample from '../../data/sample.pas';
import { pascalLanguage } from './PascalMode.js';
import { paneKeys, paneState } from './Keys.js';
import { Decode, Encode } from './TextFile.js';

/* global WORKER_SOURCE, HOME_PAGE */

const $ = (id) => document.getElementById(id);

// The desktop panes' colours: comments green, directives olive, the rest
// as the highlighter draws them, on white.
const style = HighlightStyle.define([
  { tag: tags.comment, color: '#008000' },
  { tag: tags.meta, color: '#808000' },
  { tag: tags.keyword, color: '#00007f', fontWeight: 'bold' },
  { tag: tags.string, color: '#7f007f' },
  { tag: tags.number, color: '#007f7f' },
]);

function Pane(parent, name, description, doc, onStatus, onChange = () => {}) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        paneState,
        drawSelection(),
        highlightSpecialChars(),
        pascalLanguage,
        syntaxHighlighting(style),
        keymap.of(paneKeys),
        EditorView.contentAttributes.of({ 'aria-label': name, 'aria-description': description }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged || update.selectionSet) {
            onStatus(update.view);
          }
          if (update.docChanged) {
            onChange(update);
          }
        }),
        EditorView.domEventHandlers({
          paste(event) {
            if (parent.id === 'Memo1') {
              pasted = event.clipboardData?.getData('text/plain') ?? null;
            }
            return false;
          },
          drop(event) {
            const file = event.dataTransfer?.files?.[0];
            if (parent.id !== 'Memo1' || file === undefined) {
              return false;
            }
            event.preventDefault();
            OpenFile(file);
            return true;
          },
        }),
      ],
    }),
  });
}

// "%6d:%4d": the caret's line and column, both from 1; the column counts
// characters, so a tab or an "ä" is one.
function CaretText(view) {
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  const column = [...line.text.slice(0, head - line.from)].length + 1;
  return `${String(line.number).padStart(6)}:${String(column).padStart(4)}`;
}

function PanelFor(panel) {
  return (view) => {
    const text = CaretText(view);
    if (panel.textContent !== text) {
      panel.textContent = text;
    }
  };
}

// Tab indents in a pane, as in the desktop editor; the descriptions say
// how a keyboard user leaves one.
const kLeave = 'Tab indents; press Escape, then Tab, to move on.';
const Memo1 = Pane(
  $('Memo1'),
  'Source',
  `The Pascal source to strip. ${kLeave}`,
  sample,
  PanelFor($('Panel1')),
  Unsent,
);
const Memo2 = Pane($('Memo2'), 'Result', `The source without its comments. ${kLeave}`, '', PanelFor($('Panel2')));

function SetText(view, text) {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text },
    selection: { anchor: 0 },
    scrollIntoView: true,
  });
}

// Sets the caret line of `view` to `line`, clamped to its lines, keeping
// the column as a vertical move does; the focus stays where it is.
function SetCaretLine(view, line) {
  const doc = view.state.doc;
  const target = doc.line(Math.min(Math.max(line, 1), doc.lines));
  const head = view.state.selection.main.head;
  const column = head - doc.lineAt(head).from;
  view.dispatch({ selection: { anchor: target.from + Math.min(column, target.length) }, scrollIntoView: true });
}

function CaretLine(view) {
  return view.state.doc.lineAt(view.state.selection.main.head).number;
}

// The busy state of a press under way: the cursor, and the result pane
// marked busy for assistive tools (and for the tests, which wait on it).
function Busy(busy) {
  document.body.classList.toggle('busy', busy);
  if (busy) {
    $('Memo2').setAttribute('aria-busy', 'true');
  } else {
    $('Memo2').removeAttribute('aria-busy');
  }
}

const Count = (n, thing) => `${n} ${thing}${n === 1 ? '' : 's'}`;

// The status line; with `action`, a button after the text that does it.
function Status(text, alert = false, action = null) {
  const status = $('Status');
  status.removeAttribute('aria-busy');
  status.setAttribute('role', alert ? 'alert' : 'status');
  status.textContent = text;
  if (action !== null) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = action.label;
    button.addEventListener('click', action.run);
    status.append(' ', button);
  }
}

// Switches to the exact engine and strips again.
function UseExact() {
  $('Exact').checked = true;
  exactOnly();
  Button1Click();
}

// The engine runs in a worker made from the page's own text: a worker
// from a file is refused under file://.
const worker = new Worker(URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' })));
let asked = 0;

// The worker keeps a copy of the source pane. The pane's changes since it
// was last sent go when the page is idle, or at the latest with a press: a
// paste as the clipboard's own flat text, a few small edits as themselves,
// another large change as the whole text.
let unsent = null;
let pasted = null;
let flat = null;
const Later = window.requestIdleCallback ?? ((run) => setTimeout(run, 50));

function Unsent(update) {
  const paste = pasted;
  pasted = null;
  if (unsent !== null) {
    unsent = unsent.compose(update.changes);
    return;
  }
  Later(Send);
  unsent = update.changes;
  if (paste !== null && update.transactions.length === 1 && update.transactions[0].isUserEvent('input.paste')) {
    const edits = [];
    unsent.iterChanges((fromA, toA, fromB, toB, text) => edits.push(fromA, toA, text.length));
    // One range takes the clipboard's text as it is, but for its line ends.
    if (edits.length === 3 && edits[2] === paste.length && !paste.includes('\r')) {
      edits[2] = paste;
      flat = { changes: unsent, edits };
    }
  }
}

function Send() {
  if (unsent === null) {
    return;
  }
  if (flat?.changes === unsent) {
    worker.postMessage({ edits: flat.edits });
  } else {
    let inserted = 0;
    unsent.iterChanges((fromA, toA, fromB, toB, text) => {
      inserted += text.length;
    });
    if (inserted > 1 << 16) {
      // One flat string crosses to the worker faster than many lines.
      worker.postMessage({ source: Memo1.state.doc.toString() });
    } else {
      const edits = [];
      unsent.iterChanges((fromA, toA, fromB, toB, text) => edits.push(fromA, toA, text.toString()));
      worker.postMessage({ edits });
    }
  }
  unsent = null;
  flat = null;
}

function StripOptions() {
  const options = { cutEmptyLines: $('CheckBox1').checked };
  if ($('Exact').checked) {
    Object.assign(options, {
      exact: true,
      dialect: $('Dialect').value,
      keepHeader: $('KeepHeader').checked,
      keepDoc: $('KeepDoc').checked,
      keepPositions: $('KeepPositions').checked,
    });
    const words = $('KeepIf')
      .value.split(',')
      .map((word) => word.trim())
      .filter((word) => word !== '');
    if (words.length > 0) {
      options.keepIf = words;
    }
    const kinds = ['line', 'brace', 'paren'].filter((kind) => $(`Remove-${kind}`).checked);
    if (kinds.length < 3) {
      options.remove = kinds;
    }
  }
  return options;
}

// "OK": every press starts again from the left pane's text. Each line goes
// to the engine with its line end, so the result's lines are the lines
// the desktop window shows.
function Button1Click() {
  const options = StripOptions();
  if (options.keepPositions && options.cutEmptyLines) {
    Status('"Keep positions" keeps every line, so it does not go with "Cut of empty lines"', true);
    return;
  }
  const id = ++asked;
  const dialect = $('Dialect').value;
  Busy(true);
  // A file's source as it was opened goes as the file's own bytes, so
  // that the result is the filter's to the byte: its encoding, marks and
  // line ends, whatever a pane would make of them.
  if (opened.bytes !== undefined && Memo1.state.doc === opened.doc) {
    const bytes = opened.bytes.slice();
    worker.postMessage({ id, bytes, file: { encoding: opened.encoding }, options, dialect }, [bytes.buffer]);
  } else {
    Send();
    worker.postMessage({ id, options, dialect });
  }
  if (!options.exact) {
    $('Status').setAttribute('aria-busy', 'true');
  }
}

// The result of a file stripped as it was opened: its bytes, saved as
// they are while the result pane shows them unchanged.
let stripped = null;

worker.postMessage({ source: sample, options: StripOptions(), dialect: $('Dialect').value });

// What the status line says of the last result, before the comparison
// with the exact engine, which follows it.
let said = '';

worker.onmessage = ({ data }) => {
  if (data.id !== asked) {
    return; // a later press is on its way
  }
  Busy(false);
  if (data.error !== undefined) {
    Status(data.error, true);
    return;
  }
  if (data.exactDiffers !== undefined) {
    if (data.exactDiffers) {
      Status(`${said}; Exact, which reads the code as the compiler does, gives another result`, false, {
        label: 'Use Exact',
        run: UseExact,
      });
    } else {
      $('Status').removeAttribute('aria-busy');
    }
    return;
  }
  SetText(Memo2, data.text);
  stripped = data.bytes !== undefined ? { bytes: data.bytes, doc: Memo2.state.doc } : null;
  const { lineComments, braceComments, parenComments, linesDropped } = data.stats;
  const comments = lineComments + braceComments + parenComments;
  said =
    `${Count(comments, 'comment')} removed` +
    (linesDropped > 0 ? `, ${Count(linesDropped, 'empty line')} dropped` : '') +
    (data.unread.length > 0
      ? `; include files are not read here, so their mode changes are not followed: ${data.unread.join(', ')}`
      : '');
  const checking = $('Status').hasAttribute('aria-busy');
  Status(said);
  if (checking) {
    $('Status').setAttribute('aria-busy', 'true');
  }
};

worker.onerror = (event) => {
  event.preventDefault();
  Busy(false);
  Status(`The engine stopped: ${event.message}`, true);
};

// The file last opened, so that the result is saved in its form, and its
// bytes with the source pane's text they were shown as.
let opened = { name: 'result.pas', encoding: 'utf-8', bom: false, eol: '\n' };
const kLineEnds = { '\r\n': ', CRLF', '\r': ', CR', '\n': '' };

async function OpenFile(file) {
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const read = Decode(bytes);
    SetText(Memo1, read.text);
    opened = { ...read, name: file.name, bytes, doc: Memo1.state.doc };
    delete opened.text;
    Status(
      `Opened ${file.name} (${read.encoding}${read.bom ? ' with a byte-order mark' : ''}` + `${kLineEnds[read.eol]})`,
    );
  } catch (error) {
    Status(`Cannot read ${file.name}: ${error.message}`, true);
  }
}

function Save() {
  let file = opened;
  let bytes = stripped !== null && Memo2.state.doc === stripped.doc ? stripped.bytes : null;
  let note = '';
  if (bytes === null) {
    const text = Memo2.state.doc.toString();
    bytes = Encode(text, file);
    if (bytes === null) {
      file = { ...opened, encoding: 'utf-8' };
      bytes = Encode(text, file);
      note = ` as UTF-8: the result holds characters that ${opened.encoding} lacks`;
    }
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = file.name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
  Status(`Saved ${file.name}${note}`);
}

async function Copy() {
  try {
    await navigator.clipboard.writeText(Memo2.state.doc.toString());
    Status('The result is on the clipboard');
  } catch (error) {
    Status(`Cannot copy: ${error.message}`, true);
  }
}

function HomePage() {
  window.open(HOME_PAGE, '_blank', 'noopener,noreferrer');
}

// The three buttons that take no focus, as on the desktop: a click leaves
// the focus where it was, and each has a key of its own.
for (const id of ['SpeedButton1', 'SpeedButton2', 'SpeedButton3']) {
  $(id).addEventListener('mousedown', (event) => event.preventDefault());
}
$('SpeedButton1').href = HOME_PAGE;
$('SpeedButton3').addEventListener('click', () => SetCaretLine(Memo2, CaretLine(Memo1)));
$('SpeedButton2').addEventListener('click', () => SetCaretLine(Memo1, CaretLine(Memo2)));
$('Button1').addEventListener('click', Button1Click);
$('Open').addEventListener('click', () => $('File').click());
$('File').addEventListener('change', () => {
  const [file] = $('File').files;
  if (file !== undefined) {
    OpenFile(file);
  }
  $('File').value = '';
});
$('Save').addEventListener('click', Save);
$('Copy').addEventListener('click', Copy);
const exactOnly = () => {
  $('Policies').disabled = !$('Exact').checked;
};
$('Exact').addEventListener('change', exactOnly);
exactOnly();

document.addEventListener(
  'keydown',
  (event) => {
    const plain = !event.ctrlKey && !event.metaKey && !event.shiftKey;
    const key =
      plain && !event.altKey && event.key === 'F1'
        ? 'SpeedButton1'
        : plain && event.altKey && event.key === 'ArrowRight'
          ? 'SpeedButton3'
          : plain && event.altKey && event.key === 'ArrowLeft'
            ? 'SpeedButton2'
            : null;
    if (key !== null) {
      event.preventDefault();
      event.stopPropagation();
      if (key === 'SpeedButton1') {
        HomePage();
      } else {
        $(key).click();
      }
    }
  },
  true,
);

$('Button1').focus();

// The "Keep…" menu closes as menus do: on Escape and on a click elsewhere.
document.addEventListener('click', (event) => {
  if (!$('Keep').contains(event.target)) {
    $('Keep').open = false;
  }
});
$('Keep').addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && $('Keep').open) {
    $('Keep').open = false;
    $('Keep').querySelector('summary').focus();
  }
});
