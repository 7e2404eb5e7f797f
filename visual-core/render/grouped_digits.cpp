/*
 * Writes an integer's decimal digits with a comma between groups of three.
 */
#include "visual-core/render/grouped_digits.h"

#include <charconv>

namespace tarnel::visual {

std::string grouped_digits(std::uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars cannot run
  // out of room.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  std::string text;
  text.reserve(count + count / 3);
  for (std::size_t i = 0; i < count; ++i) {
    // For 1234567 the count is 7, so commas go before indexes 1 and 4.
    if (i != 0 && (count - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace tarnel::visual
