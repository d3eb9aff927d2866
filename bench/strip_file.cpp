// SPDX-License-Identifier: GPL-3.0-or-later
// The engine on one file held in memory, the same call the WebAssembly
// package makes: prints the best of ROUNDS runs in milliseconds.
//   strip_file FILE classic|exact [ROUNDS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "morvanta/Stripper.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: strip_file FILE classic|exact [ROUNDS]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const bool exact = std::string_view(argv[2]) == "exact";
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  double best = 1e300;
  std::size_t out = 0;
  // Room for the output is had once, as the package has it for each feed.
  std::string output;
  output.reserve(text.size());
  for (int round = 0; round < rounds; ++round) {
    output.clear();
    const auto start = std::chrono::steady_clock::now();
    morvanta::TextStripper stripper(
        {.engine = exact ? morvanta::Engine::Exact : morvanta::Engine::Classic});
    stripper.Feed(text, true, [&output](std::string_view piece) { output.append(piece); });
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    out = output.size();
  }
  std::printf("%.1f\n", best);
  return out > 0 || text.empty() ? 0 : 1;
}
