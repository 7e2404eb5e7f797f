/*
 * Calls that make, compare and shift dates, timestamps and durations are picked by lower-case
 * name, and an unknown name gives none. Differences are taken between two timestamps, with a date
 * read as its midnight, and go through one helper that yields whole seconds. Dates are shifted as
 * day or month counts, and a shift or truncation that has no valid result gives Null. Text that
 * cannot be parsed also gives Null, while a wrong argument count or an unsupported kind is an
 * error. The current time is the system's local wall clock, stored without its offset.
 */
#include "engine/graph/cypher/exec/functions/temporal.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

#include "engine/datatypes/calendar.h"
#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/exec/functions/temporal_parse.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Division rounded down, where the built-in one rounds toward zero. For -1 nanosecond over a
// second it gives 0 - 1 = -1, which leaves a fraction of 999,999,999, so instants before 1970
// still have a fraction that fits the unsigned field.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The system clock in UTC plus the system time zone's offset at that instant.
std::optional<Timestamp> local_now() {
  const std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  const std::int64_t seconds = floor_div(nanos, kNanosPerSecond);
  const auto fraction = static_cast<std::uint32_t>(nanos - seconds * kNanosPerSecond);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The offset is looked up for this very instant, so daylight saving is taken into account. If
  // the conversion fails the offset is 0 and the reading stays in UTC.
  const std::int64_t offset = localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
  return timestamp_from_seconds(seconds + offset, fraction);
}

Value timestamp_or_null(std::optional<Timestamp> ts) {
  return ts ? Value::timestamp(*ts) : Value::null();
}

// A date at midnight, or a timestamp as it is; none for other kinds.
std::optional<Timestamp> reading_of(const Value& v) {
  if (v.kind() == ValueKind::DateTime) return Timestamp{v.as_date_time(), 0, 0};
  if (v.kind() == ValueKind::Timestamp) return v.as_timestamp();
  return std::nullopt;
}

// Whole seconds from `from` to `to`, truncated toward zero.
std::int64_t whole_seconds_between(const Timestamp& from, const Timestamp& to) {
  // The fractions must take part before the division: from 0.9 s to 2.0 s is 2 s minus 900,000,000
  // ns, which is 1.1 s and gives 1, not 2. The 128-bit type is needed because 64-bit nanoseconds
  // run out after about 292 years.
  const __int128 nanos =
      static_cast<__int128>(timestamp_seconds(to) - timestamp_seconds(from)) * kNanosPerSecond +
      (static_cast<std::int64_t>(to.nanoseconds) - static_cast<std::int64_t>(from.nanoseconds));
  return static_cast<std::int64_t>(nanos / kNanosPerSecond);
}

// A date or Null passes through unchanged. A Timestamp is not cut down to its date but falls to
// the error, like any other kind.
EvalResult date_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return function_error("date() requires 1 argument: date('2020-01-15')");
  TARNEL_TRY(Value v, evaluate_expression(ex, args[0], row));
  switch (v.kind()) {
    case ValueKind::String: {
      const auto key = parse_date_text(v.as_string());
      return key ? Value::date_time(key->date) : Value::null();
    }
    case ValueKind::DateTime:
    case ValueKind::Null:
      return v;
    default:
      return function_error(
          fmt::format("date() argument must be a string, got {}", debug_string(v)));
  }
}

EvalResult datetime_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() > 1) {
    return function_error(
        "datetime() requires 0 or 1 argument: datetime() or datetime('2024-03-15T10:30:00')");
  }
  if (args.empty()) return timestamp_or_null(local_now());
  TARNEL_TRY(Value v, evaluate_expression(ex, args[0], row));
  switch (v.kind()) {
    case ValueKind::String: {
      const ParsedDateTime parsed = parse_datetime_text(v.as_string());
      // Text without an offset is stored as written. Text with one is moved to UTC by subtracting
      // it: 10:30 with an offset of 7200 seconds becomes 08:30.
      if (parsed.kind == ParsedDateTime::Kind::Naive) return Value::timestamp(parsed.wall_clock);
      if (parsed.kind == ParsedDateTime::Kind::Failed) return Value::null();
      return timestamp_or_null(
          timestamp_from_seconds(timestamp_seconds(parsed.wall_clock) - parsed.offset_seconds,
                                 parsed.wall_clock.nanoseconds));
    }
    case ValueKind::DateTime:
      return Value::timestamp(Timestamp{v.as_date_time(), 0, 0});
    case ValueKind::Timestamp:
    case ValueKind::Null:
      return v;
    default:
      return function_error(
          fmt::format("datetime() argument must be a string, got {}", debug_string(v)));
  }
}

