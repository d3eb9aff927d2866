// SPDX-License-Identifier: GPL-3.0-or-later
// The classic engine: its three passes, one line at a time, and the
// window's routines over line lists.
#include "Passes.h"

#include <cstring>

#include "Ascii.h"
#include "Drivers.h"
#include "morvanta/Stripper.h"

namespace morvanta {

namespace {

constexpr std::string_view kDirectivePrefix = "{$";

constexpr std::string_view kParenOpener = CommentPipeline::kOpeners[0];
constexpr std::string_view kParenCloser = "*)";
constexpr std::string_view kBraceOpener = CommentPipeline::kOpeners[1];
constexpr std::string_view kBraceCloser = "}";
constexpr std::string_view kSlashMarker = CommentPipeline::kOpeners[2];

}  // namespace

std::size_t PosAfter(std::string_view closer, std::string_view line, std::size_t p) noexcept {
  // 1-based position p is 0-based index p - 1, so the search starts at index p.
  if (p >= line.size()) {
    return 0;
  }
  const std::size_t at = detail::FindToken(line, closer, p);
  return at == std::string_view::npos ? 0 : at - p + 1;
}

std::optional<std::string_view> BlockCommentPass::Finish(std::string_view rest) const noexcept {
  if (cutEmpty_ && IsBlankLine(rest)) {
    return std::nullopt;
  }
  return rest;
}

std::optional<std::string_view> BlockCommentPass::Act(std::string_view line, std::size_t at,
                                                      bool writable) {
  if (inComment_) {
    if (at == std::string_view::npos) {
      // The whole line lies inside the comment.
      if (cutEmpty_) {
        return std::nullopt;
      }
      return std::string_view{};
    }
    inComment_ = false;
    // Whatever follows the closer stays, unsearched, until the next line.
    return Finish(line.substr(at + closer_.size()));
  }
  if (keepSpecial_) {
    // Only a "{$" that starts no later than the opener can start at it.
    if (at == 0 ||
        detail::FindToken(line.substr(0, at + kDirectivePrefix.size()), kDirectivePrefix) == at) {
      // Spared; the pass does not enter the comment even if it runs on.
      return Finish(line);
    }
  }
  ++removed_;
  // The closer is sought from just after the opener's first byte, which is
  // what makes "(*)" a whole comment.
  const std::size_t close = detail::FindToken(line, closer_, at + 1);
  if (close == std::string_view::npos) {
    inComment_ = true;
    return Finish(line.substr(0, at));
  }
  const std::size_t end = close + closer_.size();
  const std::string_view head = line.substr(0, at);
  const std::string_view tail = line.substr(end);
  if (tail.empty()) {
    return Finish(head);
  }
  if (head.empty()) {
    return Finish(tail);
  }
  if (writable) {
    // The tail moves up over the comment: no second copy of a long line.
    char* const bytes = const_cast<char*>(line.data());
    std::memmove(bytes + at, bytes + end, tail.size());
    return Finish(std::string_view(bytes, at + tail.size()));
  }
  // One allocation for a long line, not a regrowth past twice its size.
  joined_.clear();
  joined_.reserve(head.size() + tail.size());
  joined_.append(head);
  joined_.append(tail);
  return Finish(joined_);
}

CommentPipeline::CommentPipeline(bool cutEmptyLines) noexcept
    : parenPass_(kParenOpener, kParenCloser, cutEmptyLines, false),
      bracePass_(kBraceOpener, kBraceCloser, cutEmptyLines, true),
      slashPass_(kSlashMarker, cutEmptyLines) {}

void StripBlockComments(const LineList& src, LineList& dst, std::string_view opener,
                        std::string_view closer, bool cutEmpty, bool keepSpecial) {
  BlockCommentPass pass(opener, closer, cutEmpty, keepSpecial);
  detail::AppendThrough(pass, src, dst);
}

void StripLineComments(const LineList& src, LineList& dst, std::string_view marker, bool cutEmpty) {
  LineCommentPass pass(marker, cutEmpty);
  detail::AppendThrough(pass, src, dst);
}

LineList RemoveComments(const LineList& input, bool cutEmptyLines) {
  // The working copy of the input, which the pipeline then consumes.
  return RemoveComments(LineList(input), cutEmptyLines);
}

LineList RemoveComments(LineList&& input, bool cutEmptyLines) {
  // The three passes run line by line rather than list by list: each pass
  // still reads exactly what the previous one made of every line, in order,
  // so the result is the same, and each line is cut where it lies instead
  // of being copied three times.
  CommentPipeline pipeline(cutEmptyLines);
  return DriveLines(pipeline, std::move(input));
}

}  // namespace morvanta
