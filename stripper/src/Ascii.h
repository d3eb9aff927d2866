// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte classes, case folding and the token search for ASCII, below both
// engines and everything else in the library.

#include <cstddef>
#include <cstring>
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

// First `token` in `line` at or after index `from`, or npos. The engine's
// tokens are one or two bytes, so the tail compare is a loop, not a call.
inline std::size_t FindToken(std::string_view line, std::string_view token,
                             std::size_t from = 0) noexcept {
  if (from >= line.size()) {
    return std::string_view::npos;
  }
  const std::size_t rest = token.size() - 1;
  const char* const begin = line.data();
  const char* p = begin + from;
  const char* const end = begin + line.size();
  while (static_cast<std::size_t>(end - p) > rest) {
    p = static_cast<const char*>(
        std::memchr(p, token[0], static_cast<std::size_t>(end - p) - rest));
    if (p == nullptr) {
      return std::string_view::npos;
    }
    std::size_t k = 1;
    while (k <= rest && p[k] == token[k]) {
      ++k;
    }
    if (k > rest) {
      return static_cast<std::size_t>(p - begin);
    }
    ++p;
  }
  return std::string_view::npos;
}

}  // namespace morvanta::detail
