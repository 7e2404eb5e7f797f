/*
 * Evaluates the binary operators by testing the operand kinds in a fixed order and handing
 * calendar and duration pairs to checked helpers. The order carries meaning: lists come before
 * every other kind in an addition, and integer pairs come before the general number case, so that
 * they stay exact. Date and timestamp shifts that leave the calendar range give Null, while
 * integer and duration overflow gives an error text. Size limits are tested before a joined list
 * or text is built.
 */
#include "engine/graph/cypher/exec/expression/operators.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/calendar.h"
#include "engine/graph/cypher/values/collection_limit.h"
#include "engine/graph/cypher/values/list_footprint.h"
#include "engine/graph/cypher/values/numeric_conversions.h"
#include "engine/graph/cypher/values/text_form.h"

namespace tarnel::engine::cypher {
namespace {

using Outcome = Result<Value, std::string>;

constexpr std::int64_t kSecondsPerDay = 86400;

// The day numbers of the first and last date a DateTime holds.
const std::int64_t kMinDays = days_from_civil(CivilDate{-262144, 1, 1});
// Both bounds lie within 100 million days of day 0, so a day number that passed the range test
// fits the 32-bit field it is cast to.
const std::int64_t kMaxDays = days_from_civil(CivilDate{262143, 12, 31});

bool both(const Value& a, const Value& b, ValueKind k) { return a.kind() == k && b.kind() == k; }
// Matches the kinds in this order only, so an operator that accepts both orders tests twice with
// the operands exchanged.
bool pair(const Value& a, ValueKind ka, const Value& b, ValueKind kb) {
  return a.kind() == ka && b.kind() == kb;
}

// For example "Integer overflow in addition: 9223372036854775807 + 1 is outside the 64-bit integer
// range".
std::string overflow(std::string_view word, std::int64_t l, std::string_view symbol,
                     std::int64_t r) {
  return fmt::format("Integer overflow in {}: {} {} {} is outside the 64-bit integer range", word,
                     l, symbol, r);
}

// A day count that can also be expressed in seconds; the seconds themselves are not needed.
bool day_count_in_span(std::int64_t days) {
  // The largest count that passes is 106,751,991,167,300 days; one more day no longer fits 64-bit
  // seconds.
  std::int64_t seconds = 0;
  return !__builtin_mul_overflow(days, kSecondsPerDay, &seconds);
}

// The date `days` after `date`, Null when the count or the result leaves the range.
Value shift_date(Date date, std::int64_t days) {
  if (!day_count_in_span(days)) return Value::null();
  std::int64_t result = 0;
  if (__builtin_add_overflow(std::int64_t{date.days}, days, &result)) return Value::null();
  if (result < kMinDays || result > kMaxDays) return Value::null();
  return Value::date_time(Date{static_cast<std::int32_t>(result)});
}

// The timestamp `days` and `seconds` after `ts`, Null when it leaves the range.
Value shift_timestamp(const Timestamp& ts, std::int64_t days, std::int64_t seconds) {
  if (!day_count_in_span(days)) return Value::null();
  // The day part alone can come close to the 64-bit limit, and the caller's seconds are a full
  // 64-bit number on top, so the sum needs 128 bits.
  const __int128 total =
      (static_cast<__int128>(ts.date.days) + days) * kSecondsPerDay + ts.seconds_of_day + seconds;
  __int128 day = total / kSecondsPerDay;
  __int128 second = total % kSecondsPerDay;
  // C++ division truncates toward zero, but a time of day must not be negative, so a day is
  // borrowed. One second before midnight of day 0 has total -1, which splits into day 0 and second
  // -1 and becomes day -1, second 86399. The borrow comes before the range test because it can
  // move the day below the first one allowed.
  if (second < 0) {
    second += kSecondsPerDay;
    --day;
  }
  if (day < kMinDays || day > kMaxDays) return Value::null();
  // Shifts are whole seconds, so the nanoseconds carry over unchanged.
  return Value::timestamp(Timestamp{Date{static_cast<std::int32_t>(day)},
                                    static_cast<std::uint32_t>(second), ts.nanoseconds});
}

// A duration's date part in days: months as 30 days each.
std::int64_t duration_days(const Duration& d) {
  // 2 months and 3 days give 63. The duration's seconds are not included; timestamp shifts pass
  // them separately. Widening to 64 bits first keeps the product of a 32-bit month count and 30
  // from overflowing.
  return std::int64_t{d.months} * 30 + std::int64_t{d.days};
}

// Adds or subtracts month, day and second separately, each checked in its own width. Nothing
// carries from one component to another: 20 days plus 20 days stays 40 days and does not become a
// month. When several components overflow, the error names the first in the order month, day,
// second.
Outcome combine_durations(const Duration& a, const Duration& b, bool subtract,
                          std::string_view word) {
  Duration r;
  const bool months_overflow = subtract ? __builtin_sub_overflow(a.months, b.months, &r.months)
                                        : __builtin_add_overflow(a.months, b.months, &r.months);
  if (months_overflow) {
    return std::unexpected(fmt::format("Duration month component overflow during {}", word));
  }
  const bool days_overflow = subtract ? __builtin_sub_overflow(a.days, b.days, &r.days)
                                      : __builtin_add_overflow(a.days, b.days, &r.days);
  if (days_overflow) {
    return std::unexpected(fmt::format("Duration day component overflow during {}", word));
  }
  const bool seconds_overflow = subtract ? __builtin_sub_overflow(a.seconds, b.seconds, &r.seconds)
                                         : __builtin_add_overflow(a.seconds, b.seconds, &r.seconds);
  if (seconds_overflow) {
    return std::unexpected(fmt::format("Duration second component overflow during {}", word));
  }
  return Value::duration(r);
}

Outcome scale_duration(const Duration& d, std::int64_t n) {
  Duration r;
  std::int64_t months = 0;
  // The product is formed in 64 bits and then held against the 32-bit range of the field. 2 months
  // times 1,100,000,000 is 2,200,000,000, which fits 64 bits but exceeds 2,147,483,647 and is
  // refused. The range tests run only when the multiplication itself did not overflow.
  if (__builtin_mul_overflow(std::int64_t{d.months}, n, &months) ||
      months < std::numeric_limits<std::int32_t>::min() ||
      months > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(std::string("Duration month component overflow during multiplication"));
  }
  std::int64_t days = 0;
  if (__builtin_mul_overflow(std::int64_t{d.days}, n, &days) ||
      days < std::numeric_limits<std::int32_t>::min() ||
      days > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(std::string("Duration day component overflow during multiplication"));
  }
  // Seconds are 64-bit already, so the overflow test of the multiplication is enough.
  if (__builtin_mul_overflow(d.seconds, n, &r.seconds)) {
    return std::unexpected(std::string("Duration second component overflow during multiplication"));
  }
  r.months = static_cast<std::int32_t>(months);
  r.days = static_cast<std::int32_t>(days);
  return Value::duration(r);
}

std::vector<Value> appended(const std::vector<Value>& head, const Value& tail) {
  std::vector<Value> items;
  items.reserve(head.size() + 1);
  items.insert(items.end(), head.begin(), head.end());
  items.push_back(tail);
  return items;
}

// A + that doubles a text in a reduce reaches gigabytes within about thirty steps, and the failed
// allocation would end the process; such a result is refused before it is built.
std::size_t text_bytes(const Value& v) {
  return v.kind() == ValueKind::String ? v.as_string().size() : 0;
}

// Returns the error text when the result would be too large, none when it may be built. Only
// String operands are counted; an operand of another kind adds 0 bytes. A sum of exactly the limit
// is allowed.
std::optional<std::string> oversized_text(const Value& l, const Value& r) {
  const std::uint64_t bytes = std::uint64_t{text_bytes(l)} + text_bytes(r);
  if (bytes <= kCollectionSafetyBytes) return std::nullopt;
  return fmt::format(
      "String concatenation would materialize {} bytes, exceeding the 256 MiB collection safety "
      "limit",
      bytes);
}

// Neither operand has to be a String: a value of another kind contributes its text form. Callers
// deal with Null and the size limit beforehand.
Value joined_text(const Value& left, const Value& right) {
  std::string text;
  append_value_text_form(text, left);
  append_value_text_form(text, right);
  return Value::string(text);
}

}  // namespace

// Lists are handled first, so a list absorbs an operand of any kind; then come calendar and
// duration pairs, integers, texts and mixed numbers. Each later test relies on the earlier ones
// having returned, and a pair that matches none gives Null.
Outcome value_add(const Value& l, const Value& r) {
  using K = ValueKind;
  if (l.kind() == K::List || r.kind() == K::List) {
    const auto side = [](const Value& v) {
      // A list is measured by its elements and a lone operand as the one item it will become, so
      // the sum describes the joined list before memory is reserved for it.
      return v.kind() == K::List ? list_elements_footprint(v.as_list()) : list_item_footprint(v);
    };
    if (auto refused = list_footprint_refusal("List concatenation", side(l) + side(r))) {
      return std::unexpected(std::move(*refused));
    }
  }
  if (both(l, r, K::List)) {
    std::vector<Value> items;
    items.reserve(l.as_list().size() + r.as_list().size());
    items.insert(items.end(), l.as_list().begin(), l.as_list().end());
    items.insert(items.end(), r.as_list().begin(), r.as_list().end());
    return Value::list(std::move(items));
  }
  // The other operand becomes a single element, Null included: [1, 2] + null gives [1, 2, null],
  // not Null.
  if (l.kind() == K::List) return Value::list(appended(l.as_list(), r));
  // The operand order is kept: 0 + [1, 2] gives [0, 1, 2].
  if (r.kind() == K::List) {
    std::vector<Value> items;
    items.reserve(r.as_list().size() + 1);
    items.push_back(l);
    items.insert(items.end(), r.as_list().begin(), r.as_list().end());
    return Value::list(std::move(items));
  }
  if (pair(l, K::DateTime, r, K::Int64)) return shift_date(l.as_date_time(), r.as_int64());
  if (pair(l, K::Int64, r, K::DateTime)) return shift_date(r.as_date_time(), l.as_int64());
  if (pair(l, K::Timestamp, r, K::Int64)) return shift_timestamp(l.as_timestamp(), r.as_int64(), 0);
  if (pair(l, K::Int64, r, K::Timestamp)) return shift_timestamp(r.as_timestamp(), l.as_int64(), 0);
  // Only the months and days of a duration move a date. Its seconds are ignored, even when they
  // amount to a day or more.
  if (pair(l, K::DateTime, r, K::Duration)) {
    return shift_date(l.as_date_time(), duration_days(r.as_duration()));
  }
  if (pair(l, K::Duration, r, K::DateTime)) {
    return shift_date(r.as_date_time(), duration_days(l.as_duration()));
  }
  if (pair(l, K::Timestamp, r, K::Duration)) {
    return shift_timestamp(l.as_timestamp(), duration_days(r.as_duration()),
                           r.as_duration().seconds);
  }
  if (pair(l, K::Duration, r, K::Timestamp)) {
    return shift_timestamp(r.as_timestamp(), duration_days(l.as_duration()),
                           l.as_duration().seconds);
  }
  if (both(l, r, K::Duration)) {
    return combine_durations(l.as_duration(), r.as_duration(), false, "addition");
  }
  // Integer pairs must be taken before the general number case below: a double cannot hold every
  // integer above 2^53, so large sums would lose digits.
  if (both(l, r, K::Int64)) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(l.as_int64(), r.as_int64(), &sum)) {
      return std::unexpected(overflow("addition", l.as_int64(), "+", r.as_int64()));
    }
    return Value::int64(sum);
  }
  // With a Null operand nothing will be joined, so its partner's size does not matter.
  if ((l.kind() == K::String || r.kind() == K::String) && !l.is_null() && !r.is_null()) {
    if (auto refused = oversized_text(l, r)) return std::unexpected(std::move(*refused));
  }
  // No list is left at this point. Text plus Null is Null; text plus any other kind joins the two
  // text forms.
  if (l.kind() == K::String) return r.is_null() ? Value::null() : joined_text(l, r);
  if (r.kind() == K::String) return l.is_null() ? Value::null() : joined_text(l, r);
  if (value_is_number(l) && value_is_number(r))
    return Value::float64(number_as_double(l) + number_as_double(r));
  return Value::null();
}

