// SPDX-License-Identifier: GPL-3.0-or-later
/** The compiler modes, as --dialect names them. */
export type Dialect =
  'fpc' | 'default' | 'objfpc' | 'delphi' | 'delphiunicode' | 'tp' | 'macpas' | 'iso' | 'extendedpascal';

/** Settings, named after morvanta-strip's long options; the engine checks each. */
export interface StripOptions {
  /** The exact engine, which keeps what the compiler sees (-x). */
  exact?: boolean;
  /** The compiler mode at the start: fpc, objfpc, delphi, ... (with exact). */
  dialect?: Dialect;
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
  /** The text's own path: its folder is where include files are looked for first. */
  path?: string;
  /** The text is the body of an asm block, as --asm (with exact). */
  asm?: boolean;
}

/** What the engine told while it stripped. */
export interface StripMessage {
  kind: 'missing' | 'warning' | 'note';
  path: string;
  message: string;
}

/** A failure, in the filter's words; `code` names its kind as morvanta.h does. */
export class MorvantaError extends Error {
  readonly code:
    | 'MORVANTA_E_OPTION'
    | 'MORVANTA_E_VALUE'
    | 'MORVANTA_E_CONFLICT'
    | 'MORVANTA_E_ENCODING'
    | 'MORVANTA_E_MEMORY'
    | 'MORVANTA_E_HOST'
    | 'MORVANTA_E_SPENT'
    | 'MORVANTA_E_ARGUMENT'
    | 'MORVANTA_E_INTERNAL';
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
  /** An include file could not be followed: the output may differ from what the compiler sees. */
  incomplete: boolean;
  stats: StripStats;
  messages: StripMessage[];
}

/** Strips a whole text: a string gives a string, bytes give bytes. */
export function strip(input: string, options?: StripOptions): StripResult<string>;
export function strip(input: Uint8Array, options?: StripOptions): StripResult<Uint8Array>;

/** Strips a text that comes in pieces: bytes in, bytes out, or strings in, strings out. */
export class Stripper {
  constructor(options?: StripOptions);
  /** Takes the next piece; returns the output it completes. */
  feed(piece: Uint8Array): Uint8Array;
  feed(piece: string): string;
  /** Takes the last piece, if any; returns the rest of the output. */
  end(piece?: Uint8Array): Uint8Array;
  end(piece: string): string;
  readonly changed: boolean;
  readonly incomplete: boolean;
  readonly stats: StripStats;
  readonly messages: StripMessage[];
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
  MorvantaError: typeof MorvantaError;
};
export default morvanta;
