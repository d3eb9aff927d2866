#include "morvanta/TextStream.h"

#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvanta {

LineList SplitLines(std::string_view text) {
  LineList lines;
  if (text.empty()) {
    return lines;
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = pos + FindLineEnd(text.substr(pos));
    if (end == text.size()) {
      lines.emplace_back(text.substr(pos));
      return lines;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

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

// The scan below is written out for these openers.
static_assert(CommentPipeline::kOpeners[0] == "(*" && CommentPipeline::kOpeners[1] == "{" &&
              CommentPipeline::kOpeners[2] == "//" && std::size(CommentPipeline::kOpeners) == 3);

LineTrigger FindLineTrigger(std::string_view text) noexcept {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t lineStart = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes per step, with a second load one byte on for the second
  // byte of "(*" and "//"; on plain code this scan is most of the work.
  const __m128i paren = _mm_set1_epi8('(');
  const __m128i star = _mm_set1_epi8('*');
  const __m128i brace = _mm_set1_epi8('{');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // Bit k set: a trigger starts at i + k.
  const auto hitsAt = [&](std::size_t at, __m128i& here) {
    here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    const __m128i single = _mm_or_si128(_mm_cmpeq_epi8(here, brace), _mm_cmpeq_epi8(here, cr));
    const __m128i parenStar =
        _mm_and_si128(_mm_cmpeq_epi8(here, paren), _mm_cmpeq_epi8(next, star));
    const __m128i slashes = _mm_and_si128(_mm_cmpeq_epi8(here, slash), _mm_cmpeq_epi8(next, slash));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(single, _mm_or_si128(parenStar, slashes))));
  };
  const auto found = [&](std::size_t at, __m128i here, unsigned hits) -> LineTrigger {
    const auto bit = static_cast<unsigned>(__builtin_ctz(hits));
    // Lines are short, so the LF before the trigger is nearly always in
    // this block; looking for it only here keeps the plain loop lean.
    const auto lfs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf))) & ((1u << bit) - 1);
    std::size_t start = 0;
    if (lfs != 0) {
      start = at + static_cast<std::size_t>(32 - __builtin_clz(lfs));
    } else if (const void* last = at > 0 ? memrchr(data, '\n', at) : nullptr) {
      start = static_cast<std::size_t>(static_cast<const char*>(last) - data) + 1;
    }
    return {start, at + bit};
  };
  __m128i here;
  for (; i + 17 <= n; i += 16) {
    if (const unsigned hits = hitsAt(i, here)) {
      return found(i, here, hits);
    }
  }
  // One more step over the last 17 bytes, overlapping what was seen, leaves
  // only the final byte to the byte loop.
  if (n >= 17 && i < n - 1) {
    i = n - 17;
    if (const unsigned hits = hitsAt(i, here)) {
      return found(i, here, hits);
    }
    i = n - 1;
  }
  if (i > 0) {
    if (const void* last = memrchr(data, '\n', i)) {
      lineStart = static_cast<std::size_t>(static_cast<const char*>(last) - data) + 1;
    }
  }
#endif
  for (; i < n; ++i) {
    const char c = data[i];
    if (c == '\n') {
      lineStart = i + 1;
    } else if (c == '{' || c == '\r' ||
               ((c == '(' || c == '/') && (i + 1 == n || data[i + 1] == (c == '(' ? '*' : '/')))) {
      return {lineStart, i};
    }
  }
  return {lineStart, n};
}

}  // namespace morvanta
