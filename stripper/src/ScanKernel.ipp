// SPDX-License-Identifier: GPL-3.0-or-later
// The wide scans' classification, written once over a vector of bytes and
// compiled once per width: Scan.cpp includes this file (which has no
// include guard) inside a namespace of each width. That namespace supplies
// `V`, with `kWidth` bytes a step:
//   Load(p)       the kWidth bytes at p, unaligned
//   Eq(v, c)      all ones where a byte of v is c
//   Or, And       byte-wise
//   AndNot(a, b)  b without the bytes set in a
//   Folded(v)     v with the 0x20 bit set, which folds ASCII letters
//   Mask(v)       one bit a byte, the first byte lowest
// and MORVANTA_KERNEL_TARGET, the target the functions are built for.

// For `kWidth` bytes at `p`: the bytes that start a trigger (`Hits`, which
// may look `kLookahead` bytes past them), the LFs (`Lfs`), the CRs and LFs
// (`Ends`), and the bytes of a set of eight (`AnyOf`).
template <bool kExact>
struct Block {
  static constexpr std::size_t kWidth = V::kWidth;
  static constexpr std::size_t kLookahead = kExact ? 2 : 1;

  MORVANTA_KERNEL_TARGET static std::uint32_t Hits(const char* p) {
    const auto here = V::Load(p);
    const auto next = V::Load(p + 1);
    // "(*", "{", "//" and a CR that does not start a CRLF.
    const auto loneCr = V::AndNot(V::Eq(next, '\n'), V::Eq(here, '\r'));
    const auto single = V::Or(V::Eq(here, '{'), loneCr);
    const auto parenStar = V::And(V::Eq(here, '('), V::Eq(next, '*'));
    const auto slashes = V::And(V::Eq(here, '/'), V::Eq(next, '/'));
    auto hits = V::Or(single, V::Or(parenStar, slashes));
    if constexpr (kExact) {
      // A quote, and "asm" in any case.
      const auto asmWord =
          V::And(V::Eq(V::Folded(here), 'a'),
                 V::And(V::Eq(V::Folded(next), 's'), V::Eq(V::Folded(V::Load(p + 2)), 'm')));
      hits = V::Or(hits, V::Or(V::Eq(here, '\''), asmWord));
    }
    return V::Mask(hits);
  }

  MORVANTA_KERNEL_TARGET static std::uint32_t Lfs(const char* p) {
    return V::Mask(V::Eq(V::Load(p), '\n'));
  }

  MORVANTA_KERNEL_TARGET static std::uint32_t Ends(const char* p) {
    const auto here = V::Load(p);
    return V::Mask(V::Or(V::Eq(here, '\n'), V::Eq(here, '\r')));
  }

  MORVANTA_KERNEL_TARGET static std::uint32_t AnyOf(const char* p, const char (&set)[8]) {
    const auto here = V::Load(p);
    const auto a = V::Or(V::Eq(here, set[0]), V::Eq(here, set[1]));
    const auto b = V::Or(V::Eq(here, set[2]), V::Eq(here, set[3]));
    const auto c = V::Or(V::Eq(here, set[4]), V::Eq(here, set[5]));
    const auto d = V::Or(V::Eq(here, set[6]), V::Eq(here, set[7]));
    return V::Mask(V::Or(V::Or(a, b), V::Or(c, d)));
  }
};
