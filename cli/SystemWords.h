// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The words of the filter's manual and messages that differ between the
// systems it runs on; each system's unit (posix/, windows/) gives its own.

#include <span>
#include <string_view>

namespace morvanta::cli {

struct SystemWords {
  // A command and what it does.
  struct Example {
    std::string_view command;
    std::string_view does;
  };
  std::string_view readingTerminal;  // standard input read from a terminal
  std::string_view replaced;         // what a replaced file keeps
  std::string_view devices;          // what -o writes to as it is
  std::string_view notRewritten;     // what -i never rewrites
  std::string_view interrupts;       // what removes a temporary file
  std::string_view savedMeanwhile;   // a save during the run
  std::string_view systemNote;
  std::span<const Example> examples;  // between the examples every system shares
  std::string_view seeAlso;
};

const SystemWords& TheSystemWords();

}  // namespace morvanta::cli
