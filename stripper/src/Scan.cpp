// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scan.h"

#include <cstring>
#include <iterator>

#include "Ascii.h"
#include "Passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvanta {

namespace {

// The last LF among the first `n` bytes of `data`, or null. GNU's memrchr
// where there is one; a plain search back elsewhere (MinGW).
const char* LastLf(const char* data, std::size_t n) noexcept {
#if defined(__GLIBC__)
  return static_cast<const char*>(memrchr(data, '\n', n));
#else
  const std::size_t at = std::string_view(data, n).rfind('\n');
  return at == std::string_view::npos ? nullptr : data + at;
#endif
}

}  // namespace

std::size_t FindLineEnd(std::string_view text) noexcept {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(here, cr)));
    if (mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == '\n' || data[i] == '\r') {
      return i;
    }
  }
  return n;
}

namespace {

// The shared skeleton of the trigger scans. `Wide` gives, for the sixteen
// bytes at `data + at`, a mask of the bytes that start a trigger; it may
// look `kLookahead` bytes past them. `Narrow` says the same of one byte,
// counting a possible trigger cut off by the end of the text.
template <std::size_t kLookahead, class Wide, class Narrow>
LineTrigger ScanForTrigger(std::string_view text, Wide wide, Narrow narrow) noexcept {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t lineStart = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  constexpr std::size_t kSpan = 16 + kLookahead;
  const __m128i lf = _mm_set1_epi8('\n');
  const auto found = [&](std::size_t at, unsigned hits) -> LineTrigger {
    const auto bit = static_cast<unsigned>(__builtin_ctz(hits));
    // Lines are short, so the LF before the trigger is nearly always in
    // this block; looking for it only here keeps the plain loop lean.
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const auto lfs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf))) & ((1u << bit) - 1);
    std::size_t start = 0;
    if (lfs != 0) {
      start = at + static_cast<std::size_t>(32 - __builtin_clz(lfs));
    } else if (const char* last = LastLf(data, at)) {
      start = static_cast<std::size_t>(last - data) + 1;
    }
    return {start, at + bit};
  };
  for (; i + kSpan <= n; i += 16) {
    if (const unsigned hits = wide(data + i)) {
      return found(i, hits);
    }
  }
  // One more step over the last bytes, overlapping what was seen, leaves
  // only the final few to the byte loop.
  if (n >= kSpan && i < n - kLookahead) {
    i = n - kSpan;
    if (const unsigned hits = wide(data + i)) {
      return found(i, hits);
    }
    i = n - kLookahead;
  }
  if (i > 0) {
    if (const char* last = LastLf(data, i)) {
      lineStart = static_cast<std::size_t>(last - data) + 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == '\n') {
      lineStart = i + 1;
    } else if (narrow(data, i, n)) {
      return {lineStart, i};
    }
  }
  return {lineStart, n};
}

// The scans below are written out for these openers.
static_assert(CommentPipeline::kOpeners[0] == "(*" && CommentPipeline::kOpeners[1] == "{" &&
              CommentPipeline::kOpeners[2] == "//" && std::size(CommentPipeline::kOpeners) == 3);

#if defined(__SSE2__)
__m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__m128i Is(__m128i bytes, char c) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}
// Case folding for letters: a set 0x20 bit makes 'A'..'Z' into 'a'..'z'.
__m128i Folded(__m128i bytes) {
  return _mm_or_si128(bytes, _mm_set1_epi8(0x20));
}

// "(*", "{", "//" and a CR that is not the start of a CRLF.
__m128i OpenerStarts(__m128i here, __m128i next) {
  const __m128i loneCr = _mm_andnot_si128(Is(next, '\n'), Is(here, '\r'));
  const __m128i single = _mm_or_si128(Is(here, '{'), loneCr);
  const __m128i parenStar = _mm_and_si128(Is(here, '('), Is(next, '*'));
  const __m128i slashes = _mm_and_si128(Is(here, '/'), Is(next, '/'));
  return _mm_or_si128(single, _mm_or_si128(parenStar, slashes));
}
#endif

bool IsOpenerStart(const char* data, std::size_t i, std::size_t n) {
  const char c = data[i];
  return c == '{' || (c == '\r' && (i + 1 == n || data[i + 1] != '\n')) ||
         ((c == '(' || c == '/') && (i + 1 == n || data[i + 1] == (c == '(' ? '*' : '/')));
}

}  // namespace

LineTrigger FindLineTrigger(std::string_view text) noexcept {
  return ScanForTrigger<1>(
      text,
      [](const char* p) {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_epi8(OpenerStarts(Load(p), Load(p + 1))));
#else
        return 0u;
#endif
      },
      IsOpenerStart);
}

LineTrigger FindExactTrigger(std::string_view text) noexcept {
  return ScanForTrigger<2>(
      text,
      [](const char* p) {
#if defined(__SSE2__)
        const __m128i here = Load(p);
        const __m128i next = Load(p + 1);
        const __m128i asmWord =
            _mm_and_si128(Is(Folded(here), 'a'),
                          _mm_and_si128(Is(Folded(next), 's'), Is(Folded(Load(p + 2)), 'm')));
        const __m128i hits =
            _mm_or_si128(OpenerStarts(here, next), _mm_or_si128(Is(here, '\''), asmWord));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
        return 0u;
#endif
      },
      [](const char* data, std::size_t i, std::size_t n) {
        if (IsOpenerStart(data, i, n) || data[i] == '\'') {
          return true;
        }
        const auto lower = [&](std::size_t k) { return detail::ToLowerAscii(data[k]); };
        if (lower(i) != 'a') {
          return false;
        }
        return i + 2 >= n || (lower(i + 1) == 's' && lower(i + 2) == 'm');
      });
}

std::string_view NextLine(std::string_view& rest) noexcept {
  const std::size_t end = FindLineEnd(rest);
  const std::string_view line = rest.substr(0, end);
  const bool crlf = end + 1 < rest.size() && rest[end] == '\r' && rest[end + 1] == '\n';
  rest.remove_prefix(end + (end == rest.size() ? 0 : crlf ? 2 : 1));
  return line;
}

}  // namespace morvanta
