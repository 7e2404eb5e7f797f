#pragma once
// UTF-8 repair and error texts for stored column data.

#include <string>
#include <string_view>

namespace tarnel::engine {

// Text with every invalid UTF-8 sequence (each maximal invalid prefix) replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The description of the first UTF-8 error in `bytes`: "invalid utf-8 sequence of {n} bytes from
// index {i}", or "incomplete utf-8 byte sequence from index {i}" when the input ends inside a
// sequence. Requires: `bytes` is not valid UTF-8.
[[nodiscard]] std::string utf8_error_text(std::string_view bytes);

}  // namespace tarnel::engine
