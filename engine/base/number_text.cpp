/*
 * Each reader takes at most one leading sign, leaves the digits to std::from_chars and accepts the
 * result only when the whole text was consumed. An integer that does not fit gives none, while a
 * float outside the double range still gives a value.
 */
#include "engine/base/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace tarnel::engine {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> read_signed_integer(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    digits.remove_prefix(1);
  }
  // Passing this check also proves that `text` is not empty, which the front() below relies on.
  if (!all_digits(digits)) return std::nullopt;
  // from_chars takes a leading '-' but not a '+'.
  std::string_view number = text.front() == '+' ? digits : text;
  // The '-' stays in the parsed text because the magnitude of -9223372036854775808 alone does not
  // fit the type.
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<double> read_signed_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a '-' itself, so without this check "+-5" would read as -5.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // from_chars also matches the form nan(...), which is refused here.
  if (text.find('(') != std::string_view::npos) return std::nullopt;
  // A hexadecimal float is not decimal syntax.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return std::nullopt;
  double value = 0.0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range reads as infinity or zero, as decimal parsing rounds.
    const auto e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // Negating last keeps the sign of zero and infinity: "-0" gives -0.0.
  return negative ? -value : value;
}

}  // namespace tarnel::engine
