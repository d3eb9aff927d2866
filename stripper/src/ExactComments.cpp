// SPDX-License-Identifier: GPL-3.0-or-later
// The exact engine's comments, as the compiler's skipcomment and
// skipoldtpcomment read them: each opened, kept or removed as the policy
// says, its delimiters nesting where the mode has them; and one the file
// leaves open, which the compiler rejects, kept open.

#include <cstring>

#include "Ascii.h"
#include "ExactPipeline.h"

namespace morvanta {

std::size_t ExactPipeline::OpenComment(std::string_view line, std::size_t i, unsigned kind,
                                       std::size_t from) {
  out_.Keep(line, i);
  openedOnLine_ = true;
  keeping_ = asIs_ || (!policy_.KeepsNone() && Keeps(line, i, kind));
  if (!keeping_) {
    ++(kind == kBraceComments ? stats_.braceComments : stats_.parenComments);
  }
  depth_ = 1;
  return from;
}

bool ExactPipeline::Keeps(std::string_view line, std::size_t i, unsigned kind) {
  const std::string_view opener = kind == kBraceComments ? "{" : "(*";
  const std::string_view closer = kind == kBraceComments ? "}" : "*)";
  return policy_.Keeps(
      line, i, kind, header_.AtStart(),
      [&](std::string_view piece, std::size_t from, std::size_t& depth) {
        return FindRegionEnd(piece, from, opener, closer, depth);
      },
      ahead_);
}

std::size_t ExactPipeline::NextOpener(std::string_view line, std::string_view opener,
                                      std::size_t from) const noexcept {
  if (!nesting_ || state_ == State::ParenDirective) {
    return std::string_view::npos;
  }
  for (;;) {
    const std::size_t at = detail::FindToken(line, opener, from);
    // Inside a comment "(*)" is the closer "*)" after a '(', not an opener.
    if (at == std::string_view::npos || opener != "(*" || at + 2 >= line.size() ||
        line[at + 2] != ')') {
      return at;
    }
    from = at + 1;
  }
}

std::size_t ExactPipeline::FindRegionEnd(std::string_view line, std::size_t i,
                                         std::string_view opener, std::string_view closer,
                                         std::size_t& depth) const {
  const std::size_t n = line.size();
  // Each position found stays the first one at or after `i` until `i`
  // passes it, so it is sought again only then: deep nesting on one long
  // line costs one pass over it, not one per level.
  std::size_t close = detail::FindToken(line, closer, i);
  std::size_t open = NextOpener(line, opener, i);
  while (i < n) {
    if (open < close) {
      ++depth;
      i = open + opener.size();
      open = NextOpener(line, opener, i);
      if (close < i) {
        close = detail::FindToken(line, closer, i);
      }
      continue;
    }
    if (close == std::string_view::npos) {
      return std::string_view::npos;
    }
    i = close + closer.size();
    if (--depth == 0) {
      return i;
    }
    close = detail::FindToken(line, closer, i);
    if (open < i) {
      open = NextOpener(line, opener, i);
    }
  }
  return std::string_view::npos;
}

std::size_t ExactPipeline::ScanComment(std::string_view line, std::size_t i,
                                       std::string_view opener, std::string_view closer) {
  const std::size_t depth = depth_;
  const std::size_t end = FindRegionEnd(line, i, opener, closer, depth_);
  if (!keeping_) {
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (std::memchr(line.data() + i, '\x1a', stop - i) != nullptr) {
      CutByCtrlZ(line, opener, depth);
    }
  }
  if (end == std::string_view::npos) {
    return line.size();
  }
  if (!keeping_) {
    out_.Drop(line, end);
  }
  keeping_ = false;
  state_ = State::Code;
  codeFrom_ = end;
  return end;
}

namespace {

// What opens a comment `depth` levels deep.
std::string Openers(std::string_view opener, std::size_t depth) {
  std::string openers;
  openers.reserve(opener.size() * depth);
  for (std::size_t k = 0; k < depth; ++k) {
    openers += opener;
  }
  return openers;
}

}  // namespace

void ExactPipeline::CutByCtrlZ(std::string_view line, std::string_view opener, std::size_t depth) {
  if (!openedOnLine_) {
    out_.Insert(line, Openers(opener, depth));
  }
  --(opener == "{" ? stats_.braceComments : stats_.parenComments);
  keeping_ = true;
  asIs_ = true;
}

std::string_view ExactPipeline::End() {
  const bool open = (state_ == State::BraceComment || state_ == State::ParenComment) && !keeping_;
  end_ = open ? Openers(state_ == State::BraceComment ? "{" : "(*", depth_) : std::string();
  return end_;
}

}  // namespace morvanta