Outcome value_subtract(const Value& l, const Value& r) {
  using K = ValueKind;
  if (pair(l, K::Timestamp, r, K::Int64)) {
    // The smallest 64-bit integer has no positive counterpart, so negating it would be undefined
    // behaviour. The shift would leave the calendar range anyway, hence Null.
    if (r.as_int64() == std::numeric_limits<std::int64_t>::min()) return Value::null();
    return shift_timestamp(l.as_timestamp(), -r.as_int64(), 0);
  }
  if (pair(l, K::Timestamp, r, K::Duration)) {
    const Duration& d = r.as_duration();
    // Only the seconds need this test: the day total comes from two 32-bit fields and stays far
    // inside 64 bits, so negating it cannot overflow.
    if (d.seconds == std::numeric_limits<std::int64_t>::min()) return Value::null();
    return shift_timestamp(l.as_timestamp(), -duration_days(d), -d.seconds);
  }
  if (both(l, r, K::Timestamp)) {
    const Timestamp& a = l.as_timestamp();
    const Timestamp& b = r.as_timestamp();
    // The span of the calendar in nanoseconds exceeds 64 bits, so the difference is formed in 128.
    const __int128 nanos =
        (static_cast<__int128>(a.date.days) - b.date.days) * kSecondsPerDay * 1'000'000'000 +
        (static_cast<__int128>(a.seconds_of_day) - b.seconds_of_day) * 1'000'000'000 +
        (static_cast<__int128>(a.nanoseconds) - b.nanoseconds);
    // The difference is given in seconds alone, truncated toward zero: timestamps one day apart
    // give 86400 seconds and 0 days, and 1.5 seconds gives 1, -1.5 gives -1.
    return Value::duration(Duration{0, 0, static_cast<std::int64_t>(nanos / 1'000'000'000)});
  }
  if (both(l, r, K::Duration)) {
    return combine_durations(l.as_duration(), r.as_duration(), true, "subtraction");
  }
  if (pair(l, K::DateTime, r, K::Int64)) {
    if (r.as_int64() == std::numeric_limits<std::int64_t>::min()) return Value::null();
    return shift_date(l.as_date_time(), -r.as_int64());
  }
  if (both(l, r, K::DateTime)) {
    const std::int64_t days =
        std::int64_t{l.as_date_time().days} - std::int64_t{r.as_date_time().days};
    if (!day_count_in_span(days) || days < std::numeric_limits<std::int32_t>::min() ||
        days > std::numeric_limits<std::int32_t>::max()) {
      return std::unexpected(
          std::string("Date difference exceeds the supported Duration day range"));
    }
    // Months stay 0 because the difference is a plain day count: 2024-03-01 minus 2024-02-01 gives
    // 29 days, not one month.
    return Value::duration(Duration{0, static_cast<std::int32_t>(days), 0});
  }
  if (pair(l, K::DateTime, r, K::Duration)) {
    return shift_date(l.as_date_time(), -duration_days(r.as_duration()));
  }
  if (both(l, r, K::Int64)) {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(l.as_int64(), r.as_int64(), &difference)) {
      return std::unexpected(overflow("subtraction", l.as_int64(), "-", r.as_int64()));
    }
    return Value::int64(difference);
  }
  if (value_is_number(l) && value_is_number(r))
    return Value::float64(number_as_double(l) - number_as_double(r));
  return Value::null();
}

Outcome value_multiply(const Value& l, const Value& r) {
  using K = ValueKind;
  if (both(l, r, K::Int64)) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(l.as_int64(), r.as_int64(), &product)) {
      return std::unexpected(overflow("multiplication", l.as_int64(), "*", r.as_int64()));
    }
    return Value::int64(product);
  }
  // Only an Int64 factor scales a duration, from either side.
  if (pair(l, K::Duration, r, K::Int64)) return scale_duration(l.as_duration(), r.as_int64());
  if (pair(l, K::Int64, r, K::Duration)) return scale_duration(r.as_duration(), l.as_int64());
  if (value_is_number(l) && value_is_number(r))
    return Value::float64(number_as_double(l) * number_as_double(r));
  return Value::null();
}

