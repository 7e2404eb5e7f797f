#pragma once
// The characters of a text, one String value each: the text functions that split a string into
// characters walk it with this. Each value holds exactly one character's UTF-8 bytes (1 to 4);
// the walk ends after the last character, and yields nothing for the empty text. A character
// runs from its lead byte up to the next byte that is not a continuation byte, so no step reads
// past the text whatever its bytes are.

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

class SingleCharacters {
 public:
  explicit SingleCharacters(std::string_view text) noexcept : text_(text) {}

  // The next character as a String value, or none after the last one.
  [[nodiscard]] std::optional<Value> next() {
    if (at_ >= text_.size()) return std::nullopt;
    std::size_t end = at_ + 1;
    while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
    const std::string_view character = text_.substr(at_, end - at_);
    at_ = end;
    return Value::string(character);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace tarnel::engine
