#pragma once
// Stepping through the characters of a UTF-8 text. A character runs from its lead byte up to the
// next byte that is not a continuation byte (as SingleCharacters cuts them), so no step reads past
// the text whatever its bytes are; its code point is read from those bytes, and a malformed
// sequence reads as U+FFFD. Pure functions.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnel::engine {

struct TextCharacter {
  char32_t code_point = 0;
  std::size_t size = 0;  // bytes, at least 1
};

// The byte offset just after the character that starts at byte `at`. Requires: at < text.size().
[[nodiscard]] inline std::size_t character_end(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

// The character that starts at byte `at`. Requires: at < text.size().
[[nodiscard]] inline TextCharacter character_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t end = character_end(text, at);
  const std::size_t size = end - at;
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t expected = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    expected = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    expected = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    expected = 4;
    cp = lead & 0x07;
  }
  if (expected != size) return {0xFFFD, size};
  for (std::size_t i = at + 1; i < end; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  return {cp, size};
}

// The byte length of the first `n` characters of `text` (all of it when it has fewer).
[[nodiscard]] inline std::size_t prefix_bytes(std::string_view text, std::uint64_t n) {
  std::size_t at = 0;
  for (std::uint64_t taken = 0; at < text.size() && taken < n; ++taken) {
    at = character_end(text, at);
  }
  return at;
}

// The number of characters of `text`.
[[nodiscard]] inline std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  // A text that begins with continuation bytes still starts one character there.
  if (!text.empty() && (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80) ++count;
  return count;
}

// The byte offset of every character start, then text.size(): count + 1 offsets.
[[nodiscard]] inline std::vector<std::size_t> character_offsets(std::string_view text) {
  std::vector<std::size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size(); at = character_end(text, at)) {
    offsets.push_back(at);
  }
  offsets.push_back(text.size());
  return offsets;
}

}  // namespace tarnel::engine
