// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace morvanta::bench {

// Deterministic, realistic Object Pascal source of at least `bytes` bytes:
// units with interface and implementation sections, routines, directives,
// string literals and all three comment forms in their usual places. The
// same seed always gives the same text.
std::string GeneratePascal(std::size_t bytes, unsigned seed = 1);

}  // namespace morvanta::bench
