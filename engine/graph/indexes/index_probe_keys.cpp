/*
 * Turns the value of a condition into the stored forms an index is probed with, and decides the
 * lenient equality of texts. The switch on the kind starts from the value itself and adds its
 * equal forms. The string case and string_equals_lenient both unwrap through bracketed_inner_text,
 * so probing and direct testing agree on what a list form is.
 */
#include "engine/graph/indexes/index_probe_keys.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tarnel::engine {
namespace {

// Every integer of smaller magnitude is exactly a double, and no double beyond it stands for one
// integer alone: the numeric forms of a number are listed only below it.
constexpr std::int64_t kExactIntegerBound = std::int64_t{1} << 53;

// Both ends are compared rather than an absolute value, which would overflow for the smallest
// Int64. 2^53 itself is out, because 2^53 + 1 rounds to the same double.
bool below_exact_bound(std::int64_t n) { return n > -kExactIntegerBound && n < kExactIntegerBound; }

// Adds nothing outside 0 to 4294967295, where the cast would wrap to another id.
void add_unique_id(std::int64_t n, std::vector<Value>& keys) {
  if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) {
    keys.push_back(Value::unique_id(static_cast<std::uint32_t>(n)));
  }
}

Value midnight_of(Date date) { return Value::timestamp(Timestamp{date, 0, 0}); }

}  // namespace

std::optional<std::string_view> bracketed_inner_text(std::string_view text) {
  // The length test keeps the two quotes apart: the three characters ["] pass both other tests,
  // and size - 4 would wrap around. [""] gives an empty text.
  if (text.size() < 4 || !text.starts_with("[\"") || !text.ends_with("\"]")) return std::nullopt;
  return text.substr(2, text.size() - 4);
}

bool string_equals_lenient(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!a.starts_with('[') && !b.starts_with('[')) return false;
  if (const auto inner = bracketed_inner_text(a); inner && *inner == b) return true;
  if (const auto inner = bracketed_inner_text(b); inner && *inner == a) return true;
  return false;
}

std::optional<std::vector<Value>> index_probe_keys(const Value& value) {
  std::vector<Value> keys;
  switch (value.kind()) {
    case ValueKind::UniqueId: {
      const std::uint32_t id = value.as_unique_id();
      keys = {value, Value::int64(id), Value::float64(static_cast<double>(id))};
      break;
    }
    case ValueKind::Int64: {
      const std::int64_t n = value.as_int64();
      if (!below_exact_bound(n)) return std::nullopt;
      keys = {value, Value::float64(static_cast<double>(n))};
      add_unique_id(n, keys);
      break;
    }
    case ValueKind::Float64: {
      const double f = value.as_float64();
      if (std::isnan(f)) return keys;
      // Also turns away infinities, and keeps the cast to Int64 below within range.
      if (!(std::fabs(f) < static_cast<double>(kExactIntegerBound))) return std::nullopt;
      keys = {value};
      // 3.0 gives Float64 3.0, Int64 3 and UniqueId 3; 3.5 has only itself.
      if (f == std::trunc(f)) {
        const auto n = static_cast<std::int64_t>(f);
        keys.push_back(Value::int64(n));
        add_unique_id(n, keys);
      }
      break;
    }
    case ValueKind::String: {
      const std::string_view text = value.as_string();
      keys = {value, Value::string("[\"" + std::string(text) + "\"]")};
      if (auto inner = bracketed_inner_text(text)) keys.push_back(Value::string(*inner));
      break;
    }
    case ValueKind::Boolean:
      keys = {value};
      break;
    case ValueKind::DateTime:
      keys = {value, midnight_of(value.as_date_time())};
      break;
    case ValueKind::Timestamp: {
      const Timestamp& ts = value.as_timestamp();
      keys = {value};
      // Any other time of day equals no date.
      if (ts.seconds_of_day == 0 && ts.nanoseconds == 0) keys.push_back(Value::date_time(ts.date));
      break;
    }
    case ValueKind::Null:
      break;
    default:
      return std::nullopt;
  }
  return keys;
}

}  // namespace tarnel::engine