Outcome value_divide(const Value& l, const Value& r) {
  if (both(l, r, ValueKind::Int64)) {
    const std::int64_t a = l.as_int64();
    const std::int64_t b = r.as_int64();
    if (b == 0) return std::unexpected(std::string("Integer division by zero"));
    // The quotient would be 2^63, one above the largest 64-bit integer, and the C++ division would
    // be undefined.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
      return std::unexpected(overflow("division", a, "/", b));
    }
    // Truncates toward zero: -7 / 2 gives -3.
    return Value::int64(a / b);
  }
  if (value_is_number(l) && value_is_number(r)) {
    const double divisor = number_as_double(r);
    // Reached when at least one side is not an Int64, so 1.0 / 0 gives Null while 1 / 0 is an
    // error. Negative zero compares equal and gives Null too.
    if (divisor == 0.0) return Value::null();
    return Value::float64(number_as_double(l) / divisor);
  }
  return Value::null();
}

Outcome value_modulo(const Value& l, const Value& r) {
  if (both(l, r, ValueKind::Int64)) {
    const std::int64_t a = l.as_int64();
    const std::int64_t b = r.as_int64();
    if (b == 0) return std::unexpected(std::string("Integer modulo by zero"));
    // The mathematical remainder is 0, but C++ leaves it undefined because the matching quotient
    // does not fit, so this pair is reported as an overflow.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
      return std::unexpected(overflow("modulo", a, "%", b));
    }
    // The remainder takes the sign of the left operand, as fmod does for floats below: -7 % 3
    // gives -1.
    return Value::int64(a % b);
  }
  if (value_is_number(l) && value_is_number(r)) {
    const double divisor = number_as_double(r);
    if (divisor == 0.0) return Value::null();
    return Value::float64(std::fmod(number_as_double(l), divisor));
  }
  return Value::null();
}

