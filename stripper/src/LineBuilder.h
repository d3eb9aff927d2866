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

// Where the output of a line may go before the line is done: a view of the
// caller's sink, valid while it feeds the line.
struct PieceSink {
  void* context = nullptr;
  void (*call)(void*, std::string_view) = nullptr;
  template <class F>
  static PieceSink Of(F& f) noexcept {
    return {const_cast<void*>(static_cast<const void*>(&f)),
            [](void* c, std::string_view piece) { (*static_cast<F*>(c))(piece); }};
  }
  explicit operator bool() const noexcept { return call != nullptr; }
  void operator()(std::string_view piece) const { call(context, piece); }
};

class LineBuilder {
 public:
  // Starts the line `line`, which every later call names again.
  void Start() noexcept {
    kept_ = 0;
    removed_ = false;
    gap_ = false;
    endsInRemoval_ = false;
    handedOut_ = false;
    blankFrom_ = kNoBlank;
    held_ = 0;
    heldInLine_ = 0;
  }
  // With `keep`, a removed comment leaves as many blanks as it had bytes
  // (its tabs stay tabs), so that what follows it keeps its column.
  void KeepPositions(bool keep) noexcept { keepPositions_ = keep; }
  // With a sink, long kept spans of a changed line go to it as they are
  // found rather than being copied, so that a changed line costs no second
  // copy of itself. What the line's output is not yet known of (blanks a
  // removal may leave at its end) stays until `Finish`.
  void HandOutTo(PieceSink sink) noexcept { sink_ = sink; }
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
  // Keeps the line up to `end` and never trims a blank before it: the
  // blank belongs to a token, as in ^<space>, a character.
  void Hold(std::string_view line, std::size_t end) {
    Keep(line, end);
    if (removed_) {
      held_ = out_.size();
    } else {
      heldInLine_ = kept_;
    }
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
  // Puts a kept span after `out_`, handing both out when it is long.
  void Put(std::string_view span);
  // Hands `out_` out but for the blanks at its end, which trimming may take.
  void HandOutKept();
  // Puts the blanks of the comments removed since the last kept byte.
  void PutBlanks(std::string_view line);
  std::optional<std::string_view> FinishChanged(bool cutEmpty);

  PieceSink sink_;
  bool handedOut_ = false;  // the line's output so far, up to `out_`, went to `sink_`
  std::string out_;
  std::size_t kept_ = 0;        // bytes of the line already handed to out_
  bool removed_ = false;        // a comment was removed from this line
  bool gap_ = false;            // a comment was removed since the last kept byte
  bool endsInRemoval_ = false;  // nothing but whitespace kept since a removal
  bool keepPositions_ = false;
  // Where the removed bytes not yet turned into blanks start: they become
  // blanks only when something is kept after them, since blanks at the
  // line's end are trimmed.
  static constexpr std::size_t kNoBlank = std::string_view::npos;
  std::size_t blankFrom_ = kNoBlank;
  // Bytes at the front of `out_` that trimming leaves, and the same bound
  // as a length of the line while `out_` is not yet built.
  std::size_t held_ = 0;
  std::size_t heldInLine_ = 0;
};

}  // namespace morvanta
