// SPDX-License-Identifier: GPL-3.0-or-later
// Strips off the page's thread, so that a large text never freezes it. The
// engine compiles once, when the worker starts.
import { strip } from 'morvanta';

strip('');

self.onmessage = ({ data }) => {
  try {
    const { output, stats } = strip(data.text, data.options);
    self.postMessage({ id: data.id, output, stats });
  } catch (error) {
    self.postMessage({ id: data.id, error: error instanceof Error ? error.message : String(error) });
  }
};
