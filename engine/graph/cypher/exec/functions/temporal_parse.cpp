/*
 * Turns date and date-time text into dates and wall-clock readings, and steps dates by months or
 * seconds. parse_datetime_text tries the strictest form first and falls through to looser ones,
 * ending in parse_date_text, which puts a refusal into words. Fields read from text meet in
 * temporal_date, which checks the year before make_date sees it; readings from parse_timestamp are
 * checked afterwards with date_in_range. No state is kept between calls, and failure comes back as
 * none, as a message or as the Failed kind.
 */
#include "engine/graph/cypher/exec/functions/temporal_parse.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <vector>

#include "engine/base/white_space.h"
#include "engine/datatypes/calendar.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::int64_t kParseSecondsPerDay = 86'400;

// Rounds toward minus infinity, where plain division rounds toward zero: -1 over 86400 gives -1,
// not 0. The remainders its callers derive stay non-negative for times before 1970 and for
// negative month counts. Both callers pass a positive divisor.
constexpr std::int64_t floor_quotient(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Empty text is refused, so a caller that gets true may look at the first character.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An optional sign, then decimal digits, within 32 bits.
std::optional<std::int32_t> read_year(std::string_view part) {
  std::string_view digits = part;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (!all_digits(digits)) return std::nullopt;
  std::int32_t value = 0;
  // from_chars reads a leading "-" itself but rejects "+", so a plus sign has to be stepped over
  // by hand.
  const char* first = part.front() == '+' ? part.data() + 1 : part.data();
  const auto [end, ec] = std::from_chars(first, part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// An optional "+", then decimal digits, within 32 bits unsigned.
std::optional<std::uint32_t> read_unsigned(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (!all_digits(part)) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

bool year_in_range(std::int64_t year) {
  return year >= kMinTemporalYear && year <= kMaxTemporalYear;
}

std::optional<std::uint32_t> two_digits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || !all_digits(text.substr(at, 2))) return std::nullopt;
  return static_cast<std::uint32_t>((text[at] - '0') * 10 + (text[at + 1] - '0'));
}

// RFC 3339: YYYY-MM-DD, "T" (or "t"), hh:mm:ss, an optional fraction, then "Z" (or "z") or
// +hh:mm / -hh:mm.
std::optional<ParsedDateTime> parse_rfc3339(std::string_view text) {
  // The shortest form, 2024-01-01T00:00:00Z, has 20 characters, so once the length holds the fixed
  // positions can be indexed directly.
  if (text.size() < 20 || !all_digits(text.substr(0, 4)) || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const auto month = two_digits(text, 5);
  const auto day = two_digits(text, 8);
  const auto hour = two_digits(text, 11);
  const auto minute = two_digits(text, 14);
  const auto second = two_digits(text, 17);
  if (!month || !day || !hour || !minute || !second) return std::nullopt;
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
      // Digits past the ninth are counted but dropped, so a long fraction is truncated, not
      // rounded. The loop below pads a short one: ".5" reads 5 and becomes 500000000.
      if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[at] - '0');
    }
    if (digits == 0) return std::nullopt;
    for (; digits < 9; ++digits) nanos *= 10;
  }
  std::int32_t offset = 0;
  const std::string_view zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto oh = two_digits(zone, 1);
    const auto om = two_digits(zone, 4);
    if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
    // "-05:30" gives -(18000 + 1800) = -19800. The offset is recorded beside the wall clock and
    // not applied to it, so a UTC reading still needs it subtracted.
    offset = static_cast<std::int32_t>(*oh * 3600 + *om * 60) * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const int year =
      (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  const auto date = temporal_date(year, *month, *day);
  if (!date) return std::nullopt;
  const auto wall = make_timestamp(*date, *hour, *minute, *second, nanos);
  if (!wall) return std::nullopt;
  return ParsedDateTime{ParsedDateTime::Kind::WithOffset, *wall, offset};
}

std::optional<Timestamp> naive_reading(std::string_view text) {
  for (const std::string_view pattern : {"%Y-%m-%dT%H:%M:%S%.f", "%Y-%m-%dT%H:%M"}) {
    // The range check is needed here because parse_timestamp builds the date without going through
    // temporal_date.
    if (auto ts = parse_timestamp(text, pattern); ts && date_in_range(ts->date)) return ts;
  }
  return std::nullopt;
}

}  // namespace

bool date_in_range(Date date) { return year_in_range(civil_from_days(date.days).year); }

std::optional<Date> temporal_date(std::int64_t year, unsigned month, unsigned day) {
  if (!year_in_range(year)) return std::nullopt;
  return make_date(year, month, day);
}

