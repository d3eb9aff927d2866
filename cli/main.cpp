// SPDX-License-Identifier: GPL-3.0-or-later
// morvanta-strip: the comment remover as a Unix filter.

#include <cstdio>
#include <string>
#include <vector>

#include "Batch.h"
#include "Console.h"
#include "Files.h"
#include "Options.h"
#include "morvanta/Version.h"

int main(int argc, char** argv) {
  using namespace morvanta::cli;
  PrepareProcess();
  std::vector<std::string> arguments = Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);

  Options options;
  std::string error;
  if (!ParseOptions(static_cast<int>(arguments.size()), pointers.data(), options, error)) {
    std::fprintf(stderr, "morvanta-strip: %s (see 'morvanta-strip --help')\n",
                 EscapeName(error).c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFileFailed;
  }
  if (options.version) {
    std::printf("morvanta-strip %s\n%s", morvanta::kVersion, morvanta::kVersionNotice);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFileFailed;
  }
  Console console;
  return RunBatch(options, console);
}
