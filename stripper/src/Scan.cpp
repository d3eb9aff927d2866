// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scan.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "Ascii.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MORVANTA_AVX2 1
// Only the functions that use AVX2 are built for it; which run is decided
// once, by what the processor has.
#define MORVANTA_AVX2_TARGET __attribute__((target("avx2")))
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

// ---- One byte at a time: the reference every wider scan must agree with.

static_assert(kClassicOpeners[0] == "(*" && kClassicOpeners[1] == "{" &&
              kClassicOpeners[2] == "//" && std::size(kClassicOpeners) == 3);

bool IsOpenerStart(const char* data, std::size_t i, std::size_t n) noexcept {
  const char c = data[i];
  return c == '{' || (c == '\r' && (i + 1 == n || data[i + 1] != '\n')) ||
         ((c == '(' || c == '/') && (i + 1 == n || data[i + 1] == (c == '(' ? '*' : '/')));
}

bool IsExactStart(const char* data, std::size_t i, std::size_t n) noexcept {
  if (IsOpenerStart(data, i, n) || data[i] == '\'') {
    return true;
  }
  const auto lower = [&](std::size_t k) { return detail::ToLowerAscii(data[k]); };
  if (lower(i) != 'a') {
    return false;
  }
  return i + 2 >= n || (lower(i + 1) == 's' && lower(i + 2) == 'm');
}

// What a trigger found at `t` turns out to be: `t` itself when it stands,
// or where to go on when it is passed over whole.
std::size_t Stands(const char*, std::size_t t, std::size_t) noexcept {
  return t;
}

// Two triggers of the exact scan may turn out to change nothing the idle
// engine keeps, and the scan goes on after them. A quote that opens a
// plain string closed on its own line, whatever the string holds; it
// stands when it may be anything else: a character after a caret (^'), a
// run of three or more quotes (a multi-line string), a string the line
// does not close, or one whose end or whose byte before it is not in the
// text. And "asm" inside a longer word, which opens no asm block.
std::size_t PassedOver(const char* data, std::size_t t, std::size_t n) noexcept {
  if (data[t] != '\'') {
    const bool inWord = (t > 0 && detail::IsWordByte(data[t - 1])) ||
                        (t + 3 < n && detail::IsWordByte(data[t + 3]));
    return detail::ToLowerAscii(data[t]) == 'a' && t + 2 < n && inWord ? t + 3 : t;
  }
  if (t == 0 || data[t - 1] == '^') {
    return t;
  }
  std::size_t k = t + 1;
  if (k < n && data[k] == '\'' && (k + 1 >= n || data[k + 1] == '\'')) {
    return t;
  }
  for (; k < n; ++k) {
    const char c = data[k];
    if (c == '\n' || c == '\r') {
      return t;
    }
    if (c == '\'') {
      if (k + 1 == n) {
        return t;
      }
      if (data[k + 1] != '\'') {
        return k + 1;
      }
      ++k;  // '' inside the string
    }
  }
  return t;
}

template <class Narrow, class Skip>
LineTrigger ScanBytes(std::string_view text, Narrow narrow, Skip skip, std::size_t i,
                      std::size_t lineStart) noexcept {
  const char* const data = text.data();
  const std::size_t n = text.size();
  while (i < n) {
    if (data[i] == '\n') {
      lineStart = i + 1;
    } else if (narrow(data, i, n)) {
      const std::size_t past = skip(data, i, n);
      if (past == i) {
        return {lineStart, i};
      }
      i = past;
      continue;
    }
    ++i;
  }
  return {lineStart, n};
}

std::size_t LineEndBytes(std::string_view text, std::size_t i) noexcept {
  for (; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      return i;
    }
  }
  return text.size();
}

std::size_t AnyByteBytes(std::string_view text, std::size_t i, std::string_view set) noexcept {
  for (; i < text.size(); ++i) {
    if (set.find(text[i]) != std::string_view::npos) {
      return i;
    }
  }
  return text.size();
}

// ---- Many bytes a step, over the masks of a block type (ScanKernel.ipp).

// The trigger in the block at `at`, with the start of its line.
template <class Block>
[[gnu::always_inline]] inline LineTrigger Found(const char* data, std::size_t at,
                                                std::uint32_t hits) noexcept {
  const auto bit = static_cast<unsigned>(__builtin_ctz(hits));
  // Lines are short, so the LF before the trigger is nearly always in
  // this block; looking for it only here keeps the plain loop lean.
  const std::uint32_t lfs = Block::Lfs(data + at) & ((std::uint32_t{1} << bit) - 1);
  std::size_t start = 0;
  if (lfs != 0) {
    start = at + static_cast<std::size_t>(32 - __builtin_clz(lfs));
  } else if (const char* last = LastLf(data, at)) {
    start = static_cast<std::size_t>(last - data) + 1;
  }
  return {start, at + bit};
}

