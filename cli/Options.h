// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "morvanta/Stripper.h"

namespace morvanta::cli {

struct Options {
  bool cutEmptyLines = false;
  bool exact = false;
  morvanta::Dialect dialect = morvanta::Dialect::Delphi;
  bool dialectGiven = false;
  std::vector<std::string> defines;      // -D NAME, for --exact
  std::vector<std::string> includeDirs;  // -I DIR, for --exact
  bool verbose = false;
  bool asmBody = false;  // --asm, for --exact
  bool check = false;
  // Comment policies; each implies --exact.
  bool keepHeader = false;
  bool keepDoc = false;
  unsigned removeKinds = 7;
  std::vector<std::string> keepIf;  // --keep-if words
  bool keepPositions = false;       // implies --exact
  bool stats = false;
  bool inPlace = false;
  bool recursive = false;
  bool quiet = false;
  std::vector<std::string> extensions;  // for --recursive
  bool help = false;
  bool version = false;
  std::string output;              // empty: standard output
  std::vector<std::string> files;  // empty: standard input; "-" also names it
};

// Parses argv[1..]. On a usage error returns false and sets `error` to one
// line without the program name.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// Whether `argument` is an option whose value is the next argument, as
// "-o", "-eo" or "--output" are: that argument is then no file name.
bool ValueFollows(std::string_view argument);

// The --help text, also the source of the manual page.
const char* HelpText();

// One option as the shells' completions offer it, made from the table the
// parser reads and the --help text, so that neither can drift.
struct OptionEntry {
  enum class Value { None, Word, File, Folder };
  std::string_view name;  // the long name
  char shortName = 0;     // 0 when there is none
  Value value = Value::None;
  std::vector<std::string_view> choices;  // for a Word, when fixed
  std::string summary;                    // its --help text, on one line
};
std::vector<OptionEntry> OptionTable();

}  // namespace morvanta::cli
