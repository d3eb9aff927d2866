// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One named row of an engine table: lines in, and what comes out with
// cut-empty off and on. The dialect matters to the exact engine only.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "morvanta/Stripper.h"

struct LinesCase {
  const char* name;
  morvanta::LineList input;
  morvanta::LineList cutOff;
  morvanta::LineList cutOn;
  morvanta::Dialect dialect = morvanta::Dialect::Delphi;
  friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

inline std::string CaseName(const ::testing::TestParamInfo<LinesCase>& info) {
  return info.param.name;
}
