#pragma once
// Counts written for people (picture notes, banners, titles, slice banners) group their digits in
// threes with commas, exactly as the browser client's en-US number format does, so that the
// server's text and the client's agree character for character: 0, 999, 1,000, 1,234,567.

#include <cstdint>
#include <string>

namespace tarnel::visual {

// The decimal digits of `value`, a "," before every digit (but the first) that has a multiple of
// three digits from it to the end, itself included.
[[nodiscard]] std::string grouped_digits(std::uint64_t value);

}  // namespace tarnel::visual
