// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Console.h"
#include "Options.h"

namespace morvanta::cli {

// Runs the job `options` describe: every input, walked for -r, stripped to
// standard output, to -o FILE, into -o DIR or in place. Errors go to
// `console` one line each and the batch goes on with the next file, unless
// the shared output itself failed. Returns the exit status; a closed
// standard output ends the batch quietly, keeping an earlier failure's
// status. With --check nothing is written but the names of the inputs that
// hold something to remove, and finding one is exit status 1.
int RunBatch(const Options& options, Console& console);

}  // namespace morvanta::cli
