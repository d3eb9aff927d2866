// SPDX-License-Identifier: GPL-3.0-or-later
// CodeMirror's Pascal mode, with compiler directives ({$...} and (*$...*))
// told apart from comments, as the desktop panes draw them.
import { StreamLanguage } from '@codemirror/language';
import { pascal } from '@codemirror/legacy-modes/mode/pascal';

function Directive(close) {
  return (stream, state) => {
    if (stream.skipTo(close)) {
      stream.pos += close.length;
      state.tokenize = null;
    } else {
      stream.skipToEnd();
    }
    return 'meta';
  };
}

export const pascalLanguage = StreamLanguage.define({
  ...pascal,
  token(stream, state) {
    if (state.tokenize === null) {
      if (stream.eatSpace()) {
        return null;
      }
      for (const [open, close] of [
        ['{$', '}'],
        ['(*$', '*)'],
      ]) {
        if (stream.match(open)) {
          state.tokenize = Directive(close);
          return state.tokenize(stream, state);
        }
      }
    }
    return pascal.token(stream, state);
  },
});