// The fraction of a second and the date are dropped, because only hours, minutes and seconds are
// written.
Value time_of_day_text(const Timestamp& ts) {
  return Value::string(format_timestamp(ts, "%H:%M:%S"));
}

// localdatetime (a Timestamp) and localtime and time (the time of day as text).
EvalResult local_temporal_call(const CypherExecutor& ex, std::string_view name, Args args,
                               const ResultRow& row) {
  if (args.size() > 1)
    return function_error("local temporal functions take 0 or 1 string argument");
  // One flag serves both localtime and time, which behave alike here.
  const bool time_of_day = name != "localdatetime";
  if (args.empty()) {
    const std::optional<Timestamp> now = local_now();
    if (!now) return Value::null();
    return time_of_day ? time_of_day_text(*now) : Value::timestamp(*now);
  }
  TARNEL_TRY(const Value v, evaluate_expression(ex, args[0], row));
  if (v.is_null()) return Value::null();
  if (v.kind() != ValueKind::String) {
    return function_error("local temporal argument must be a string");
  }
  if (!time_of_day) {
    const ParsedDateTime parsed = parse_datetime_text(v.as_string());
    if (parsed.kind == ParsedDateTime::Kind::Failed) return Value::null();
    // An offset in the text is ignored, unlike in datetime(): 10:30 with an offset of 7200 seconds
    // stays 10:30.
    return Value::timestamp(parsed.wall_clock);
  }
  // The longer pattern is tried first, then the one without seconds. Either way the answer is
  // written again in the full hour, minute and second form, and text that fits neither gives Null.
  for (const std::string_view pattern : {"%H:%M:%S", "%H:%M"}) {
    if (auto ts = parse_timestamp(v.as_string(), pattern)) return time_of_day_text(*ts);
  }
  return Value::null();
}

EvalResult date_diff_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return function_error("date_diff() requires 2 date arguments");
  TARNEL_TRY(const Value a, evaluate_expression(ex, args[0], row));
  TARNEL_TRY(const Value b, evaluate_expression(ex, args[1], row));
  // Null is tested before the kinds, so a Null beside an unsupported kind gives Null and not the
  // error.
  if (a.is_null() || b.is_null()) return Value::null();
  const auto first = reading_of(a);
  const auto second = reading_of(b);
  if (!first || !second) return function_error("date_diff() arguments must be dates");
  // The operands are swapped, so the result is the first argument minus the second: March 10
  // against March 1 gives 9. Partial days are cut toward zero, so 36 hours count as 1 and -36
  // hours as -1.
  return Value::int64(whole_seconds_between(*second, *first) / kSecondsPerDay);
}

EvalResult duration_between_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) {
    return function_error("duration.between() requires 2 datetime arguments");
  }
  TARNEL_TRY(const Value a, evaluate_expression(ex, args[0], row));
  TARNEL_TRY(const Value b, evaluate_expression(ex, args[1], row));
  if (a.is_null() || b.is_null()) return Value::null();
  const auto first = reading_of(a);
  const auto second = reading_of(b);
  if (!first || !second) {
    return function_error("duration.between() arguments must be datetime values");
  }
  // Runs from the first argument to the second, the opposite direction to date_diff, and loses any
  // fraction of a second.
  const std::int64_t seconds = whole_seconds_between(*first, *second);
  const std::int64_t days = seconds / kSecondsPerDay;
  if (days < std::numeric_limits<std::int32_t>::min() ||
      days > std::numeric_limits<std::int32_t>::max()) {
    return function_error("duration.between() day component exceeds the supported i32 range");
  }
  // Days are never turned into months, so the month part is 0. Days and leftover seconds share a
  // sign: 90,000 seconds become 1 day and 3,600 seconds, and -90,000 become -1 day and -3,600
  // seconds.
  return Value::duration(
      Duration{0, static_cast<std::int32_t>(days), seconds - days * kSecondsPerDay});
}

