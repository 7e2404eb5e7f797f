/*
 * Converts between UTF-8 bytes and arrays with one element per character, so that an array index
 * is a character position. Decoding checks each sequence and replaces bad bytes, while encoding
 * writes whatever value it is given.
 */
#include "engine/graph/cypher/parser/text_chars.h"

#include <cstdint>

namespace tarnel::engine::cypher {

std::vector<char32_t> decode_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b0 = s[i];
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    // These bounds apply to the second byte only. E0 and F0 raise the lower one to refuse overlong
    // forms; ED lowers the upper one to exclude surrogates, and F4 to stay within U+10FFFF.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // A length of 0 marks a byte that cannot lead a sequence, such as a stray continuation byte.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const std::uint8_t b = s[i + k];
      const std::uint8_t klo = k == 1 ? lo : 0x80;
      const std::uint8_t khi = k == 1 ? hi : 0xBF;
      if (b < klo || b > khi) {
        ok = false;
      } else {
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (ok) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so E2 82 41 gives two U+FFFD and then 'A'.
      ++i;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// An end beyond the array is clamped, and a begin at or past the end gives an empty string.
std::string encode_chars(const std::vector<char32_t>& chars, std::size_t begin, std::size_t end) {
  std::string out;
  if (end > chars.size()) end = chars.size();
  for (std::size_t i = begin; i < end; ++i) append_utf8(out, chars[i]);
  return out;
}

}  // namespace tarnel::engine::cypher
