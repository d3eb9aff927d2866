// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "Options.h"

namespace morvanta::cli {

// Completion scripts for morvanta-strip, made from its option table: bash
// (self-contained, without the bash-completion package's helpers), zsh
// (a _morvanta-strip function file) and fish.
std::string BashCompletion(const std::vector<OptionEntry>& table);
std::string ZshCompletion(const std::vector<OptionEntry>& table);
std::string FishCompletion(const std::vector<OptionEntry>& table);

}  // namespace morvanta::cli