Result<DateKey, std::string> parse_date_text(std::string_view input) {
  const std::string_view text = trim_white_space(input);
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  // Splits at each "-" and keeps empty parts, so "2024-" has an empty month and is refused, and
  // empty text has one empty part and fails as a year.
  for (std::size_t at = text.find('-'); at != std::string_view::npos; at = text.find('-', from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  if (parts.size() > 3) {
    return std::unexpected(
        fmt::format("Invalid date string '{}'. Expected: 'YYYY', 'YYYY-M', or 'YYYY-M-D'", input));
  }
  const auto year = read_year(parts[0]);
  if (!year) {
    return std::unexpected(fmt::format("Invalid year '{}' in date string '{}'", parts[0], input));
  }
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  if (parts.size() >= 2) {
    const auto m = read_unsigned(parts[1]);
    if (!m) {
      return std::unexpected(
          fmt::format("Invalid month '{}' in date string '{}'", parts[1], input));
    }
    month = *m;
  }
  if (parts.size() == 3) {
    const auto d = read_unsigned(parts[2]);
    if (!d) {
      return std::unexpected(fmt::format("Invalid day '{}' in date string '{}'", parts[2], input));
    }
    day = *d;
  }
  // Values such as month 13 pass the digit checks above and are caught here. The number of parts
  // then picks the message or the precision: "2024-3" becomes 2024-03-01 with Month.
  const auto date = temporal_date(*year, month, day);
  switch (parts.size()) {
    case 1:
      if (!date) return std::unexpected(fmt::format("Invalid date: year {} out of range", *year));
      return DateKey{*date, DatePrecision::Year};
    case 2:
      if (!date) {
        return std::unexpected(fmt::format("Invalid date: {}-{} out of range", *year, month));
      }
      return DateKey{*date, DatePrecision::Month};
    default:
      if (!date) {
        return std::unexpected(
            fmt::format("Invalid date: {}-{}-{} out of range", *year, month, day));
      }
      return DateKey{*date, DatePrecision::Day};
  }
}

ParsedDateTime parse_datetime_text(std::string_view input) {
  const std::string_view text = trim_white_space(input);
  if (auto with_offset = parse_rfc3339(text)) return *with_offset;
  if (auto naive = naive_reading(text)) return {ParsedDateTime::Kind::Naive, *naive, 0};
  const std::size_t dash = text.find('-');
  // A year of five or more digits gets an explicit plus sign for a second attempt, so
  // "12024-01-01T00:00" is retried as "+12024-01-01T00:00".
  if (dash != std::string_view::npos && dash > 4 && all_digits(text.substr(0, dash))) {
    if (auto naive = naive_reading("+" + std::string(text))) {
      return {ParsedDateTime::Kind::Naive, *naive, 0};
    }
  }
  // A text with a "T" was meant as a date-time, so it fails here and does not reach the date-key
  // reader. The empty braces give the default kind, Failed.
  if (text.find('T') != std::string_view::npos) return {};
  auto key = parse_date_text(text);
  if (!key) return {};
  return {ParsedDateTime::Kind::Naive, Timestamp{key->date, 0, 0}, 0};
}

Date date_period_end(Date date, DatePrecision precision) {
  const CivilDate c = civil_from_days(date.days);
  std::optional<Date> end;
  if (precision == DatePrecision::Year) end = temporal_date(c.year, 12, 31);
  if (precision == DatePrecision::Month) {
    end = temporal_date(c.year, c.month, days_in_month(c.year, c.month));
  }
  // Day leaves the end unset and so returns the date itself, as does a date whose year is out of
  // range.
  return end.value_or(date);
}

std::optional<Date> add_months_clamped(Date date, std::int64_t months) {
  if (months < std::numeric_limits<std::int32_t>::min() ||
      months > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const CivilDate c = civil_from_days(date.days);
  // Counts months from year 0 so that a step may cross years in either direction. 2024-01-31 plus
  // 1 gives 24289, which is year 2024, month 2, and the day is clamped from 31 to 29; minus 1
  // gives 24287, which is December 2023.
  const std::int64_t index = c.year * 12 + (c.month - 1) + months;
  const std::int64_t year = floor_quotient(index, 12);
  const auto month = static_cast<unsigned>(index - year * 12 + 1);
  if (!year_in_range(year)) return std::nullopt;
  return temporal_date(year, month, std::min(c.day, days_in_month(year, month)));
}

// The day count is widened to 64 bits before the multiplication, which would overflow 32 bits for
// dates only decades from 1970. Nanoseconds are left out, so a round trip has to carry them
// separately.
std::int64_t timestamp_seconds(const Timestamp& ts) {
  return std::int64_t{ts.date.days} * kParseSecondsPerDay + ts.seconds_of_day;
}

std::optional<Timestamp> timestamp_from_seconds(std::int64_t seconds, std::uint32_t nanoseconds) {
  const std::int64_t days = floor_quotient(seconds, kParseSecondsPerDay);
  // Checked before the cast below, which would otherwise wrap a distant day count into a plausible
  // date.
  if (days < std::numeric_limits<std::int32_t>::min() ||
      days > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  const Date date{static_cast<std::int32_t>(days)};
  if (!date_in_range(date)) return std::nullopt;
  // The floored day count keeps the second of the day within 0 to 86399: -1 second is day -1,
  // second 86399, or 1969-12-31T23:59:59.
  return Timestamp{date, static_cast<std::uint32_t>(seconds - days * kParseSecondsPerDay),
                   nanoseconds};
}

}  // namespace tarnel::engine::cypher
