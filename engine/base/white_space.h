#pragma once
// Trimming by the Unicode White_Space property: ASCII tab, line feed, vertical tab, form feed,
// carriage return and space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000, so a text pasted with a no-break space still trims.

#include <string_view>

namespace tarnel::engine {

// Whether `c` has the White_Space property.
[[nodiscard]] bool is_unicode_white_space(char32_t c);

// `text` without its leading and trailing white space. Bytes that are not valid UTF-8 are kept as
// they are; they never count as white space.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace tarnel::engine
