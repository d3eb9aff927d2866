// SPDX-License-Identifier: GPL-3.0-or-later
// Writes what is made from morvanta-strip's option table, at build time:
//   morvanta-docs FOLDER
// makes the shells' completions (FOLDER/morvanta-strip.bash,
// FOLDER/_morvanta-strip, FOLDER/morvanta-strip.fish) and the manual
// (FOLDER/morvanta-strip.1, and FOLDER/morvanta-strip.txt with the line
// ends of the system the filter is built for).

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "Completions.h"
#include "Manual.h"
#include "morvanta/Version.h"

namespace {

std::string WithLineEnds(std::string text) {
#if defined(_WIN32)
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return out;
#else
  return text;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvanta;
  using namespace morvanta::cli;
  if (argc != 2) {
    std::fputs("usage: morvanta-docs FOLDER\n", stderr);
    return 2;
  }
  const std::span<const OptionEntry> table = OptionTable();
  const std::string folder = argv[1];
  const std::pair<const char*, std::string> files[] = {
      {"/morvanta-strip.bash", BashCompletion(table)},
      {"/_morvanta-strip", ZshCompletion(table)},
      {"/morvanta-strip.fish", FishCompletion(table)},
      {"/morvanta-strip.1", ManualPage(morvanta::kVersion)},
      {"/morvanta-strip.txt", WithLineEnds(ManualText(morvanta::kVersion))},
  };
  for (const auto& [name, text] : files) {
    std::ofstream out(folder + name, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "morvanta-docs: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
