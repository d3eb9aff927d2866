// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleHeader.h"

#include "Ascii.h"

namespace morvanta {

using detail::EqualsNoCase;
using detail::IsBlank;
using detail::IsWordByte;

// Moves the stage on by at most one step per call, and only at a token's first byte. The bytes
// inside a comment must not be passed in, since just the first byte of its opener is skipped here.
void ModuleHeader::Note(std::string_view line, std::size_t i) noexcept {
  const char c = line[i];
  const bool opensComment = c == '{' || (c == '(' && i + 1 < line.size() && line[i + 1] == '*') ||
                            (c == '/' && i + 1 < line.size() && line[i + 1] == '/');
  if (IsBlank(c) || opensComment) {
    return;
  }
  // Stays empty for a symbol, which then matches no keyword: a leading ';' takes Start straight to
  // Done.
  std::string_view word;
  if (IsWordByte(c) && (i == 0 || !IsWordByte(line[i - 1]))) {
    std::size_t end = i;
    while (end < line.size() && IsWordByte(line[end])) {
      ++end;
    }
    word = line.substr(i, end - i);
  } else if (IsWordByte(c)) {
    return;  // the rest of a word already seen
  }
  switch (stage_) {
    case Stage::Start:
      if (EqualsNoCase(word, "program") || EqualsNoCase(word, "library") ||
          EqualsNoCase(word, "package")) {
        stage_ = Stage::Program;
      } else if (EqualsNoCase(word, "unit")) {
        stage_ = Stage::Unit;
      } else {
        stage_ = Stage::Done;
      }
      break;
    case Stage::Program:
      if (c == ';') {
        stage_ = Stage::AfterHeader;
      }
      break;
    case Stage::Unit:
      if (EqualsNoCase(word, "interface")) {
        stage_ = Stage::AfterHeader;
      }
      break;
    case Stage::AfterHeader:
      // In "unit A; interface uses B;" the 'u' of "uses" lands here, whatever the token is.
      stage_ = Stage::Done;
      break;
    case Stage::Done:
      break;
  }
}

}  // namespace morvanta
