#include "engine/base/float_text.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace tarnel::engine {
namespace {

// One "C" locale for the life of the process; strtod_l with it ignores setlocale().
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

std::optional<double> read_decimal_double(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc()) return v;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // from_chars refuses out-of-range magnitudes; strtod rounds them to infinity, a subnormal or
  // zero.
  const std::string copy(text);
  const locale_t loc = c_locale();
  if (loc == static_cast<locale_t>(nullptr)) return std::nullopt;
  return strtod_l(copy.c_str(), nullptr, loc);
}

}  // namespace tarnel::engine
