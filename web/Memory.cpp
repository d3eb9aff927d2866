// SPDX-License-Identifier: GPL-3.0-or-later
// The C library's byte routines for the WebAssembly build, where the
// library's own are portable C: a memchr of 16 bytes a step (the engines,
// and the standard library's string searches under them, spent a fifth of
// their time in the old one), and memcpy and memmove as the one
// instruction of bulk memory (the old ones called out to JavaScript for
// each copy of 512 bytes or more, as the output of whole lines is).

#include <wasm_simd128.h>

// memcpy and memmove below are bulk memory's instructions, and only that
// flag makes the compiler emit them rather than a call to memcpy itself.
#if !defined(__wasm_bulk_memory__)
#error "Memory.cpp needs -mbulk-memory"
#endif

#include <cstddef>
#include <cstdint>

// Loads never pass the end of the span.
extern "C" void* memchr(const void* s, int c, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(s);
  const auto byte = static_cast<unsigned char>(c);
  const v128_t needle = wasm_i8x16_splat(static_cast<std::int8_t>(byte));
  for (; n >= 16; p += 16, n -= 16) {
    const std::uint32_t hits = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), needle));
    if (hits != 0) {
      return const_cast<unsigned char*>(p + __builtin_ctz(hits));
    }
  }
  for (; n > 0; ++p, --n) {
    if (*p == byte) {
      return const_cast<unsigned char*>(p);
    }
  }
  return nullptr;
}

// Both are memory.copy, which allows overlap.
extern "C" void* memcpy(void* __restrict to, const void* __restrict from, std::size_t n) {
  __builtin_memcpy(to, from, n);
  return to;
}

extern "C" void* memmove(void* to, const void* from, std::size_t n) {
  __builtin_memmove(to, from, n);
  return to;
}
