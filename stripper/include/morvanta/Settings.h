// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvanta/Stripper.h"

// The settings of morvanta-strip, defined once: every front end (the
// filter, the C interface and what stands on it) names, checks and refuses
// them in the same words.

namespace morvanta {

struct OptionEntry;

struct Settings {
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
  // Files stripped at once; 0 is one per core. Never changes the output.
  unsigned jobs = 0;
  std::vector<std::string> extensions;  // for --recursive
  bool help = false;
  bool version = false;
  std::string output;              // empty: standard output
  std::vector<std::string> files;  // empty: standard input; "-" also names it

  // The options given, in order, for the checks that tie them together.
  std::vector<const OptionEntry*> given;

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
  // A setting of the engine's, which library front ends take too; the
  // others are the filter's own (files, reports, the walk).
  bool engine = false;
  // Takes the option into `options`; false with `error` set for a bad value.
  bool (*take)(Settings& options, std::string_view value, std::string& error) = nullptr;
};
std::span<const OptionEntry> OptionTable();

// What kind of setting was refused: an option unknown or without its value,
// a value it does not take, or options that do not go together.
enum class Refusal { None, Option, Value, Conflict };

// Parses argv[1..]. On a usage error returns false and sets `error` to one
// line without the program name, and `refusal`, when given, to its kind.
bool ParseOptions(int argc, char** argv, Settings& options, std::string& error,
                  Refusal* refusal = nullptr);

// One setting of the engine's (a row whose `engine` is set), by its long
// name, as a library front end takes it: `value` is ignored for an option
// without one. The rules that tie settings together wait for
// `CheckSettings`.
bool SetOption(Settings& options, std::string_view name, std::string_view value, std::string& error,
               Refusal* refusal = nullptr);

// The rules that tie the options given to each other, as `ParseOptions`
// applies them at its end.
bool CheckSettings(const Settings& options, std::string& error);

// `name` fit to print on a terminal: control characters, backslashes (but
// Windows's folder separators) and bytes that are not UTF-8 become C-style
// escapes (\n, \t, \\, \x1b), so a file name can neither move the cursor
// nor fake a line of its own. Every front end's messages name files so.
std::string EscapeName(std::string_view name);

// The Pascal file extensions a directory stands for by default.
const std::vector<std::string>& DefaultExtensions();

// Parses "pas,.PP,inc" into extensions without dots, which match without
// regard to ASCII case. Returns false for an empty list or an empty member.
bool ParseExtensions(const std::string& list, std::vector<std::string>& extensions);

// Whether `argument` is an option whose value is the next argument, as
// "-o", "-eo" or "--output" are: that argument is then no file name.
bool ValueFollows(std::string_view argument);

// The --help text: one screen, the options' summaries; the manual has the rest.
std::string HelpText(std::string_view program = "morvanta-strip");

// How an option is written in --help and the manual: "-o, --output=FILE".
std::string Spelled(const OptionEntry& option);

}  // namespace morvanta
