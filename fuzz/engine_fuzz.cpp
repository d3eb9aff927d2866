// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes are valid input, and the line engine and the
// byte stream must agree on them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "morvanta/Stripper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool cut = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const morvanta::LineList lines = morvanta::SplitLines(text);
  const morvanta::LineList result = morvanta::RemoveComments(lines, cut);

  // Cut-empty off keeps the line count; on, it never adds lines.
  if (cut ? result.size() > lines.size() : result.size() != lines.size()) {
    std::abort();
  }

  // The stream keeps every line end, so with them removed it must equal the
  // line engine's result joined (an empty last line only exists in the line
  // view, after a final terminator).
  std::string streamed;
  morvanta::TextStripper stripper({.cutEmptyLines = cut});
  stripper.Feed(text, true, [&streamed](std::string_view bytes) { streamed.append(bytes); });
  std::string joined;
  for (const std::string& line : result) {
    joined += line;
  }
  std::string bare;
  for (char c : streamed) {
    if (c != '\r' && c != '\n') {
      bare += c;
    }
  }
  if (bare != joined) {
    std::abort();
  }

  // The exact engine: the stream agrees with the line list, byte for byte
  // when every line ends in LF, and cut-empty off keeps the line count.
  const morvanta::Dialect dialect =
      (data[0] & 2) != 0 ? morvanta::Dialect::ObjFpc : morvanta::Dialect::Delphi;
  const morvanta::StripOptions exactOptions{
      .engine = morvanta::Engine::Exact, .dialect = dialect, .cutEmptyLines = cut};
  const morvanta::LineList exact = morvanta::StripLines(lines, exactOptions);
  if (!cut && exact.size() != lines.size()) {
    std::abort();
  }
  if (text.find('\r') == std::string_view::npos && !text.empty() && text.back() == '\n') {
    std::string expected;
    const morvanta::LineList whole =
        morvanta::StripLines(morvanta::LineList(lines.begin(), lines.end() - 1), exactOptions);
    for (const std::string& line : whole) {
      expected += line + "\n";
    }
    std::string exactStreamed;
    morvanta::TextStripper exactStripper(exactOptions);
    exactStripper.Feed(text, true,
                       [&exactStreamed](std::string_view bytes) { exactStreamed.append(bytes); });
    if (exactStreamed != expected) {
      std::abort();
    }
  }
  return 0;
}
