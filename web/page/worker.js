// SPDX-License-Identifier: GPL-3.0-or-later
// Strips off the page's thread, so that a large text never freezes it. The
// engine compiles once, when the worker starts.
import { strip } from 'morvanta';

strip(new Uint8Array(0));

self.onmessage = ({ data }) => {
  try {
    const input = data.text ?? data.bytes.subarray(0, data.size);
    const { output, stats } = strip(input, data.options);
    self.postMessage({ id: data.id, output, stats }, typeof output === 'string' ? [] : [output.buffer]);
  } catch (error) {
    self.postMessage({ id: data.id, error: error instanceof Error ? error.message : String(error) });
  }
};
