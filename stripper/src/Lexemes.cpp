// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lexemes.h"

#include <array>

#include "Ascii.h"

namespace morvanta {

using detail::EqualsNoCase;
using detail::IsBlank;
using detail::IsWordByte;

std::size_t QuotedEnd(std::string_view line, std::size_t i) noexcept {
  for (std::size_t from = i + 1;;) {
    const std::size_t quote = line.find('\'', from);
    if (quote == std::string_view::npos) {
      return line.size();
    }
    if (quote + 1 < line.size() && line[quote + 1] == '\'') {
      from = quote + 2;
      continue;
    }
    return quote + 1;
  }
}

std::size_t AsmQuotedEnd(std::string_view line, std::size_t i, bool escapes) noexcept {
  for (std::size_t k = i + 1; k < line.size(); ++k) {
    if (line[k] == '\\' && escapes) {
      ++k;
    } else if (line[k] == '"') {
      return k + 1;
    }
  }
  return line.size();
}

// Words after which the compiler reads "^" as the caret of a pointer
// rather than the start of a control character such as ^M: an identifier,
// nil, "operator", or the end of a call, an index or another caret. Any
// other reserved word ends nothing a caret could follow.
bool IsReservedWord(std::string_view word) noexcept {
  // By length, as most words at hand are names of another length: asked of
  // every line that ends in a word.
  static constexpr std::array<std::array<std::string_view, 12>, 10> kReserved = {{
      {},
      {},
      {"as", "do", "if", "in", "is", "of", "or", "to"},
      {"and", "asm", "div", "end", "for", "mod", "not", "set", "shl", "shr", "try", "var"},
      {"case", "else", "goto", "then", "type", "uses", "with", "xor"},
      {"array", "begin", "const", "label", "raise", "until", "while"},
      {"downto", "except", "repeat"},
      {"finally"},
      {},
      {"inherited"},
  }};
  if (word.size() >= kReserved.size()) {
    return false;
  }
  for (const std::string_view reserved : kReserved[word.size()]) {
    if (reserved.empty()) {
      return false;
    }
    if (EqualsNoCase(word, reserved)) {
      return true;
    }
  }
  return false;
}

bool IsInertMacroText(std::string_view text) noexcept {
  std::string_view last;
  for (std::size_t k = 0; k < text.size();) {
    if (IsBlank(text[k])) {
      ++k;
      continue;
    }
    const std::size_t from = k;
    while (k < text.size() && IsWordByte(text[k])) {
      ++k;
    }
    if (k == from) {
      return false;  // neither a blank nor a word
    }
    last = text.substr(from, k - from);
    if (IsReservedWord(last)) {
      return false;
    }
  }
  return !last.empty() && !(last[0] >= '0' && last[0] <= '9');
}

bool CaretFollows(std::string_view line, std::size_t caret) noexcept {
  std::size_t j = caret;
  while (j > 0 && IsBlank(line[j - 1])) {
    --j;
  }
  if (j == 0) {
    return false;
  }
  const char prev = line[j - 1];
  if (prev == ')' || prev == ']' || prev == '^') {
    return true;
  }
  if (!IsWordByte(prev)) {
    return false;
  }
  std::size_t from = j;
  while (from > 0 && IsWordByte(line[from - 1])) {
    --from;
  }
  if (line[from] >= '0' && line[from] <= '9') {
    return false;  // a number
  }
  if (from > 0) {
    // $FF is a number, #$D and ^M are characters: a caret after one starts
    // another character (readtoken's lasttoken is no identifier then); an
    // identifier escaped with & is an identifier whatever its spelling.
    const char before = line[from - 1];
    if (before == '$' || before == '^' || before == '#') {
      return false;
    }
    if (before == '&') {
      return true;
    }
  }
  return !IsReservedWord(line.substr(from, j - from));
}

bool IsMessageLevel(std::string_view word) noexcept {
  for (const std::string_view level :
       {"warn", "warning", "error", "fatal", "hint", "note", "info"}) {
    if (EqualsNoCase(word, level)) {
      return true;
    }
  }
  return false;
}

std::size_t QuoteRun(std::string_view line, std::size_t i) noexcept {
  std::size_t end = i;
  while (end < line.size() && line[end] == '\'') {
    ++end;
  }
  return end - i;
}

}  // namespace morvanta
