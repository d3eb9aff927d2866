// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the start-up sample text becomes, with the box clear (22 lines) and
// checked (19 lines), written out line by line.

#include "morvanta/Stripper.h"

// Builds the expected text from a shared opening, a middle chosen by cutEmptyLines and a shared
// ending, and returns it as a fresh list. Lines that are the same in both results are therefore
// written once.
inline morvanta::LineList SampleResult(bool cutEmptyLines) {
  morvanta::LineList lines = {"{******************************************}",
                              "{ Demo: click OK                           }",
                              "{ Tip: use the clipboard for code transfer }",
                              "{******************************************}",
                              "",
                              "unit",
                              "11",
                              "22",
                              "3",
                              "4"};
  // The totals are 10 + 6 + 6 = 22 lines with the flag off and 10 + 3 + 6 = 19 with it on. Empty
  // lines in the shared parts, such as the one before "unit", stay in both.
  const morvanta::LineList middle = cutEmptyLines ? morvanta::LineList{"4", "", ""}
                                                  : morvanta::LineList{"", "4", "", "  ", "", ""};
  lines.insert(lines.end(), middle.begin(), middle.end());
  for (const char* line :
       {"type", "  {$EXTERNALSYM WCHAR}", "", "implementation", "", "{ TMyClass }"}) {
    lines.emplace_back(line);
  }
  return lines;
}
