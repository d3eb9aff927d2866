// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace morvanta::cli {

// A unified diff, with three lines of context, that turns `before` into
// `after` for `patch -p0` and `git apply -p0`; empty when they are equal.
// `aligned` is what the engine made of `before` keeping every line: line
// k of it is line k of `before` stripped, and it may have lines added at
// its end. `after` is `aligned` with some of its blank lines dropped (-e).
// That is what lets the diff pair each line with the one it became in
// linear time, with no search; should `after` not fit, the diff still
// holds, as one hunk from the first line that differs.
std::string UnifiedDiff(std::string_view name, std::string_view before, std::string_view aligned,
                        std::string_view after);

}  // namespace morvanta::cli
