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

bool MayInclude(std::string_view text) noexcept {
  constexpr std::string_view kLong = "include";
  for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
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
        return true;
      }
    } else if (detail::EqualsNoCase(name, "i") || detail::EqualsNoCase(name, kLong)) {
      return true;
    }
  }
  return false;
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
