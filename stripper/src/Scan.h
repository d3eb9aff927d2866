// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Wide scans over text for the streaming engines: where a line that an idle
// engine might change starts, and where a line ends.

#include <cstddef>
#include <string_view>

namespace morvanta {

// The classic engine's openers, in its passes' order, which the scans
// below are written out for.
inline constexpr std::string_view kClassicOpeners[] = {"(*", "{", "//"};

// Where a line that an idle engine might change begins.
struct LineTrigger {
  std::size_t lineStart;  // just after the last LF before `at`, or 0
  std::size_t at;         // the trigger itself, or the size of the text
};

// Finds the first byte in `text` that may make a line's fate differ from
// "kept unchanged" while the classic pipeline is idle: the start of an
// opener ("(*", "{", "//"), or a lone CR, which ends a line that the LF
// search does not see. A CRLF is a plain line end: the LF ends the line and
// the CR goes with it. A last byte that could start an opener, or a last CR,
// counts, since what follows it is not known. Everything before `lineStart`
// is whole lines that pass through unchanged.
LineTrigger FindLineTrigger(std::string_view text) noexcept;

// The same for the exact engine in plain code: besides the openers and lone CR,
// a quote (a string may hold an opener, or run over lines) and "asm" in any
// case (an asm block has strings of its own). Conservative like the above.
LineTrigger FindExactTrigger(std::string_view text) noexcept;

// Offset of the first CR or LF in `text`; `text.size()` when none.
std::size_t FindLineEnd(std::string_view text) noexcept;

// Offset of the first byte at or after `from` in `text` that is one of
// the (at most eight) bytes of `set`; `text.size()` when none.
std::size_t FindAnyByte(std::string_view text, std::size_t from, std::string_view set) noexcept;

// How many bytes a scan takes a step: the functions above use the widest
// the processor has; these forms, for tests and benchmarks, the one named.
// Every width gives the same answers; `Bytes` is the reference.
enum class ScanWidth { Bytes, Sse2, Avx2 };
bool CanScan(ScanWidth width) noexcept;
LineTrigger FindLineTrigger(std::string_view text, ScanWidth width) noexcept;
LineTrigger FindExactTrigger(std::string_view text, ScanWidth width) noexcept;
std::size_t FindLineEnd(std::string_view text, ScanWidth width) noexcept;
std::size_t FindAnyByte(std::string_view text, std::size_t from, std::string_view set,
                        ScanWidth width) noexcept;

// Offset of the last LF in `text`; npos when none.
std::size_t FindLastLf(std::string_view text) noexcept;

// The line at the front of `rest`, without its end (CRLF, LF or lone CR),
// which goes from `rest` with it.
std::string_view NextLine(std::string_view& rest) noexcept;

}  // namespace morvanta