template <class Block, class Narrow, class Skip>
[[gnu::always_inline]] inline LineTrigger ScanWide(std::string_view text, Narrow narrow,
                                                   Skip skip) noexcept {
  const char* const data = text.data();
  const std::size_t n = text.size();
  constexpr std::size_t kSpan = Block::kWidth + Block::kLookahead;
  std::size_t i = 0;
  while (i + kSpan <= n) {
    const std::uint32_t hits = Block::Hits(data + i);
    if (hits == 0) {
      i += Block::kWidth;
      continue;
    }
    const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
    const std::size_t past = skip(data, at, n);
    if (past == at) {
      return Found<Block>(data, i, hits);
    }
    i = past;
  }
  // One more step over the last bytes, overlapping what was seen (its
  // bits before `i` dropped), leaves only the final few to the byte loop.
  if (n >= kSpan && i < n - Block::kLookahead) {
    const std::size_t at = n - kSpan;
    std::uint32_t hits = Block::Hits(data + at) & (~std::uint32_t{0} << (i - at));
    while (hits != 0) {
      const std::size_t t = at + static_cast<std::size_t>(__builtin_ctz(hits));
      const std::size_t past = skip(data, t, n);
      if (past == t) {
        return Found<Block>(data, at, hits);
      }
      i = past;
      if (past >= n - Block::kLookahead) {
        break;
      }
      hits &= ~std::uint32_t{0} << (past - at);
    }
    i = i > n - Block::kLookahead ? i : n - Block::kLookahead;
  }
  std::size_t lineStart = 0;
  if (i > 0) {
    if (const char* last = LastLf(data, i)) {
      lineStart = static_cast<std::size_t>(last - data) + 1;
    }
  }
  return ScanBytes(text, narrow, skip, i, lineStart);
}

template <class Block>
[[gnu::always_inline]] inline std::size_t LineEndWide(std::string_view text) noexcept {
  const char* const data = text.data();
  std::size_t i = 0;
  for (; i + Block::kWidth <= text.size(); i += Block::kWidth) {
    if (const std::uint32_t ends = Block::Ends(data + i)) {
      return i + static_cast<std::size_t>(__builtin_ctz(ends));
    }
  }
  return LineEndBytes(text, i);
}

// The first byte of `set` at or after `i`. The set is padded to eight
// bytes by repeating its first, so that a step compares with all eight;
// the compared bytes stay in registers, loaded once before the loop.
struct ByteSet {
  char bytes[8];
  explicit ByteSet(std::string_view set) noexcept {
    for (std::size_t k = 0; k < 8; ++k) {
      bytes[k] = k < set.size() ? set[k] : set.front();
    }
  }
};

template <class Block>
[[gnu::always_inline]] inline std::size_t AnyByteWide(std::string_view text, std::size_t i,
                                                      std::string_view set) noexcept {
  if (set.empty() || set.size() > 8) {
    return AnyByteBytes(text, i, set);
  }
  const ByteSet padded(set);
  const char* const data = text.data();
  const std::size_t n = text.size();
  for (; i + Block::kWidth <= n; i += Block::kWidth) {
    if (const std::uint32_t hits = Block::AnyOf(data + i, padded.bytes)) {
      return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
  }
  // The last bytes in one more step that ends with the text, its bytes
  // before `i` masked off: lines are short, and mostly end here.
  if (i < n && n >= Block::kWidth) {
    const std::size_t at = n - Block::kWidth;
    const std::uint32_t hits = Block::AnyOf(data + at, padded.bytes) >> (i - at);
    return hits != 0 ? i + static_cast<std::size_t>(__builtin_ctz(hits)) : n;
  }
  return AnyByteBytes(text, i, set);
}

#if defined(__SSE2__)
namespace sse2 {
struct V {
  static constexpr std::size_t kWidth = 16;
  static __m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static __m128i Eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
  static __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  static __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
  static __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }
  static __m128i Folded(__m128i v) { return _mm_or_si128(v, _mm_set1_epi8(0x20)); }
  static std::uint32_t Mask(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
};
#define MORVANTA_KERNEL_TARGET
#include "ScanKernel.ipp"
#undef MORVANTA_KERNEL_TARGET
}  // namespace sse2
#endif

#if defined(MORVANTA_AVX2)
namespace avx2 {
struct V {
  static constexpr std::size_t kWidth = 32;
  MORVANTA_AVX2_TARGET static __m256i Load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  MORVANTA_AVX2_TARGET static __m256i Eq(__m256i v, char c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
  }
  MORVANTA_AVX2_TARGET static __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
  MORVANTA_AVX2_TARGET static __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
  MORVANTA_AVX2_TARGET static __m256i AndNot(__m256i a, __m256i b) {
    return _mm256_andnot_si256(a, b);
  }
  MORVANTA_AVX2_TARGET static __m256i Folded(__m256i v) {
    return _mm256_or_si256(v, _mm256_set1_epi8(0x20));
  }
  MORVANTA_AVX2_TARGET static std::uint32_t Mask(__m256i v) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
  }
};
#define MORVANTA_KERNEL_TARGET MORVANTA_AVX2_TARGET
#include "ScanKernel.ipp"
#undef MORVANTA_KERNEL_TARGET
}  // namespace avx2

