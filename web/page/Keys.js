// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' keys: the desktop panes' bindings, each on CodeMirror's
// nearest command. Clipboard keys (Ctrl+C, Ctrl+V, Ctrl+X, Shift+Insert,
// Ctrl+Insert, Shift+Delete) are left to the browser, which alone may
// touch the clipboard. Insert (overwrite) and Ctrl+Shift+C (column
// selection, which is Alt+drag here) have no counterpart.
import * as c from '@codemirror/commands';
import { EditorSelection, StateEffect, StateField } from '@codemirror/state';

// Ctrl+Up and Ctrl+Down scroll by a line and leave the caret where it is.
function Scroll(lines) {
  return (view) => {
    view.scrollDOM.scrollTop += lines * view.defaultLineHeight;
    return true;
  };
}

// Ctrl+Page Up/Down: the caret to the first or last line in view.
function PageEdge(bottom, select) {
  return (view) => {
    const rect = view.scrollDOM.getBoundingClientRect();
    const y = bottom ? rect.bottom - view.defaultLineHeight : rect.top + 1;
    const block = view.lineBlockAtHeight(y - view.documentTop);
    const line = view.state.doc.lineAt(block.from);
    const main = view.state.selection.main;
    const column = Math.min(main.head - view.state.doc.lineAt(main.head).from, line.length);
    const to = line.from + column;
    view.dispatch({ selection: select ? EditorSelection.range(main.anchor, to) : EditorSelection.cursor(to) });
    return true;
  };
}

// Bookmarks 0 to 9, kept through edits.
const setMarker = StateEffect.define();
const markers = StateField.define({
  create: () => new Array(10).fill(-1),
  update(value, transaction) {
    let next = transaction.docChanged ? value.map((at) => (at < 0 ? at : transaction.changes.mapPos(at))) : value;
    for (const effect of transaction.effects) {
      if (effect.is(setMarker)) {
        next = next.slice();
        next[effect.value.marker] = effect.value.at;
      }
    }
    return next;
  },
});

function Markers() {
  const bindings = [];
  for (let marker = 0; marker <= 9; ++marker) {
    bindings.push(
      {
        key: `Mod-${marker}`,
        preventDefault: true,
        run(view) {
          const at = view.state.field(markers)[marker];
          if (at >= 0) {
            view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
          }
          return true;
        },
      },
      {
        key: `Mod-Shift-${marker}`,
        preventDefault: true,
        run(view) {
          view.dispatch({ effects: setMarker.of({ marker, at: view.state.selection.main.head }) });
          return true;
        },
      },
    );
  }
  return bindings;
}

export const paneKeys = [
  { key: 'ArrowUp', run: c.cursorLineUp, shift: c.selectLineUp },
  { key: 'Mod-ArrowUp', run: Scroll(-1) },
  { key: 'ArrowDown', run: c.cursorLineDown, shift: c.selectLineDown },
  { key: 'Mod-ArrowDown', run: Scroll(1) },
  { key: 'ArrowLeft', run: c.cursorCharLeft, shift: c.selectCharLeft },
  { key: 'Mod-ArrowLeft', run: c.cursorGroupLeft, shift: c.selectGroupLeft },
  { key: 'ArrowRight', run: c.cursorCharRight, shift: c.selectCharRight },
  { key: 'Mod-ArrowRight', run: c.cursorGroupRight, shift: c.selectGroupRight },
  { key: 'PageDown', run: c.cursorPageDown, shift: c.selectPageDown },
  { key: 'Mod-PageDown', run: PageEdge(true, false), shift: PageEdge(true, true) },
  { key: 'PageUp', run: c.cursorPageUp, shift: c.selectPageUp },
  { key: 'Mod-PageUp', run: PageEdge(false, false), shift: PageEdge(false, true) },
  { key: 'Home', run: c.cursorLineStart, shift: c.selectLineStart },
  { key: 'Mod-Home', run: c.cursorDocStart, shift: c.selectDocStart },
  { key: 'End', run: c.cursorLineEnd, shift: c.selectLineEnd },
  { key: 'Mod-End', run: c.cursorDocEnd, shift: c.selectDocEnd },
  { key: 'Delete', run: c.deleteCharForward },
  { key: 'Backspace', run: c.deleteCharBackward, shift: c.deleteCharBackward },
  { key: 'Mod-Backspace', run: c.deleteGroupBackward },
  { key: 'Enter', run: c.insertNewlineAndIndent },
  { key: 'Mod-m', run: c.insertNewlineAndIndent },
  { key: 'Tab', run: c.insertTab, shift: c.indentLess },
  { key: 'Mod-a', run: c.selectAll },
  { key: 'Mod-Shift-b', run: c.cursorMatchingBracket },
  { key: 'Mod-Shift-i', run: c.indentMore },
  { key: 'Mod-Shift-l', run: c.selectLine },
  { key: 'Mod-n', run: c.splitLine, preventDefault: true },
  { key: 'Mod-Shift-n', run: c.simplifySelection },
  { key: 'Mod-t', run: c.deleteGroupForward, preventDefault: true },
  { key: 'Mod-Shift-u', run: c.indentLess },
  { key: 'Mod-y', run: c.deleteLine },
  { key: 'Mod-Shift-y', run: c.deleteToLineEnd },
  { key: 'Mod-z', run: c.undo },
  { key: 'Mod-Shift-z', run: c.redo },
  { key: 'Alt-Backspace', run: c.undo },
  { key: 'Alt-Shift-Backspace', run: c.redo },
  ...Markers(),
];

export const paneState = [markers, c.history()];
