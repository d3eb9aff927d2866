// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the shells' completion scripts for morvanta-strip at build time:
//   morvanta-completions FOLDER
// makes FOLDER/morvanta-strip.bash, FOLDER/_morvanta-strip and
// FOLDER/morvanta-strip.fish.

#include <cstdio>
#include <fstream>
#include <string>

#include "Completions.h"

// Builds all three scripts in memory from one option table, then writes them in turn. The first
// failed write ends the run with status 1 and leaves the files already written; a wrong argument
// count gives 2.
int main(int argc, char** argv) {
  using namespace morvanta::cli;
  if (argc != 2) {
    std::fputs("usage: morvanta-completions FOLDER\n", stderr);
    return 2;
  }
  const std::vector<OptionEntry> table = OptionTable();
  const std::string folder = argv[1];
  const std::pair<const char*, std::string> files[] = {
      {"/morvanta-strip.bash", BashCompletion(table)},
      {"/_morvanta-strip", ZshCompletion(table)},
      {"/morvanta-strip.fish", FishCompletion(table)},
  };
  for (const auto& [name, text] : files) {
    std::ofstream out(folder + name, std::ios::binary);
    out << text;
    // A failed open also shows up here, since the stream stays in its failed state.
    if (!out.flush()) {
      std::fprintf(stderr, "morvanta-completions: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
