// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineBuilder.h"

#include "Ascii.h"
#include "morvanta/Stripper.h"

namespace morvanta {

using detail::IsBlank;

void LineBuilder::Append(std::string_view line, std::size_t end) {
  if (end <= kept_) {
    return;
  }
  const std::string_view span = line.substr(kept_, end - kept_);
  kept_ = end;
  if (gap_) {
    if (!IsBlank(span.front()) && !out_.empty() && !IsBlank(out_.back())) {
      out_.push_back(' ');
    }
    gap_ = false;
  }
  out_.append(span);
  if (!IsBlankLine(span)) {
    endsInRemoval_ = false;
  }
}

void LineBuilder::Drop(std::string_view line, std::size_t end) {
  if (!removed_) {
    out_.assign(line.substr(0, kept_));
  }
  kept_ = end;
  removed_ = true;
  gap_ = true;
  endsInRemoval_ = true;
}

void LineBuilder::Insert(std::string_view line, std::string_view text) {
  if (!removed_) {
    out_.assign(line.substr(0, kept_));
    removed_ = true;
  }
  out_.append(text);
  gap_ = false;
  endsInRemoval_ = false;
}

std::optional<std::string_view> LineBuilder::FinishChanged(bool cutEmpty) {
  if (endsInRemoval_) {
    while (!out_.empty() && IsBlank(out_.back())) {
      out_.pop_back();
    }
  }
  if (cutEmpty && IsBlankLine(out_)) {
    return std::nullopt;
  }
  return std::string_view(out_);
}

}  // namespace morvanta
