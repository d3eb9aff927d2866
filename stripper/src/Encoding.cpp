// SPDX-License-Identifier: GPL-3.0-or-later
#include "morvanta/Encoding.h"

namespace morvanta {

namespace {

// Detects a text encoding from its byte order mark and converts between UTF-16 and WTF-8, the
// UTF-8 form that can also hold lone surrogates. The decoder turns UTF-16 bytes into WTF-8 and the
// encoder does the reverse, both in the byte order set by bigEndian_. Input may be cut at any
// byte: each object keeps the unfinished unit, surrogate or sequence for its next call, so chunks
// of one stream must pass in order through the same object.
constexpr unsigned char Byte(char c) {
  return static_cast<unsigned char>(c);
}

// Bytes in the WTF-8 sequence that starts with `lead`.
constexpr std::size_t SequenceLength(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

Sniffed SniffEncoding(std::string_view head) noexcept {
  if (head.starts_with("\xEF\xBB\xBF")) {
    return {Encoding::Utf8Bom, 3};
  }
  // Tested before UTF-16, whose little-endian mark FF FE is a prefix of this one. The explicit
  // length keeps the zero bytes, which would otherwise end the literal.
  if (head.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
    return {Encoding::Utf32Le, 4};
  }
  if (head.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return {Encoding::Utf32Be, 4};
  }
  if (head.starts_with("\xFF\xFE")) {
    return {Encoding::Utf16Le, 2};
  }
  if (head.starts_with("\xFE\xFF")) {
    return {Encoding::Utf16Be, 2};
  }
  return {Encoding::Bytes, 0};
}

// Nothing checks the room at `out`: it needs up to 3 * ((in.size() + 1) / 2) + 3 bytes, the last 3
// for a high surrogate held from before.
std::size_t Utf16Decoder::Decode(std::string_view in, char* out, bool final) {
  char* const start = out;
  const auto put = [&out](unsigned cp) {
    if (cp < 0x80) {
      *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  const auto unit = [this](char a, char b) {
    return bigEndian_ ? (Byte(a) << 8 | Byte(b)) : (Byte(b) << 8 | Byte(a));
  };
  const auto take = [&](unsigned u) {
    if (pendingHigh_ != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        put(0x10000 + ((pendingHigh_ - 0xD800) << 10) + (u - 0xDC00));
        pendingHigh_ = 0;
        return;
      }
      // The held surrogate has no partner, so it is written alone as three bytes, and `u` is then
      // handled afresh.
      put(pendingHigh_);
      pendingHigh_ = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh_ = u;
    } else {
      put(u);
    }
  };

  std::size_t i = 0;
  if (hasOdd_ && !in.empty()) {
    take(unit(odd_, in[0]));
    hasOdd_ = false;
    i = 1;
  }
  for (; i + 1 < in.size(); i += 2) {
    take(unit(in[i], in[i + 1]));
  }
  if (i < in.size()) {
    hasOdd_ = true;
    odd_ = in[i];
  }
  if (final && pendingHigh_ != 0) {
    put(pendingHigh_);
    pendingHigh_ = 0;
  }
  return static_cast<std::size_t>(out - start);
}

void Utf16Encoder::Put(unsigned unit, std::string& out) const {
  const char hi = static_cast<char>(unit >> 8);
  const char lo = static_cast<char>(unit & 0xFF);
  out.push_back(bigEndian_ ? hi : lo);
  out.push_back(bigEndian_ ? lo : hi);
}

void Utf16Encoder::Encode(std::string_view in, std::string& out) {
  out.reserve(out.size() + in.size() * 2);
  const auto sequence = [this, &out](const char* s, std::size_t length) {
    const unsigned lead = Byte(s[0]);
    if (length == 1) {
      Put(lead, out);
    } else if (length == 2) {
      Put((lead & 0x1F) << 6 | (Byte(s[1]) & 0x3F), out);
    } else if (length == 3) {
      Put((lead & 0x0F) << 12 | (Byte(s[1]) & 0x3F) << 6 | (Byte(s[2]) & 0x3F), out);
    } else {
      const unsigned cp = (lead & 0x07) << 18 | (Byte(s[1]) & 0x3F) << 12 |
                          (Byte(s[2]) & 0x3F) << 6 | (Byte(s[3]) & 0x3F);
      // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      Put(0xD800 + ((cp - 0x10000) >> 10), out);
      Put(0xDC00 + ((cp - 0x10000) & 0x3FF), out);
    }
  };
  std::size_t i = 0;
  if (carried_ > 0) {
    const std::size_t need = SequenceLength(Byte(carry_[0]));
    while (carried_ < need && i < in.size()) {
      carry_[carried_++] = in[i++];
    }
    if (carried_ < need) {
      return;
    }
    sequence(carry_, need);
    carried_ = 0;
  }
  while (i < in.size()) {
    const std::size_t length = SequenceLength(Byte(in[i]));
    if (i + length > in.size()) {
      // At most three bytes are held, and carried_ is 0 here because any earlier carry was
      // completed above.
      for (; i < in.size(); ++i) {
        carry_[carried_++] = in[i];
      }
      return;
    }
    sequence(in.data() + i, length);
    i += length;
  }
}

}  // namespace morvanta
