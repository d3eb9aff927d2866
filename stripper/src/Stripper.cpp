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
