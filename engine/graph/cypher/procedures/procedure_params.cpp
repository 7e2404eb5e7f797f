/*
 * Reads typed settings out of a CALL's parameter map, each reader testing the value's kind before
 * using it and falling back otherwise.
 */
#include "engine/graph/cypher/procedures/procedure_params.h"

#include <cmath>

#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

// The String items of `items` in order.
std::vector<std::string> string_items(const std::vector<Value>& items) {
  std::vector<std::string> names;
  for (const Value& item : items) {
    if (item.kind() == ValueKind::String) names.emplace_back(item.as_string());
  }
  return names;
}

}  // namespace

bool param_flag(const PropMap& params, std::string_view key) {
  const Value* value = prop_map_lookup(params, key);
  return value != nullptr && value->kind() == ValueKind::Boolean && value->as_boolean();
}

double param_f64(const PropMap& params, std::string_view key, double fallback) {
  const Value* value = prop_map_lookup(params, key);
  if (value == nullptr) return fallback;
  if (value->kind() == ValueKind::Int64) return static_cast<double>(value->as_int64());
  if (value->kind() == ValueKind::Float64) return value->as_float64();
  return fallback;
}

// A Float64 loses its fraction first, so 2.9 gives 2 and 0.9 gives 0.
std::uint64_t param_usize(const PropMap& params, std::string_view key, std::uint64_t fallback) {
  const Value* value = prop_map_lookup(params, key);
  if (value == nullptr) return fallback;
  if (value->kind() == ValueKind::Int64) return static_cast<std::uint64_t>(value->as_int64());
  if (value->kind() != ValueKind::Float64) return fallback;
  const double f = std::trunc(value->as_float64());
  // This test and the next must come before the cast: converting NaN or a double outside the
  // target's range to an unsigned integer is undefined in C++.
  if (std::isnan(f) || f <= 0.0) return 0;
  if (f >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(f);
}

std::optional<std::vector<std::string>> param_connection_types(const PropMap& params) {
  const Value* value = prop_map_lookup(params, "connection_types");
  if (value == nullptr) return std::nullopt;
  if (value->kind() == ValueKind::String) {
    const std::string_view text = value->as_string();
    if (!text.starts_with('[')) return std::vector<std::string>{std::string(text)};
    const std::vector<Value> items = value_to_list(*value);
    // Emptiness is tested before non-String items are dropped, so a non-empty list without any
    // String returns an engaged but empty vector.
    if (items.empty()) return std::nullopt;
    return string_items(items);
  }
  if (value->kind() == ValueKind::List) {
    // Here the filter runs first, so a List such as [1, 2] gives none, the same as an absent key.
    std::vector<std::string> names = string_items(value->as_list());
    if (names.empty()) return std::nullopt;
    return names;
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
