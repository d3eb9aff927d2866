// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scan widths this build and processor run, narrowest first: the
// byte-by-byte reference, then the vector steps to hold against it.

#include <vector>

#include "Scan.h"

inline std::vector<morvanta::ScanWidth> UsableScanWidths() {
  std::vector<morvanta::ScanWidth> widths;
  for (const morvanta::ScanWidth width :
       {morvanta::ScanWidth::Bytes, morvanta::ScanWidth::Sse2, morvanta::ScanWidth::Avx2}) {
    if (morvanta::CanScan(width)) {
      widths.push_back(width);
    }
  }
  return widths;
}
