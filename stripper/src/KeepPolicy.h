// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which comments the exact engine keeps (--keep-header, --keep-doc,
// --keep-if, --remove), asked once for each comment as it opens.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Drivers.h"
#include "morvanta/Stripper.h"

namespace morvanta {

class KeepPolicy {
 public:
  // Keeps nothing: every comment goes.
  KeepPolicy() = default;
  explicit KeepPolicy(const StripOptions& options);

  // Whether every comment goes, as by default: then nothing need be asked.
  bool KeepsNone() const noexcept {
    return removeKinds_ == 7 && !keepHeader_ && !keepDoc_ && words_.empty();
  }

  // Whether words decide, so that a comment is read to its end before its
  // first line is written.
  bool NeedsAhead() const noexcept { return !words_.empty(); }

  // Where the comment whose text goes on at `from` of `piece` ends, past
  // its closer, or npos when it runs on; `depth` is its open levels.
  using RegionEnd =
      std::function<std::size_t(std::string_view piece, std::size_t from, std::size_t& depth)>;

  // Whether the comment of `kind` (kLineComments, kBraceComments or
  // kParenComments) opening at `i` of `line` stays. `atStart`: no token
  // of the input has come yet. A comment that runs on is followed through
  // `ahead` with `end`.
  bool Keeps(std::string_view line, std::size_t i, unsigned kind, bool atStart,
             const RegionEnd& end, LinesAhead ahead) const;

 private:
  bool HoldsWord(std::string_view line, std::size_t i, unsigned kind, const RegionEnd& end,
                 LinesAhead ahead) const;
  bool HasWord(std::string_view text) const noexcept;

  unsigned removeKinds_ = 7;
  bool keepHeader_ = false;
  bool keepDoc_ = false;
  std::vector<std::string> words_;  // lower case
};

}  // namespace morvanta
