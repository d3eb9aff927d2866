// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "PascalCorpus.h"
#include "morvanta/Stripper.h"

namespace {

const std::string& Corpus() {
  static const std::string text = morvanta::bench::GeneratePascal(std::size_t{16} << 20);
  return text;
}

// The filter's path: bytes in, bytes out, one pass over the text.
void BM_StreamStripper(benchmark::State& state) {
  const std::string& text = Corpus();
  const bool cut = state.range(0) != 0;
  std::size_t out = 0;
  for (auto _ : state) {
    morvanta::TextStripper stripper({.cutEmptyLines = cut});
    stripper.Feed(text, true, [&out](std::string_view bytes) { out += bytes.size(); });
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamStripper)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The window's path: a line list through three whole-list passes.
void BM_RemoveComments(benchmark::State& state) {
  const std::string& text = Corpus();
  const morvanta::LineList lines = morvanta::SplitLines(text);
  for (auto _ : state) {
    morvanta::LineList out = morvanta::RemoveComments(lines, state.range(0) != 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RemoveComments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
