#pragma once
// The date and date-time readings of the temporal functions, and the calendar steps they share
// with the timeseries functions. Dates are proleptic Gregorian with years from -262,144 to
// 262,143; a result outside that range is none.
//
// The date-key parser reads 'YYYY', 'YYYY-M' or 'YYYY-M-D' (surrounding white space ignored,
// leading zeros and one-digit months and days accepted) and says how much of the date it spelled
// out. The date-time parser tries RFC 3339 with an offset, then "%Y-%m-%dT%H:%M:%S%.f" and
// "%Y-%m-%dT%H:%M" (also with a "+" before a year of five or more digits), then, for a text
// without an upper-case "T", the date-key parser at midnight.
//
// Pure functions; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/result.h"
#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

inline constexpr std::int64_t kMinTemporalYear = -262'144;
inline constexpr std::int64_t kMaxTemporalYear = 262'143;

// How much of a date a text spelled out.
enum class DatePrecision : std::uint8_t { Year = 0, Month = 1, Day = 2 };

struct DateKey {
  Date date;
  DatePrecision precision = DatePrecision::Day;
};

// A date key, or the message that says why the text is not one.
[[nodiscard]] Result<DateKey, std::string> parse_date_text(std::string_view text);

struct ParsedDateTime {
  enum class Kind : std::uint8_t { Naive, WithOffset, Failed };
  Kind kind = Kind::Failed;
  Timestamp wall_clock;             // as written
  std::int32_t offset_seconds = 0;  // east of UTC; WithOffset only
};

[[nodiscard]] ParsedDateTime parse_datetime_text(std::string_view text);

// The last day of the date's year (Year), of its month (Month), or the date itself (Day).
[[nodiscard]] Date date_period_end(Date date, DatePrecision precision);

// The same day of the month `months` later, clamped to the target month's last day; none when
// `months` does not fit in 32 bits or the result is out of range.
[[nodiscard]] std::optional<Date> add_months_clamped(Date date, std::int64_t months);

// Whether a date lies within the years above.
[[nodiscard]] bool date_in_range(Date date);

// A date from its fields; none when invalid or out of range.
[[nodiscard]] std::optional<Date> temporal_date(std::int64_t year, unsigned month, unsigned day);

// Whole seconds since 1970-01-01T00:00:00 of a reading, and back; none when out of range.
[[nodiscard]] std::int64_t timestamp_seconds(const Timestamp& ts);
[[nodiscard]] std::optional<Timestamp> timestamp_from_seconds(std::int64_t seconds,
                                                              std::uint32_t nanoseconds);

}  // namespace tarnel::engine::cypher
