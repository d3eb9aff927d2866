// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text encodings that a front end tells apart by their byte-order mark,
// shared by every one of them (the filter, the web page). The engines work
// on bytes, and every comment delimiter is ASCII, so UTF-16 is
// stripped as WTF-8 (UTF-8 that also carries unpaired surrogates): that
// round trip gives back every kept code unit exactly, valid or not.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvanta {

enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// The encoding that the first bytes of a file announce, and the length of
// its mark. `head` holds at least four bytes unless the file is shorter.
// A UTF-32 LE mark is also a UTF-16 LE mark followed by U+0000; no source
// text starts with a NUL character, so it is taken for UTF-32.
struct Sniffed {
  Encoding encoding;
  std::size_t markSize;
};
Sniffed SniffEncoding(std::string_view head) noexcept;

// UTF-16 code units, in pieces of any size, to WTF-8.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

  // Most bytes `Decode` writes for `n` input bytes.
  static constexpr std::size_t MaxOutput(std::size_t n) { return n / 2 * 3 + 6; }

  // Decodes `in` after what came before and writes to `out`, which has
  // room for `MaxOutput(in.size())`; returns the bytes written. A unit cut
  // in two, or a high surrogate that may yet be paired, waits for the next
  // call; with `final` a lone surrogate goes out on its own.
  std::size_t Decode(std::string_view in, char* out, bool final);

  // After the final call: a last odd byte, which is no code unit and goes
  // back out as it came.
  bool HasOddByte() const { return hasOdd_; }
  char OddByte() const { return odd_; }

 private:
  bool bigEndian_;
  bool hasOdd_ = false;
  char odd_ = 0;
  unsigned pendingHigh_ = 0;  // a high surrogate waiting for its pair
};

// WTF-8 back to UTF-16 code units, in pieces of any size.
class Utf16Encoder {
 public:
  explicit Utf16Encoder(bool bigEndian) : bigEndian_(bigEndian) {}

  // Appends the units for `in` to `out`; a sequence cut at the end of `in`
  // is finished by the next call.
  void Encode(std::string_view in, std::string& out);

 private:
  void Put(unsigned unit, std::string& out) const;

  bool bigEndian_;
  char carry_[4] = {};
  std::size_t carried_ = 0;
};

}  // namespace morvanta
