#pragma once
// Query texts are measured in characters (Unicode scalar values), not bytes: token positions, error
// columns and caret markers all count characters. These helpers convert between UTF-8 text and
// character arrays.

#include <string>
#include <string_view>
#include <vector>

namespace tarnel::engine::cypher {

// The characters of `text`. A byte that does not start a valid UTF-8 sequence becomes one U+FFFD,
// so every byte of the input is accounted for and positions stay well defined.
[[nodiscard]] std::vector<char32_t> decode_chars(std::string_view text);

// Appends the UTF-8 encoding of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// The UTF-8 text of `chars[begin, end)`.
[[nodiscard]] std::string encode_chars(const std::vector<char32_t>& chars, std::size_t begin,
                                       std::size_t end);

}  // namespace tarnel::engine::cypher
