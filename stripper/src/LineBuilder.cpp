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
  if (gap_ && keepPositions_) {
    PutBlanks(line);
    gap_ = false;
  }
  kept_ = end;
  if (gap_) {
    // What was handed out ends in a non-blank byte.
    const bool tokenBefore = out_.empty() ? handedOut_ : !IsBlank(out_.back());
    if (!IsBlank(span.front()) && tokenBefore) {
      out_.push_back(' ');
    }
    gap_ = false;
  }
  Put(span);
  if (!IsBlankLine(span)) {
    endsInRemoval_ = false;
  }
}

void LineBuilder::Put(std::string_view span) {
  constexpr std::size_t kLong = std::size_t{1} << 16;
  if (!sink_ || span.size() < kLong) {
    out_.append(span);
    if (sink_ && out_.size() >= kLong) {
      // Many short spans, as between comments close together, add up to
      // a long line too.
      HandOutKept();
    }
    return;
  }
  std::size_t core = span.size();
  while (core > 0 && IsBlank(span[core - 1])) {
    --core;
  }
  if (core == 0) {
    out_.append(span);
    return;
  }
  if (!out_.empty()) {
    sink_(out_);
  }
  sink_(span.substr(0, core));
  out_.assign(span.substr(core));
  held_ = 0;
  handedOut_ = true;
}

void LineBuilder::HandOutKept() {
  std::size_t core = out_.size();
  while (core > 0 && IsBlank(out_[core - 1])) {
    --core;
  }
  if (core == 0) {
    return;
  }
  sink_(std::string_view(out_).substr(0, core));
  out_.erase(0, core);
  held_ = held_ > core ? held_ - core : 0;
  handedOut_ = true;
}

void LineBuilder::PutBlanks(std::string_view line) {
  if (blankFrom_ == kNoBlank) {
    return;
  }
  const std::size_t from = out_.size();
  out_.append(line.substr(blankFrom_, kept_ - blankFrom_));
  for (auto it = out_.begin() + static_cast<std::ptrdiff_t>(from); it != out_.end(); ++it) {
    if (*it != '\t') {
      *it = ' ';
    }
  }
  blankFrom_ = kNoBlank;
}

void LineBuilder::Drop(std::string_view line, std::size_t end) {
  if (!removed_) {
    out_.clear();
    Put(line.substr(0, kept_));
    // Whatever of the held bytes is not handed out is at out_'s end.
    const std::size_t after = kept_ - heldInLine_;
    held_ = heldInLine_ > 0 && out_.size() > after ? out_.size() - after : 0;
  }
  if (keepPositions_ && blankFrom_ == kNoBlank) {
    blankFrom_ = kept_;
  }
  kept_ = end;
  removed_ = true;
  gap_ = true;
  endsInRemoval_ = true;
}

void LineBuilder::Insert(std::string_view line, std::string_view text) {
  if (!removed_) {
    out_.assign(line.substr(0, kept_));
    held_ = heldInLine_;
    removed_ = true;
  }
  if (keepPositions_) {
    PutBlanks(line);
  }
  out_.append(text);
  gap_ = false;
  endsInRemoval_ = false;
}

std::optional<std::string_view> LineBuilder::FinishChanged(bool cutEmpty) {
  if (endsInRemoval_) {
    while (out_.size() > held_ && IsBlank(out_.back())) {
      out_.pop_back();
    }
  }
  if (cutEmpty && !handedOut_ && IsBlankLine(out_)) {
    return std::nullopt;
  }
  return std::string_view(out_);
}

}  // namespace morvanta
