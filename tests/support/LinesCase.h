// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One named row of an engine table: lines in, and what comes out with
// cut-empty off and on. The dialect matters to the exact engine only.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "morvanta/Stripper.h"

// In place of `cutOn`: cut-empty on gives what off gives, as it does for
// every input that no removal leaves a blank line in.
inline const morvanta::LineList kSameAsCutOff = {"\x01same as with cut-empty off\x01"};

struct LinesCase {
  const char* name;
  morvanta::LineList input;
  morvanta::LineList cutOff;
  morvanta::LineList cutOn;
  morvanta::Dialect dialect = morvanta::Dialect::Delphi;

  // What comes out with cut-empty on.
  const morvanta::LineList& CutOn() const { return cutOn == kSameAsCutOff ? cutOff : cutOn; }

  friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

inline std::string CaseName(const ::testing::TestParamInfo<LinesCase>& info) {
  return info.param.name;
}