Value concat_values_as_strings(const Value& left, const Value& right) {
  if (left.is_null() || right.is_null()) return Value::null();
  return joined_text(left, right);
}

Outcome apply_binary_operator(BinaryOperator op, const Value& left, const Value& right) {
  switch (op) {
    case BinaryOperator::Add:
      return value_add(left, right);
    case BinaryOperator::Subtract:
      return value_subtract(left, right);
    case BinaryOperator::Multiply:
      return value_multiply(left, right);
    case BinaryOperator::Divide:
      return value_divide(left, right);
    case BinaryOperator::Modulo:
      return value_modulo(left, right);
    case BinaryOperator::Concat:
      // Tested here because concat_values_as_strings returns a plain Value and has no way to
      // report an error.
      if (auto refused = oversized_text(left, right)) return std::unexpected(std::move(*refused));
      return concat_values_as_strings(left, right);
  }
  return Value::null();
}

// `current` and `candidate` are the function's own, so the winner is handed back without another
// copy. With 3 held and `wanted` less, a candidate 1 replaces it and a candidate 5 does not.
Value aggregate_extremum_update(std::optional<Value> current, Value candidate,
                                std::strong_ordering wanted, ValueTotalOrder order) {
  if (!current) return candidate;
  if (order(candidate, *current) == wanted) return candidate;
  return std::move(*current);
}

}  // namespace tarnel::engine::cypher
