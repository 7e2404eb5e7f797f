#pragma once
// The derived text forms of texts and floating-point numbers that debug renderings, token forms and
// error texts share.

#include <string>
#include <string_view>

namespace tarnel::engine {

// `text` between double quotes, with `"` and `\` escaped by a backslash, line feed, carriage
// return, tab and NUL as \n \r \t \0, and every other control character (C0, DEL, C1) as \u{hex}.
[[nodiscard]] std::string quoted_text(std::string_view text);

// Appends the quoted form of `text` to `out`.
void append_quoted_text(std::string& out, std::string_view text);

// The shortest decimal that reads back to `value`. Integral values keep a fractional part of zero
// (2.0); magnitudes from 1e16 up or below 1e-4 take exponent form (1e16, 1.5e-7). NaN prints "NaN",
// infinities "inf" and "-inf".
[[nodiscard]] std::string float_debug_text(double value);

// `bytes` as text with every invalid UTF-8 sequence replaced by U+FFFD, one replacement per maximal
// invalid subpart.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace tarnel::engine
