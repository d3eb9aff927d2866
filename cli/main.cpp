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

// Turns the command line into options, then prints help or the version or runs the batch; a parse
// error ends it before the console exists.
int main(int argc, char** argv) {
  using namespace morvanta::cli;
  // Must precede any opening of files, which could otherwise land on a closed descriptor 0 to 2.
  PrepareProcess();
  std::vector<std::string> arguments = Arguments(argc, argv);
  std::vector<char*> pointers;
  // The pointers borrow the strings' buffers, so `arguments` must stay unchanged while they are
  // used.
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  // Ends the array as argv ends; the count passed below leaves it out.
  pointers.push_back(nullptr);

  Options options;
  std::string error;
  if (!ParseOptions(static_cast<int>(arguments.size()), pointers.data(), options, error)) {
    std::fprintf(stderr, "morvanta-strip: %s (see 'morvanta-strip --help')\n",
                 EscapeName(error).c_str());
    return kExitUsage;
  }
  Console console;
  int status = kExitOk;
  if (options.help) {
    PutStandardOutput(HelpText());
  } else if (options.version) {
    PutStandardOutput(std::string("morvanta-strip ") + morvanta::kVersion + "\n" +
                      morvanta::kVersionNotice);
  } else {
    status = RunBatch(options, console);
  }
  return CloseStandardOutput(console, status);
}
