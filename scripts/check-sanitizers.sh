#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The engine's, the exact engine's and the filter's tests once more, built
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build of their own (build-asan); then the committed fuzz seeds, replayed
# through both fuzz targets. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANTA_FUZZ=ON \
  -DMORVANTA_WERROR=ON -DMORVANTA_BUILD_TESTS=ON -DMORVANTA_BUILD_BENCHMARKS=OFF -DMORVANTA_BUILD_WINDOW=OFF >/dev/null
cmake --build build-asan --parallel "$(nproc)" --target engine_test exact_test filter_units_test cli_test morvanta-strip \
  engine_fuzz include_fuzz walk_fuzz
# A finding stops the process with a failure, not a note.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
bin=build-asan/bin
"$bin/engine_test" --gtest_brief=1
"$bin/exact_test" --gtest_brief=1
"$bin/filter_units_test" --gtest_brief=1
# The tests that bound the filter's memory skip themselves here.
"$bin/cli_test" --gtest_brief=1
for target in engine include walk; do
  "$bin/${target}_fuzz" -runs=0 -timeout=10 -rss_limit_mb=4096 "fuzz/corpus/$target" 2>&1 | tail -n 2
done
