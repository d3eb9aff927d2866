// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The output of one line of the exact engine, built from the spans the
// scanner keeps and drops. A line nothing was removed from is its own
// output, with nothing copied.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvanta {

class LineBuilder {
 public:
  // Starts the line `line`, which every later call names again.
  void Start() noexcept {
    kept_ = 0;
    removed_ = false;
    gap_ = false;
    endsInRemoval_ = false;
  }
  // Keeps the line up to `end`: what stood on both sides of a removed
  // comment never becomes one token, as a space goes between them.
  void Keep(std::string_view line, std::size_t end) {
    if (!removed_) {
      // Until something is removed the line is its own output: nothing to copy.
      kept_ = end > kept_ ? end : kept_;
      return;
    }
    Append(line, end);
  }
  // Drops the line up to `end`: a comment was removed.
  void Drop(std::string_view line, std::size_t end);
  // Puts `text`, which the line does not hold, where the line is kept up to.
  void Insert(std::string_view line, std::string_view text);
  // The line's output once scanned: blanks a removal left at its end are
  // trimmed, and with `cutEmpty` a line the removal left blank goes.
  std::optional<std::string_view> Finish(std::string_view line, bool cutEmpty) {
    if (!removed_) {
      return line;
    }
    return FinishChanged(cutEmpty);
  }

 private:
  void Append(std::string_view line, std::size_t end);
  std::optional<std::string_view> FinishChanged(bool cutEmpty);

  std::string out_;
  std::size_t kept_ = 0;        // bytes of the line already handed to out_
  bool removed_ = false;        // a comment was removed from this line
  bool gap_ = false;            // a comment was removed since the last kept byte
  bool endsInRemoval_ = false;  // nothing but whitespace kept since a removal
};

}  // namespace morvanta
