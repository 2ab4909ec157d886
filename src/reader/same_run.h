// How many characters two runs have in common at their start or at their
// end, eight at a time: the status strip's repaint draws only what lies
// between.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace kw {

static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");

// How many of the first n characters of a and b are the same (0..n). Reads
// no character at or past n.
inline int SameAtStart(const char* a, const char* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + std::countr_zero(x ^ y) / 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// How many of the n characters before a_end and b_end are the same, counted
// from the end (0..n). Reads no character before a_end - n or b_end - n.
inline int SameAtEnd(const char* a_end, const char* b_end, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a_end - k - 8, 8);
    std::memcpy(&y, b_end - k - 8, 8);
    if (x != y) return k + std::countl_zero(x ^ y) / 8;
  }
  while (k < n && a_end[-1 - k] == b_end[-1 - k]) ++k;
  return k;
}

}  // namespace kw
