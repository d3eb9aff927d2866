// morvanta-strip: the comment remover as a Unix filter.

#include <csignal>
#include <cstdio>

#include "Batch.h"
#include "Console.h"
#include "Options.h"
#include "SafeReplace.h"

#ifndef MORVANTA_VERSION
#define MORVANTA_VERSION "0"
#endif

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
    std::printf("morvanta-strip %s\n", MORVANTA_VERSION);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFileFailed;
  }
  Console console;
  return RunBatch(options, console);
}
