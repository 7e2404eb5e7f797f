#pragma once
// Reading a whole text as a signed decimal number, as query-facing text conversions do.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnel::engine {

// An optional "+" or "-" followed by one or more ASCII digits and nothing else, within the signed
// 64-bit range; none otherwise (an empty text, a lone sign, any other character, an overflow).
[[nodiscard]] std::optional<std::int64_t> read_signed_integer(std::string_view text);

// Decimal float syntax with an optional "+" or "-", digits, a point, an exponent, and the words
// inf, infinity and nan in any case; the whole text must be read. Magnitudes beyond the double
// range read as infinity or zero. None for anything else (hexadecimal floats included).
[[nodiscard]] std::optional<double> read_signed_float(std::string_view text);

}  // namespace tarnel::engine
