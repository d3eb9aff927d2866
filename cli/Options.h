// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvanta/Stripper.h"

namespace morvanta::cli {

struct Options {
  // What the engine is asked to do; the filter adds the include reader.
  morvanta::StripOptions strip;
  std::vector<std::string> includeDirs;  // -I DIR, for --exact
  bool verbose = false;
  bool check = false;
  bool diff = false;
  bool stats = false;
  bool inPlace = false;
  bool recursive = false;
  bool quiet = false;
  std::vector<std::string> extensions;  // for --recursive
  bool help = false;
  bool version = false;
  std::string output;              // empty: standard output
  std::vector<std::string> files;  // empty: standard input; "-" also names it

  bool Exact() const { return strip.engine == morvanta::Engine::Exact; }
  // --check or --diff: tell what would change, and change nothing.
  bool Reports() const { return check || diff; }
};

// One option, defined once: the parser's tables, its checks, --help, the
// manual and the shells' completions are all made from these rows.
struct OptionEntry {
  enum class Value { None, Word, List, File, Folder };
  enum class Needs { Nothing, Exact, Recursive };
  std::string_view name = {};  // the long name
  char shortName = 0;          // 0 when there is none
  Value value = Value::None;
  std::string_view valueName = {};                 // MODE, FILE, ... for --help
  std::span<const std::string_view> choices = {};  // the fixed words of a Word or List
  std::string_view summary = {};                   // one line, for --help and completions
  std::string_view details = {};                   // what the manual adds to the summary
  bool impliesExact = false;
  Needs needs = Needs::Nothing;
  // Takes the option into `options`; false with `error` set for a bad value.
  bool (*take)(Options& options, std::string_view value, std::string& error) = nullptr;
};
std::span<const OptionEntry> OptionTable();

// Parses argv[1..]. On a usage error returns false and sets `error` to one
// line without the program name.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// Whether `argument` is an option whose value is the next argument, as
// "-o", "-eo" or "--output" are: that argument is then no file name.
bool ValueFollows(std::string_view argument);

// The --help text: one screen, the options' summaries; the manual has the rest.
std::string HelpText();

// How an option is written in --help and the manual: "-o, --output=FILE".
std::string Spelled(const OptionEntry& option);

}  // namespace morvanta::cli
