// SPDX-License-Identifier: GPL-3.0-or-later
// morvanta-strip: the comment remover as a Unix filter.

#include <csignal>
#include <cstdio>

#include "Batch.h"
#include "Console.h"
#include "Options.h"
#include "SafeReplace.h"
#include "morvanta/Version.h"

int main(int argc, char** argv) {
  using namespace morvanta::cli;
  EnsureStandardDescriptors();
  // A closed pipe shows up as EPIPE from write, which ends the filter quietly.
  std::signal(SIGPIPE, SIG_IGN);
  InstallTempCleanup();

  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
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
