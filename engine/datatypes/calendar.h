#pragma once
// Proleptic-Gregorian calendar arithmetic on 64-bit day counts (day 0 is 1970-01-01), and the
// strftime-style date and time patterns of value texts: "%Y" (year, at least four digits; a sign
// outside 0..9999), "%m", "%d", "%H", "%M", "%S" (two digits) and "%.f" (the fraction of the
// second with its dot: 3, 6 or 9 digits as the nanoseconds need, nothing when zero). Any other
// character is literal. The year range exceeds std::chrono's, hence our own arithmetic.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

[[nodiscard]] constexpr bool is_leap_year(std::int64_t y) noexcept {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

[[nodiscard]] unsigned days_in_month(std::int64_t year, unsigned month) noexcept;

// Days since 1970-01-01. Requires: a valid date with |year| below 2^40.
[[nodiscard]] std::int64_t days_from_civil(CivilDate date) noexcept;
[[nodiscard]] CivilDate civil_from_days(std::int64_t days) noexcept;

// The 32-bit date value of a calendar date; none when the date is invalid or out of range.
[[nodiscard]] std::optional<Date> make_date(std::int64_t year, unsigned month, unsigned day);

// A timestamp of a date and a time of day; none when a field is out of range (a second of 60
// included).
[[nodiscard]] std::optional<Timestamp> make_timestamp(Date date, unsigned hour, unsigned minute,
                                                      unsigned second, std::uint32_t nanos = 0);

// Formats with a pattern as described above. A date has midnight as its time of day.
[[nodiscard]] std::string format_timestamp(const Timestamp& ts, std::string_view pattern);
[[nodiscard]] std::string format_date(Date date, std::string_view pattern);

// Reads the whole text with a pattern: "%Y" takes an optional sign and one or more digits, the
// two-digit fields one or two digits, "%.f" an optional dot with one to nine digits. None when
// the text does not match to its end, or a field is out of range.
[[nodiscard]] std::optional<Timestamp> parse_timestamp(std::string_view text,
                                                       std::string_view pattern);
// As `parse_timestamp`, for patterns without a time of day.
[[nodiscard]] std::optional<Date> parse_date(std::string_view text, std::string_view pattern);

}  // namespace tarnel::engine
