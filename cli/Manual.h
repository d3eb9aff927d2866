// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace morvanta::cli {

// The manual of morvanta-strip, made from the option table and the
// sections below it: as a man page (roff) and as plain text, for systems
// without man. `version` is the program's.
std::string ManualPage(std::string_view version);
std::string ManualText(std::string_view version);

}  // namespace morvanta::cli
