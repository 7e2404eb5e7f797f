/*
 * Validates UTF-8 in one forward pass, skipping ASCII quickly and checking other sequences against
 * the range their lead byte allows.
 */
#include "engine/base/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarnel::engine {

std::size_t utf8_valid_up_to(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs eight bytes at a time.
    if (s[i] < 0x80) {
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        // Any set top bit marks a non-ASCII byte, whatever the byte order; the byte loop below
        // then finds it.
        if (word & 0x8080808080808080ULL) break;
        i += 8;
      }
      while (i < n && s[i] < 0x80) ++i;
      continue;
    }
    const std::uint8_t b0 = s[i];
    std::size_t len;
    // Only the second byte has special bounds: ED A0 80 would be U+D800, and A0 exceeds 9F.
    std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;        // overlong
      if (b0 == 0xED) hi = 0x9F;        // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;        // overlong
      if (b0 == 0xF4) hi = 0x8F;        // above U+10FFFF
    } else {
      return i;
    }
    // Checked before the continuation bytes are read, which keeps the reads inside the text.
    if (i + len > n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (std::size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return i;
    }
    i += len;
  }
  return n;
}

}  // namespace tarnel::engine