// A duration map's number: an Int64, an integral finite Float64 within the Int64 range, or Null
// as 0.
std::optional<std::int64_t> duration_number(const Value& v) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (v.kind() == ValueKind::Int64) return v.as_int64();
  if (v.is_null()) return 0;
  if (v.kind() == ValueKind::Float64) {
    const double x = v.as_float64();
    // The upper bound is strict because 2^63 itself does not fit an Int64, while -2^63 does.
    // Casting a value outside the range would be undefined behaviour, so these tests must come
    // before the cast. 2.0 is accepted and 2.5 is not.
    if (std::isfinite(x) && x == std::trunc(x) && x >= -kTwoTo63 && x < kTwoTo63) {
      return static_cast<std::int64_t>(x);
    }
  }
  return std::nullopt;
}

EvalResult duration_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) {
    return function_error("duration() requires 1 map argument: duration({days: N})");
  }
  // The syntax itself is inspected, so a map that arrives through a variable or another expression
  // is refused even if it would evaluate to a map.
  const auto* map = args[0].as<Expression::MapLiteral>();
  if (map == nullptr) {
    return function_error("duration() requires a map literal: duration({days: N})");
  }
  std::int64_t months = 0;
  std::int64_t days = 0;
  std::int64_t seconds = 0;
  // Entries are evaluated in the map's order and add up within three totals: one year and two
  // months make 14 months, one week and three days make 10 days, one hour and 30 minutes make
  // 5,400 seconds. The first bad value or unknown key ends the call. An empty map gives a zero
  // duration.
  for (const auto& [key, expression] : map->entries) {
    TARNEL_TRY(const Value v, evaluate_expression(ex, expression, row));
    const std::optional<std::int64_t> number = duration_number(v);
    if (!number) return function_error(fmt::format("duration({{{}: ...}}) expects a number", key));
    std::int64_t* target = nullptr;
    std::int64_t factor = 1;
    if (key == "years") {
      target = &months;
      factor = 12;
    } else if (key == "months") {
      target = &months;
    } else if (key == "weeks") {
      target = &days;
      factor = 7;
    } else if (key == "days") {
      target = &days;
    } else if (key == "hours") {
      target = &seconds;
      factor = 3600;
    } else if (key == "minutes") {
      target = &seconds;
      factor = 60;
    } else if (key == "seconds") {
      target = &seconds;
    } else {
      return function_error(fmt::format(
          "duration(): unknown key '{}' (expected years/months/weeks/days/hours/minutes/seconds)",
          key));
    }
    std::int64_t scaled = 0;
    // The scaling is checked before the addition, and both stop at the Int64 limits. A wrapped
    // total is never used, because the call returns at once.
    if (__builtin_mul_overflow(*number, factor, &scaled) ||
        __builtin_add_overflow(*target, scaled, target)) {
      return function_error(fmt::format("duration() {} component overflow", key));
    }
  }
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Only the final sums are held to 32 bits, so large entries of opposite sign may cancel out.
  // Seconds stay 64-bit and need no such check.
  if (months < kMin || months > kMax) {
    return function_error("duration() calendar months exceed the supported i32 range");
  }
  if (days < kMin || days > kMax) {
    return function_error("duration() calendar days exceed the supported i32 range");
  }
  return Value::duration(
      Duration{static_cast<std::int32_t>(months), static_cast<std::int32_t>(days), seconds});
}

