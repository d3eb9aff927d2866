// SPDX-License-Identifier: GPL-3.0-or-later
// The public entry over line lists: each engine behind one call.
#include "morvanta/Stripper.h"

#include <algorithm>

#include "Ascii.h"
#include "Drivers.h"
#include "ExactPipeline.h"
#include "Passes.h"

namespace morvanta {

bool IsBlankLine(std::string_view line) noexcept {
  return std::all_of(line.begin(), line.end(), detail::IsBlank);
}

namespace {

constexpr std::size_t kNoInclude = std::string_view::npos;

// Where the directive that may include a file and whose '$' is the first
// at or after `from` opens, or kNoInclude; `text.size()` where a name cut
// off by the end may be one.
std::size_t NextInclude(std::string_view text, std::size_t from) noexcept {
  constexpr std::string_view kLong = "include";
  for (std::size_t at = text.find('$', from); at != std::string_view::npos;
       at = text.find('$', at + 1)) {
    const bool opens =
        (at >= 1 && text[at - 1] == '{') || (at >= 2 && text[at - 2] == '(' && text[at - 1] == '*');
    if (!opens) {
      continue;
    }
    // The name follows the '$' at once, as the engine reads it.
    std::size_t end = at + 1;
    while (end < text.size() && detail::IsWordByte(text[end])) {
      ++end;
    }
    const std::string_view name = text.substr(at + 1, end - at - 1);
    if (end == text.size()) {
      // Cut off by the piece's end: it may be either name.
      if (name.size() <= kLong.size() && detail::EqualsNoCase(name, kLong.substr(0, name.size()))) {
        return text.size();
      }
    } else if (detail::EqualsNoCase(name, "i") || detail::EqualsNoCase(name, kLong)) {
      return text[at - 1] == '{' ? at - 1 : at - 2;
    }
  }
  return kNoInclude;
}

}  // namespace

bool MayInclude(std::string_view text) noexcept {
  return NextInclude(text, 0) != kNoInclude;
}

std::size_t IncludesEnd(std::string_view text) noexcept {
  std::size_t end = 0;
  for (std::size_t at = NextInclude(text, 0); at != kNoInclude; at = NextInclude(text, at + 3)) {
    if (at == text.size()) {
      return text.size();
    }
    // Each directive ends at its first closer, unless a quote or an opener
    // before it may move the end (a quoted name, braces that nest): one
    // that runs on may hold those after it.
    const bool brace = text[at] == '{';
    const std::size_t close = brace ? text.find('}', at) : text.find("*)", at + 3);
    if (close == std::string_view::npos ||
        text.substr(at + 1, close - at - 1).find_first_of(brace ? "{'\"" : "'\"") !=
            std::string_view::npos) {
      return text.size();
    }
    const std::size_t lineEnd = close + FindLineEnd(text.substr(close));
    if (lineEnd == text.size()) {
      return text.size();
    }
    end = std::max(end, lineEnd + (text.substr(lineEnd, 2) == "\r\n" ? 2 : 1));
  }
  return end;
}

LineList StripLines(const LineList& input, const StripOptions& options) {
  CheckOptions(options);
  if (options.engine == Engine::Exact) {
    ExactPipeline pipeline(options);
    return DriveLines(pipeline, LineList(input));
  }
  return RemoveComments(input, options.cutEmptyLines);
}

static_assert(LineEngine<CommentPipeline> && LineEngine<ExactPipeline>);

}  // namespace morvanta
