// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The classic engine's passes, one line at a time, and the byte search they
// share. Private to the library; the tests reach it through their own
// include path.

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Ascii.h"
#include "Drivers.h"
#include "Scan.h"
#include "morvanta/Stripper.h"

namespace morvanta {

// The passes one at a time over whole lists, for the tests that hold each
// to the window's original routines.

// 1-based position, relative to `p`, of the first `closer` in the part of
// `line` after 1-based position `p`: 1 means the occurrence starts at
// position p + 1 of `line`. 0 when there is none, when `line` is empty or
// when `p` is at or past the end. Searching from p + 1 rather than after the
// whole opener is what makes "(*)" a complete comment.
std::size_t PosAfter(std::string_view closer, std::string_view line, std::size_t p) noexcept;

// One block pass over a whole list: appends the surviving lines of `src`,
// in order, to `dst`. The first `opener` of a line starts a comment that
// ends after the first `closer` behind it, on that line or a later one;
// whatever follows the closer is not searched again on that line. With
// `keepSpecial`, an opener in the first column or a "{$" there is spared.
// With `cutEmpty`, a line the pass changed is dropped when left blank.
void StripBlockComments(const LineList& src, LineList& dst, std::string_view opener,
                        std::string_view closer, bool cutEmpty, bool keepSpecial);

// One line pass over a whole list: cuts each line of `src` at its first
// `marker` and appends it to `dst`; with `cutEmpty` a cut line left blank
// is dropped.
void StripLineComments(const LineList& src, LineList& dst, std::string_view marker, bool cutEmpty);

namespace detail {

// Appends what `pass` makes of each line of `src`, in order, to `dst`.
template <class Pass>
void AppendThrough(Pass& pass, const std::vector<std::string>& src, std::vector<std::string>& dst) {
  for (const std::string& line : src) {
    if (const std::optional<std::string_view> out = pass.Apply(line)) {
      dst.emplace_back(*out);
    }
  }
}

}  // namespace detail

// One block pass over a stream of lines. `Apply` takes the lines in order and
// returns what the pass makes of each one, or nullopt when the line is
// dropped. The only state carried between lines is whether a comment is
// open. The returned view points either into the given line or into the
// pass's own buffer, and stays valid until the next call to `Apply`. The
// opener and closer views must outlive the pass and must not be empty.
class BlockCommentPass {
 public:
  BlockCommentPass(std::string_view opener, std::string_view closer, bool cutEmpty,
                   bool keepSpecial) noexcept
      : opener_(opener), closer_(closer), cutEmpty_(cutEmpty), keepSpecial_(keepSpecial) {}

  // With `writable`, the line's bytes are the caller's to change: a comment
  // inside the line is cut out where it lies, and the result views the
  // line, not a copy.
  std::optional<std::string_view> Apply(std::string_view line, bool writable = false) {
    const std::size_t at = detail::FindToken(line, inComment_ ? closer_ : opener_);
    if (at == std::string_view::npos && !inComment_) {
      // Nothing found, so no blank test: blank lines without comments stay.
      return line;
    }
    return Act(line, at, writable);
  }

  // True while a comment opened on an earlier line is still open.
  bool InComment() const noexcept { return inComment_; }
  // Comments this pass has removed so far.
  std::size_t Removed() const noexcept { return removed_; }

 private:
  // The rest of `Apply`, for a line where the token was found at `at` or
  // that lies in an open comment.
  std::optional<std::string_view> Act(std::string_view line, std::size_t at, bool writable);
  std::optional<std::string_view> Finish(std::string_view rest) const noexcept;

  std::string_view opener_;
  std::string_view closer_;
  bool cutEmpty_;
  bool keepSpecial_;
  bool inComment_ = false;
  std::size_t removed_ = 0;
  std::string joined_;
};

// One line pass: cuts each line at the first `marker`, and with `cutEmpty`
// drops a cut line that is left blank. Its only state is a count; the
// result views the given line. `marker` must outlive the pass and must not
// be empty.
class LineCommentPass {
 public:
  LineCommentPass(std::string_view marker, bool cutEmpty) noexcept
      : marker_(marker), cutEmpty_(cutEmpty) {}

  std::optional<std::string_view> Apply(std::string_view line) noexcept {
    const std::size_t at = detail::FindToken(line, marker_);
    if (at == std::string_view::npos) {
      return line;
    }
    ++removed_;
    const std::string_view head = line.substr(0, at);
    if (cutEmpty_ && IsBlankLine(head)) {
      return std::nullopt;
    }
    return head;
  }

  std::size_t Removed() const noexcept { return removed_; }

 private:
  std::string_view marker_;
  bool cutEmpty_;
  std::size_t removed_ = 0;
};

// The fixed three-pass pipeline ("(*" block, "{" block sparing first-column
// comments and "{$" directives, "//" line) applied one line at a time, each
// pass reading the previous pass's output for that line. Feeding a whole
// line list through it gives exactly what `RemoveComments` gives. The
// returned view is valid until the next call to `Apply`.
class CommentPipeline {
 public:
  explicit CommentPipeline(bool cutEmptyLines) noexcept;

  std::optional<std::string_view> Apply(std::string_view line) { return Apply(line, false); }

  // The same for a line whose bytes the caller lets it change: the passes
  // cut comments out in place, so a long line is never copied.
  std::optional<std::string_view> ApplyInPlace(std::span<char> line) {
    return Apply(std::string_view(line.data(), line.size()), true);
  }

  // True when no pass has a comment open: a line that holds none of
  // `kOpeners` then passes through unchanged.
  bool Idle() const noexcept { return !parenPass_.InComment() && !bracePass_.InComment(); }

  StripStats Stats() const noexcept {
    return {.lineComments = slashPass_.Removed(),
            .braceComments = bracePass_.Removed(),
            .parenComments = parenPass_.Removed()};
  }

  // Where the next line this pipeline might change starts, when idle.
  static LineTrigger FindTrigger(std::string_view text) noexcept { return FindLineTrigger(text); }

  // The openers of the three passes, in pass order: those the scans are
  // written for.
  static constexpr const auto& kOpeners = kClassicOpeners;

 private:
  // Each pass's output lies within its input, so what the line's bytes
  // allow the first pass, they allow the next.
  std::optional<std::string_view> Apply(std::string_view line, bool writable) {
    std::optional<std::string_view> out = parenPass_.Apply(line, writable);
    if (out) {
      out = bracePass_.Apply(*out, writable);
    }
    if (out) {
      out = slashPass_.Apply(*out);
    }
    return out;
  }

  BlockCommentPass parenPass_;
  BlockCommentPass bracePass_;
  LineCommentPass slashPass_;
};

// The classic engine on a stream.
using StreamStripper = BasicStreamStripper<CommentPipeline>;

}  // namespace morvanta
