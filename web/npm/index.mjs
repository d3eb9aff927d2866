// SPDX-License-Identifier: GPL-3.0-or-later
// The ES module face of the CommonJS package.
import morvanta from './index.cjs';
export const { strip, Stripper, createStripStream, MorvantaError } = morvanta;
export default morvanta;
