// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte classes and case folding for ASCII, shared by the engines.

#include <cstddef>
#include <string_view>

namespace morvanta::detail {

// The two bytes a blank line may hold.
constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t';
}

// A byte of a Pascal identifier or number.
constexpr bool IsWordByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr char ToLowerAscii(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (ToLowerAscii(a[k]) != ToLowerAscii(b[k])) {
      return false;
    }
  }
  return true;
}

}  // namespace morvanta::detail
