// SPDX-License-Identifier: GPL-3.0-or-later
/** Settings, named after morvanta-strip's long options. */
export interface StripOptions {
  /** The exact engine, which keeps what the compiler sees (-x). */
  exact?: boolean;
  /** The compiler mode at the start: fpc, objfpc, delphi, ... (with exact). */
  dialect?: string;
  /** Drop the lines that the removal left blank (-e). */
  cutEmptyLines?: boolean;
  /** Keep the comments before the first token (implies exact). */
  keepHeader?: boolean;
  /** Keep ///, {** and (** comments (implies exact). */
  keepDoc?: boolean;
  /** Keep every comment that holds one of these words (implies exact). */
  keepIf?: string[];
  /** Remove only these kinds (implies exact). */
  remove?: Array<'line' | 'brace' | 'paren'>;
  /** Symbols that count as defined, as with fpc -d (with exact). */
  defines?: string[];
  /** Leave removed comments as blanks (implies exact; not with cutEmptyLines). */
  keepPositions?: boolean;
  /**
   * With exact: include files are read for the mode changes they make,
   * looked for as the compiler does, in the includer's folder and in these
   * folders (node only).
   */
  includeDirs?: string[];
  /** With exact: finds the file that {$I name} in the file `from` ("" for the input) names. */
  includeReader?: (name: string, from: string) => { path: string; text: string | Uint8Array } | null;
}

/** What a run removed. */
export interface StripStats {
  lineComments: number;
  braceComments: number;
  parenComments: number;
  linesDropped: number;
}

export interface StripResult<T> {
  output: T;
  changed: boolean;
  stats: StripStats;
}

/** Strips a whole text: a string gives a string, bytes give bytes. */
export function strip(input: string, options?: StripOptions): StripResult<string>;
export function strip(input: Uint8Array, options?: StripOptions): StripResult<Uint8Array>;

/** Strips a text that comes in pieces: bytes in, bytes out. */
export class Stripper {
  constructor(options?: StripOptions);
  /** Takes the next piece; returns the output it completes. */
  feed(piece: Uint8Array): Uint8Array;
  /** Takes the last piece, if any; returns the rest of the output. */
  end(piece?: Uint8Array): Uint8Array;
  readonly changed: boolean;
  readonly stats: StripStats;
}

/**
 * The part of a node Transform stream that the package promises, described
 * here so that the types need no node typings of their own.
 */
export interface StripStream extends AsyncIterable<Uint8Array> {
  pipe<T>(destination: T, options?: { end?: boolean }): T;
  write(chunk: Uint8Array | string): boolean;
  end(chunk?: Uint8Array | string): unknown;
  on(event: string, listener: (...args: unknown[]) => void): this;
}

/** A node Transform stream that strips what flows through it (node only). */
export function createStripStream(options?: StripOptions): StripStream;

declare const morvanta: {
  strip: typeof strip;
  Stripper: typeof Stripper;
  createStripStream: typeof createStripStream;
};
export default morvanta;
