#include "morvanta/TextStream.h"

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
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      return lines;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

namespace {

constexpr bool IsTrigger(unsigned char c) noexcept {
  return CommentPipeline::IsOpenerByte(c) || c == '\r';
}

}  // namespace

std::size_t FindLineTrigger(std::string_view text) noexcept {
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes per step; this scan is most of the cost on plain code.
  const __m128i paren = _mm_set1_epi8('(');
  const __m128i brace = _mm_set1_epi8('{');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, paren), _mm_cmpeq_epi8(chunk, brace)),
                     _mm_or_si128(_mm_cmpeq_epi8(chunk, slash), _mm_cmpeq_epi8(chunk, cr)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; i < n; ++i) {
    if (IsTrigger(static_cast<unsigned char>(data[i]))) {
      return i;
    }
  }
  return n;
}

}  // namespace morvanta
