// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every way of running an engine over one input must give the same bytes:
// a whole feed, feeds in pieces of 1 to 9 bytes (the rest presented again
// with more behind it), the stream driver reading pieces, and, where every
// line ends in LF, the line-list call with the ends put back. One harness
// runs them all on a case, in the manner of re2's TestInstance::RunCase.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "morvanta/Stripper.h"

namespace crosscheck {

inline std::string InPieces(std::string_view text, const morvanta::StripOptions& options,
                            std::size_t piece) {
  std::string out;
  morvanta::TextStripper stripper(options);
  const auto sink = [&out](std::string_view bytes) { out.append(bytes); };
  std::size_t used = 0;
  for (std::size_t have = piece; have < text.size(); have += piece) {
    used += stripper.Feed(text.substr(used, have - used), false, sink);
  }
  stripper.Feed(text.substr(used), true, sink);
  return out;
}

inline std::string Driven(std::string_view text, const morvanta::StripOptions& options,
                          std::size_t piece) {
  struct Pieces : morvanta::ByteSource {
    std::string_view rest;
    std::size_t piece = 1;
    std::size_t Read(char* to, std::size_t room) override {
      const std::size_t n = std::min({rest.size(), room, piece});
      std::memcpy(to, rest.data(), n);
      rest.remove_prefix(n);
      return n;
    }
  } source;
  source.rest = text;
  source.piece = piece;
  std::string out;
  morvanta::StreamDriver driver;
  driver.Run(options, source, [&out](std::string_view bytes) { out.append(bytes); });
  return out;
}

// The first way that disagrees with a whole feed, named with what it gave;
// empty when every way agrees.
inline std::string Disagreement(std::string_view text, const morvanta::StripOptions& options) {
  std::string whole;
  morvanta::TextStripper(options).Feed(text, true,
                                       [&whole](std::string_view bytes) { whole.append(bytes); });
  for (std::size_t piece = 1; piece <= 9; ++piece) {
    if (const std::string out = InPieces(text, options, piece); out != whole) {
      return "pieces of " + std::to_string(piece) + ": " + out + " (whole: " + whole + ")";
    }
    if (const std::string out = Driven(text, options, piece); out != whole) {
      return "driver, reads of " + std::to_string(piece) + ": " + out + " (whole: " + whole + ")";
    }
  }
  if (!text.empty() && text.back() == '\n' && text.find('\r') == std::string_view::npos) {
    morvanta::LineList lines = morvanta::SplitLines(text);
    lines.pop_back();  // the empty line after the last LF
    std::string joined;
    for (const std::string& line : morvanta::StripLines(lines, options)) {
      joined += line + "\n";
    }
    if (joined != whole) {
      return "line list: " + joined + " (whole: " + whole + ")";
    }
  }
  return "";
}

}  // namespace crosscheck
