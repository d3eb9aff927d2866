// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeepPolicy.h"

#include <algorithm>

#include "Ascii.h"

namespace morvanta {

KeepPolicy::KeepPolicy(const StripOptions& options)
    : removeKinds_(options.removeKinds),
      keepHeader_(options.keepHeader),
      keepDoc_(options.keepDoc) {
  for (const std::string& word : options.keepIf) {
    if (!word.empty()) {
      std::string& lower = words_.emplace_back(word);
      std::transform(lower.begin(), lower.end(), lower.begin(), detail::ToLowerAscii);
    }
  }
}

bool KeepPolicy::Keeps(std::string_view line, std::size_t i, unsigned kind, bool atStart,
                       const RegionEnd& end, LinesAhead ahead) const {
  if ((removeKinds_ & kind) == 0 || (keepHeader_ && atStart)) {
    return true;
  }
  if (keepDoc_ && i + 2 < line.size()) {
    // "///", "{**" and "(**" mark documentation; "(**)" is an empty comment.
    const bool doc = kind == kLineComments ? line[i + 2] == '/'
                     : kind == kBraceComments
                         ? line[i + 1] == '*' && line[i + 2] == '*'
                         : line[i + 2] == '*' && !(i + 3 < line.size() && line[i + 3] == ')');
    if (doc) {
      return true;
    }
  }
  return !words_.empty() && HoldsWord(line, i, kind, end, ahead);
}

bool KeepPolicy::HoldsWord(std::string_view line, std::size_t i, unsigned kind,
                           const RegionEnd& end, LinesAhead ahead) const {
  if (kind == kLineComments) {
    return HasWord(line.substr(i));
  }
  // The comment is followed to its end as the scanner will follow it,
  // line by line: a word never spans a line break.
  std::size_t depth = 1;
  std::string_view piece = line;
  std::size_t start = i;
  std::size_t from = i + (kind == kBraceComments ? 1 : 2);
  for (;;) {
    const std::size_t close = end(piece, from, depth);
    if (HasWord(piece.substr(start, close == std::string_view::npos ? close : close - start))) {
      return true;
    }
    const std::optional<std::string_view> next =
        close == std::string_view::npos ? ahead.Next() : std::optional<std::string_view>{};
    if (!next) {
      return false;
    }
    piece = *next;
    start = from = 0;
  }
}

bool KeepPolicy::HasWord(std::string_view text) const noexcept {
  for (const std::string& word : words_) {
    // Each case of the first byte is sought with memchr, and each found
    // position stays valid until passed, so a miss costs one pass per case.
    const char lower = word.front();
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
    std::size_t atLower = text.find(lower);
    std::size_t atUpper = upper == lower ? std::string_view::npos : text.find(upper);
    for (;;) {
      const std::size_t at = std::min(atLower, atUpper);
      if (at == std::string_view::npos || text.size() - at < word.size()) {
        break;
      }
      if (detail::EqualsNoCase(text.substr(at, word.size()), word)) {
        return true;
      }
      if (at == atLower) {
        atLower = text.find(lower, at + 1);
      } else {
        atUpper = text.find(upper, at + 1);
      }
    }
  }
  return false;
}

}  // namespace morvanta
