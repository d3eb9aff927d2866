// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "morvanta/Settings.h"

namespace morvanta::cli {

// The filter's options are the settings every front end shares.
using Options = morvanta::Settings;
using morvanta::DefaultExtensions;
using morvanta::HelpText;
using morvanta::OptionEntry;
using morvanta::OptionTable;
using morvanta::ParseExtensions;
using morvanta::ParseOptions;
using morvanta::Spelled;
using morvanta::ValueFollows;

}  // namespace morvanta::cli
