// SPDX-License-Identifier: GPL-3.0-or-later
// A program of someone else's that uses the installed engine.
#include <morvanta/Stripper.h>

#include <iostream>

int main() {
  const morvanta::StripOptions options{.engine = morvanta::Engine::Exact,
                                       .dialect = morvanta::Dialect::ObjFpc,
                                       .cutEmptyLines = true};
  morvanta::TextStripper stripper(options);
  stripper.Feed("s := '{x}'; { note }\n// gone\n", true,
                [](std::string_view bytes) { std::cout << bytes; });
}
