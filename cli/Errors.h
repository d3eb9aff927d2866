// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The filter's errors, which every unit may throw and the batch reports.

#include <string>

namespace morvanta::cli {

// A failed read or write, named as the user named the file. `onOutput`:
// the failure was in writing.
struct IoError {
  std::string name;
  std::string reason;
  bool onOutput = false;
};

// Throws the IoError for the system error `error` (an errno value).
[[noreturn]] void ThrowIoError(const std::string& name, int error, bool onOutput = false);

// The reader of standard output went away; the filter ends quietly.
struct BrokenPipe {};

}  // namespace morvanta::cli
