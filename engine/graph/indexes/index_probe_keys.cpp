#include "engine/graph/indexes/index_probe_keys.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tarnel::engine {
namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;

// The exact integer of an integral double inside the i64 range, else none.
std::optional<std::int64_t> exact_int(double f) {
  if (!std::isfinite(f) || f != std::trunc(f)) return std::nullopt;
  if (f < -kTwoPow63 || f >= kTwoPow63) return std::nullopt;
  return static_cast<std::int64_t>(f);
}

// The double that represents `v` exactly, else none.
std::optional<double> exact_double(std::int64_t v) {
  const double f = static_cast<double>(v);
  if (f >= kTwoPow63) return std::nullopt;
  if (static_cast<std::int64_t>(f) != v) return std::nullopt;
  return f;
}

void numeric_forms(std::int64_t n, std::vector<Value>& out, ValueKind skip) {
  if (skip != ValueKind::Int64) out.push_back(Value::int64(n));
  if (skip != ValueKind::UniqueId && n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) {
    out.push_back(Value::unique_id(static_cast<std::uint32_t>(n)));
  }
  if (skip != ValueKind::Float64) {
    if (auto f = exact_double(n)) out.push_back(Value::float64(*f));
  }
}

}  // namespace

std::optional<std::string_view> bracketed_inner_text(std::string_view text) {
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
  std::vector<Value> keys{value};
  switch (value.kind()) {
    case ValueKind::UniqueId:
      numeric_forms(value.as_unique_id(), keys, ValueKind::UniqueId);
      break;
    case ValueKind::Int64:
      numeric_forms(value.as_int64(), keys, ValueKind::Int64);
      break;
    case ValueKind::Float64:
      if (auto n = exact_int(value.as_float64())) numeric_forms(*n, keys, ValueKind::Float64);
      break;
    case ValueKind::String: {
      const std::string_view text = value.as_string();
      keys.push_back(Value::string("[\"" + std::string(text) + "\"]"));
      if (auto inner = bracketed_inner_text(text)) keys.push_back(Value::string(*inner));
      break;
    }
    case ValueKind::Boolean:
    case ValueKind::DateTime:
    case ValueKind::Point:
    case ValueKind::Duration:
    case ValueKind::Timestamp:
      break;
    default:
      return std::nullopt;
  }
  return keys;
}

}  // namespace tarnel::engine