std::optional<Date> add_days(Date date, std::int64_t n) {
  std::int64_t span = 0;
  // The product is used only for its overflow test. Passing it bounds n to roughly 10^14 in size,
  // so the addition of the date's days below cannot overflow.
  if (__builtin_mul_overflow(n, kSecondsPerDay, &span)) return std::nullopt;
  const std::int64_t days = std::int64_t{date.days} + n;
  if (days < std::numeric_limits<std::int32_t>::min() ||
      days > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  // The 32-bit test has to come before this cast, and date_in_range then applies the narrower
  // limits of a date.
  const Date result{static_cast<std::int32_t>(days)};
  return date_in_range(result) ? std::optional(result) : std::nullopt;
}

// Years become months, so they follow the same clamping as add_months; a count too large to
// multiply by 12 gives none.
std::optional<Date> add_years(Date date, std::int64_t n) {
  std::int64_t months = 0;
  if (__builtin_mul_overflow(n, std::int64_t{12}, &months)) return std::nullopt;
  return add_months_clamped(date, months);
}

// add_days, add_months and add_years: (date, integer); Null on either side gives Null.
EvalResult shift_call(const CypherExecutor& ex, std::string_view name, Args args,
                      const ResultRow& row) {
  // Relies on the name starting with the four characters 'add_', which the dispatcher below
  // ensures by passing only the three names.
  const std::string_view unit = name.substr(4);  // days, months or years
  if (args.size() != 2) {
    return function_error(fmt::format("{}() requires 2 args: {}(date, n_{})", name, name, unit));
  }
  TARNEL_TRY(const Value date, evaluate_expression(ex, args[0], row));
  TARNEL_TRY(const Value n, evaluate_expression(ex, args[1], row));
  if (date.is_null() || n.is_null()) return Value::null();
  // Only a plain date can be shifted; a Timestamp is an error, and so is a Float64 count, even an
  // integral one.
  if (date.kind() != ValueKind::DateTime || n.kind() != ValueKind::Int64) {
    return function_error(fmt::format("{}() expects (date, integer)", name));
  }
  std::optional<Date> result;
  if (unit == "days") result = add_days(date.as_date_time(), n.as_int64());
  if (unit == "months") result = add_months_clamped(date.as_date_time(), n.as_int64());
  if (unit == "years") result = add_years(date.as_date_time(), n.as_int64());
  return result ? Value::date_time(*result) : Value::null();
}

// Expects a unit that date_truncate_call has already checked, and a day unit never reaches it:
// whatever is not a week or month is cut to January 1.
std::optional<Date> truncated(Date date, std::string_view unit) {
  const CivilDate c = civil_from_days(date.days);
  if (unit == "week" || unit == "weeks") {
    // 1970-01-01 was a Thursday: three days after a Monday.
    const std::int64_t since_monday = (std::int64_t{date.days} + 3) % 7;
    // The remainder is negative for dates well before 1970, so 7 is added to bring it back to 0 to
    // 6. Day 0 goes back 3 days to Monday 1969-12-29; Sunday 1969-12-28, day -4, gives -1, then 6,
    // and goes back to 1969-12-22.
    return add_days(date, -(since_monday < 0 ? since_monday + 7 : since_monday));
  }
  if (unit == "month" || unit == "months") return temporal_date(c.year, c.month, 1);
  return temporal_date(c.year, 1, 1);
}

EvalResult date_truncate_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) {
    return function_error(
        "date_truncate() requires 2 args: date_truncate(date, 'year'|'month'|'week'|'day')");
  }
  TARNEL_TRY(const Value date, evaluate_expression(ex, args[0], row));
  TARNEL_TRY(const Value unit, evaluate_expression(ex, args[1], row));
  if (date.is_null() || unit.is_null()) return Value::null();
  if (date.kind() != ValueKind::DateTime || unit.kind() != ValueKind::String) {
    return function_error("date_truncate() expects (date, string)");
  }
  const std::string_view u = unit.as_string();
  // The date is already whole days, so it is returned unchanged. Units are compared exactly, so
  // 'Day' is refused below.
  if (u == "day" || u == "days") return date;
  if (u != "week" && u != "weeks" && u != "month" && u != "months" && u != "year" && u != "years") {
    return function_error(
        fmt::format("date_truncate() unit must be year/month/week/day, got '{}'", u));
  }
  const std::optional<Date> result = truncated(date.as_date_time(), u);
  // Null when the start of the period is not a valid date, which can happen at the lower edge of
  // the range.
  return result ? Value::date_time(*result) : Value::null();
}

}  // namespace

// Names must arrive in lower case, since they are compared exactly. An empty outcome means the
// name is not handled here, which differs from a call that ran and returned Null.
FamilyOutcome inline_temporal_function(const CypherExecutor& executor, std::string_view name,
                                       Args args, const ResultRow& row) {
  if (name == "date") return date_call(executor, args, row);
  if (name == "datetime") return datetime_call(executor, args, row);
  if (name == "localdatetime" || name == "localtime" || name == "time") {
    return local_temporal_call(executor, name, args, row);
  }
  if (name == "date_diff" || name == "datediff") return date_diff_call(executor, args, row);
  if (name == "duration") return duration_call(executor, args, row);
  if (name == "duration.between") return duration_between_call(executor, args, row);
  if (name == "add_days" || name == "add_months" || name == "add_years") {
    return shift_call(executor, name, args, row);
  }
  if (name == "date_truncate") return date_truncate_call(executor, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