MORVANTA_AVX2_TARGET LineTrigger LineTriggerAvx2(std::string_view text) noexcept {
  return ScanWide<avx2::Block<false>>(text, IsOpenerStart, Stands);
}
MORVANTA_AVX2_TARGET LineTrigger ExactTriggerAvx2(std::string_view text) noexcept {
  return ScanWide<avx2::Block<true>>(text, IsExactStart, PassedOver);
}
MORVANTA_AVX2_TARGET std::size_t LineEndAvx2(std::string_view text) noexcept {
  return LineEndWide<avx2::Block<false>>(text);
}
MORVANTA_AVX2_TARGET std::size_t AnyByteAvx2(std::string_view text, std::size_t from,
                                             std::string_view set) noexcept {
  return AnyByteWide<avx2::Block<false>>(text, from, set);
}
#endif

// The scans of one width.
struct Scans {
  LineTrigger (*lineTrigger)(std::string_view) noexcept;
  LineTrigger (*exactTrigger)(std::string_view) noexcept;
  std::size_t (*lineEnd)(std::string_view) noexcept;
  std::size_t (*anyByte)(std::string_view, std::size_t, std::string_view) noexcept;
};

Scans ScansOf(ScanWidth width) noexcept {
  switch (width) {
#if defined(MORVANTA_AVX2)
    case ScanWidth::Avx2:
      return {LineTriggerAvx2, ExactTriggerAvx2, LineEndAvx2, AnyByteAvx2};
#endif
#if defined(__SSE2__)
    case ScanWidth::Sse2:
      return {[](std::string_view text) noexcept {
                return ScanWide<sse2::Block<false>>(text, IsOpenerStart, Stands);
              },
              [](std::string_view text) noexcept {
                return ScanWide<sse2::Block<true>>(text, IsExactStart, PassedOver);
              },
              [](std::string_view text) noexcept { return LineEndWide<sse2::Block<false>>(text); },
              [](std::string_view text, std::size_t from, std::string_view set) noexcept {
                return AnyByteWide<sse2::Block<false>>(text, from, set);
              }};
#endif
    default:
      return {[](std::string_view text) noexcept {
                return ScanBytes(text, IsOpenerStart, Stands, 0, 0);
              },
              [](std::string_view text) noexcept {
                return ScanBytes(text, IsExactStart, PassedOver, 0, 0);
              },
              [](std::string_view text) noexcept { return LineEndBytes(text, 0); }, AnyByteBytes};
  }
}

const Scans& Widest() noexcept {
  static const Scans scans = ScansOf(CanScan(ScanWidth::Avx2)   ? ScanWidth::Avx2
                                     : CanScan(ScanWidth::Sse2) ? ScanWidth::Sse2
                                                                : ScanWidth::Bytes);
  return scans;
}

}  // namespace

bool CanScan(ScanWidth width) noexcept {
  switch (width) {
    case ScanWidth::Bytes:
      return true;
    case ScanWidth::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ScanWidth::Avx2:
#if defined(MORVANTA_AVX2)
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
  }
  return false;
}

LineTrigger FindLineTrigger(std::string_view text) noexcept {
  return Widest().lineTrigger(text);
}
LineTrigger FindExactTrigger(std::string_view text) noexcept {
  return Widest().exactTrigger(text);
}
std::size_t FindLineEnd(std::string_view text) noexcept {
  return Widest().lineEnd(text);
}

std::size_t FindAnyByte(std::string_view text, std::size_t from, std::string_view set) noexcept {
  return Widest().anyByte(text, from, set);
}
std::size_t FindAnyByte(std::string_view text, std::size_t from, std::string_view set,
                        ScanWidth width) noexcept {
  return ScansOf(width).anyByte(text, from, set);
}

LineTrigger FindLineTrigger(std::string_view text, ScanWidth width) noexcept {
  return ScansOf(width).lineTrigger(text);
}
LineTrigger FindExactTrigger(std::string_view text, ScanWidth width) noexcept {
  return ScansOf(width).exactTrigger(text);
}
std::size_t FindLineEnd(std::string_view text, ScanWidth width) noexcept {
  return ScansOf(width).lineEnd(text);
}

std::size_t FindLastLf(std::string_view text) noexcept {
  const char* const last = LastLf(text.data(), text.size());
  return last == nullptr ? std::string_view::npos : static_cast<std::size_t>(last - text.data());
}

std::string_view NextLine(std::string_view& rest) noexcept {
  const std::size_t end = FindLineEnd(rest);
  const std::string_view line = rest.substr(0, end);
  const bool crlf = end + 1 < rest.size() && rest[end] == '\r' && rest[end + 1] == '\n';
  rest.remove_prefix(end + (end == rest.size() ? 0 : crlf ? 2 : 1));
  return line;
}

}  // namespace morvanta
