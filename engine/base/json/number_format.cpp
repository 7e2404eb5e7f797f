/*
 * Turns integers and floats into JSON text inside the caller's buffer, with no heap allocation on
 * that path. format_float deals with non-finite values and zero itself, has std::to_chars produce
 * the shortest scientific form, splits that into digits and exponent, and lets lay_out write them
 * again in plain or exponent notation. The f64 and f32 entry points differ only in the value's
 * type and the range of exponents kept plain. describe_f64 shares none of this: it returns an
 * owned string and spells non-finite values out.
 */
#include "engine/base/json/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tarnel::engine::json {
namespace {

// Lays out shortest digits `digits` (no point, no sign) whose first digit has decimal exponent
// `exp10`, in plain notation when `exp10` is within [plain_min, plain_max].
std::string_view lay_out(bool negative, std::string_view digits, int exp10, int plain_min,
                         int plain_max, char* out) {
  char* p = out;
  if (negative) *p++ = '-';
  const int n = static_cast<int>(digits.size());
  if (exp10 >= plain_min && exp10 <= plain_max) {
    if (exp10 < 0) {
      *p++ = '0';
      *p++ = '.';
      // The first digit sits -exp10 places after the point, so one zero fewer goes before it:
      // digits 15 with exp10 -3 give 0.0015.
      for (int i = 0; i < -exp10 - 1; ++i) *p++ = '0';
      std::memcpy(p, digits.data(), digits.size());
      p += digits.size();
    } else if (n > exp10 + 1) {
      // exp10 + 1 digits stand before the point: 12345 with exp10 2 becomes 123.45.
      std::memcpy(p, digits.data(), static_cast<std::size_t>(exp10 + 1));
      p += exp10 + 1;
      *p++ = '.';
      std::memcpy(p, digits.data() + exp10 + 1, static_cast<std::size_t>(n - exp10 - 1));
      p += n - exp10 - 1;
    } else {
      std::memcpy(p, digits.data(), digits.size());
      p += digits.size();
      // Too few digits to reach the units place, so zeros fill it: 12 with exp10 3 becomes 1200.0.
      for (int i = n; i < exp10 + 1; ++i) *p++ = '0';
      *p++ = '.';
      *p++ = '0';
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits.data() + 1, digits.size() - 1);
      p += digits.size() - 1;
    }
    *p++ = 'e';
    *p++ = exp10 < 0 ? '-' : '+';
    // to_chars pads a scientific exponent to two digits; writing it as an integer drops the
    // padding, so 1e-07 comes out as 1e-7.
    auto r = std::to_chars(p, out + kNumberBufferSize, exp10 < 0 ? -exp10 : exp10);
    p = r.ptr;
  }
  return {out, static_cast<std::size_t>(p - out)};
}

// Splits the shortest scientific form "d[.ddd]e[+-]xx" into digits and exponent.
template <class F>
std::string_view format_float(F value, int plain_min, int plain_max, NumberBuffer& buffer) {
  if (!std::isfinite(value)) {
    std::memcpy(buffer.data(), "null", 4);
    return {buffer.data(), 4};
  }
  const bool negative = std::signbit(value);
  // Negative zero also compares equal to 0, so only the sign bit taken above tells the two apart.
  if (value == 0) {
    if (negative) {
      std::memcpy(buffer.data(), "-0.0", 4);
      return {buffer.data(), 4};
    }
    std::memcpy(buffer.data(), "0.0", 3);
    return {buffer.data(), 3};
  }
  char sci[48];
  // The overload follows F, so a float gets the digits of its own width: 0.1f gives 1e-01, where
  // its widened double would give 1.0000000149011612e-01.
  auto r = std::to_chars(sci, sci + sizeof(sci), negative ? -value : value,
                         std::chars_format::scientific);
  std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));
  const std::size_t e = text.find('e');
  char digits[24];
  std::size_t nd = 0;
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits[nd++] = text[i];
  }
  int exp10 = 0;
  std::string_view exp_text = text.substr(e + 1);
  const bool exp_negative = exp_text[0] == '-';
  // std::from_chars refuses a leading '+', so the sign is taken off here and applied afterwards.
  if (exp_text[0] == '+' || exp_text[0] == '-') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  if (exp_negative) exp10 = -exp10;
  return lay_out(negative, std::string_view(digits, nd), exp10, plain_min, plain_max,
                 buffer.data());
}

}  // namespace

std::string_view format_u64(std::uint64_t value, NumberBuffer& buffer) {
  auto r = std::to_chars(buffer.data(), buffer.data() + kNumberBufferSize, value);
  return {buffer.data(), static_cast<std::size_t>(r.ptr - buffer.data())};
}

std::string_view format_i64(std::int64_t value, NumberBuffer& buffer) {
  auto r = std::to_chars(buffer.data(), buffer.data() + kNumberBufferSize, value);
  return {buffer.data(), static_cast<std::size_t>(r.ptr - buffer.data())};
}

std::string_view format_f64(double value, NumberBuffer& buffer) {
  return format_float(value, -5, 15, buffer);
}

std::string_view format_f32(float value, NumberBuffer& buffer) {
  return format_float(value, -6, 12, buffer);
}

std::string describe_f64(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation is long at both ends of the range: the largest double has 309 digits and 5e-324
  // takes 326 characters.
  char text[400];
  auto r = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
  std::string out(text, r.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace tarnel::engine::json
