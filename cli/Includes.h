// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "morvanta/Stripper.h"

namespace morvanta::cli {

// Finds include files as Free Pascal does for {$I name}: in the folder of
// the file that includes it, then in the current folder, then in `dirs`
// (its -Fi, the filter's -I), in that order; the name as written, then in
// lower case, and without an extension also with .inc, .pp and .pas.
// `input` is the path of the file being stripped ("-" for standard input).
// A name that cannot be found goes to `missing` (the name as written).
morvanta::IncludeReader MakeIncludeReader(std::string input, std::vector<std::string> dirs,
                                          std::function<void(const std::string&)> missing);

}  // namespace morvanta::cli
