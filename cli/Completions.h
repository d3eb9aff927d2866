// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>

#include "Options.h"

namespace morvanta::cli {

// Completion scripts for morvanta-strip, made from its option table: bash
// (self-contained, without the bash-completion package's helpers), zsh
// (a _morvanta-strip function file) and fish.
std::string BashCompletion(std::span<const OptionEntry> table);
std::string ZshCompletion(std::span<const OptionEntry> table);
std::string FishCompletion(std::span<const OptionEntry> table);

}  // namespace morvanta::cli
