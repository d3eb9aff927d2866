// SPDX-License-Identifier: GPL-3.0-or-later
// A TypeScript program that uses the package as its types describe it:
// `tsc --noEmit` must accept it, and the lines marked must be refused.
import morvanta, { createStripStream, strip, Stripper, type StripOptions, type StripStats } from 'morvanta';

const options: StripOptions = {
  exact: true,
  dialect: 'objfpc',
  cutEmptyLines: true,
  keepIf: ['todo'],
  remove: ['line', 'brace'],
  includeDirs: ['inc'],
  includeReader: (name: string, from: string) => (name === from ? null : { path: name, text: '' }),
};
const text: string = strip('x; { c }\n', options).output;
const bytes: Uint8Array = strip(new Uint8Array([120, 59]), { keepDoc: true }).output;
const changed: boolean = morvanta.strip('y;').changed;
const stats: StripStats = strip('z;').stats;
const total: number = stats.lineComments + stats.braceComments + stats.parenComments;

const stream = createStripStream({ exact: true });
stream.write(new Uint8Array([120]));
stream.end();

const stripper = new Stripper({ keepPositions: true });
const parts: Uint8Array[] = [stripper.feed(bytes), stripper.end()];

// @ts-expect-error: a kind the engine does not know
strip('x', { remove: ['curly'] });
// @ts-expect-error: a mode the compiler does not have
strip('x', { exact: true, dialect: 'turbo' });
const piecesOfText: string = new Stripper().feed('text');

export { text, changed, total, parts, piecesOfText };
