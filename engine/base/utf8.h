#pragma once
// UTF-8 validation (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).

#include <cstddef>
#include <string_view>

namespace tarnel::engine {

// The length of the longest valid UTF-8 prefix of `bytes`; equal to `bytes.size()` when all of it
// is valid. A sequence cut short by the end of `bytes` is invalid.
[[nodiscard]] std::size_t utf8_valid_up_to(std::string_view bytes);

[[nodiscard]] inline bool is_valid_utf8(std::string_view bytes) {
  return utf8_valid_up_to(bytes) == bytes.size();
}

// Whether `offset` falls on a code-point boundary of valid UTF-8 text (0 and size() do).
[[nodiscard]] inline bool is_utf8_char_boundary(std::string_view text, std::size_t offset) {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace tarnel::engine
