// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a deterministic Pascal corpus of at least N megabytes to stdout.

#include <cstdio>
#include <cstdlib>

#include "PascalCorpus.h"

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200;
  if (megabytes <= 0) {
    std::fprintf(stderr, "usage: gen_corpus [MEGABYTES]\n");
    return 2;
  }
  // Generated in slices so that memory stays small for large corpora.
  constexpr std::size_t kSlice = std::size_t{16} << 20;
  const std::size_t total = static_cast<std::size_t>(megabytes) << 20;
  for (std::size_t written = 0, seed = 1; written < total; ++seed) {
    const std::string text = morvanta::bench::GeneratePascal(kSlice, static_cast<unsigned>(seed));
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
      return 1;
    }
    written += text.size();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
