#include "engine/base/white_space.h"

#include <cstddef>

namespace tarnel::engine {
namespace {

unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// The byte length of the white-space character that `text` starts with at `i`, or 0. Every
// white-space character is encoded in at most three bytes, so the patterns are matched directly
// and invalid sequences never match.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  const std::size_t left = text.size() - i;
  const unsigned char b0 = byte_at(text, i);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (left >= 2 && b0 == 0xC2) {
    const unsigned char b1 = byte_at(text, i + 1);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (left < 3) return 0;
  const unsigned char b1 = byte_at(text, i + 1);
  const unsigned char b2 = byte_at(text, i + 2);
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
  if (b0 != 0xE2) return 0;
  if (b1 == 0x80) {
    return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
  }
  return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = white_space_at(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // A white-space character ends the text when one of its possible starts matches exactly to
    // the end.
    std::size_t n = 0;
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
      if (white_space_at(text, text.size() - len) == len) {
        n = len;
        break;
      }
    }
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace tarnel::engine
