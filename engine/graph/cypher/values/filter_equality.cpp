/*
 * Decides equality in two stages. filter_values_equal asks value_eq first and lets
 * value_contains_nan veto a match; a pair that value_eq rejects goes to equal_across_forms, which
 * picks a rule from the two kinds. The code keeps no state, and no cross-form rule descends into a
 * list or map, so those rules apply to the two outer values.
 */
#include "engine/graph/cypher/values/filter_equality.h"

#include <cmath>
#include <compare>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_walker.h"
#include "engine/graph/indexes/index_probe_keys.h"

namespace tarnel::engine::cypher {
namespace {

bool is_integer_kind(ValueKind k) { return k == ValueKind::UniqueId || k == ValueKind::Int64; }

// An integer of either integer kind against a float, exactly.
bool integer_equals_float(const Value& integer, double f) {
  // NaN leaves first because a strong_ordering has no result for unordered operands.
  if (std::isnan(f)) return false;
  if (integer.kind() == ValueKind::UniqueId) {
    return cmp_float_with_u32(integer.as_unique_id(), f) == std::strong_ordering::equal;
  }
  return cmp_float_with_i64(integer.as_int64(), f) == std::strong_ordering::equal;
}

// Both sides are compared in 64 bits, so 4294967297 does not wrap round to id 1.
bool unique_id_equals_int(std::uint32_t id, std::int64_t i) {
  return i >= 0 && static_cast<std::uint64_t>(i) == id;
}

bool date_equals_timestamp(Date date, const Timestamp& ts) {
  return ts.date == date && ts.seconds_of_day == 0 && ts.nanoseconds == 0;
}

// The rules for two values of different forms; `a` and `b` in either order.
bool equal_across_forms(const Value& a, const Value& b) {
  const ValueKind ka = a.kind();
  const ValueKind kb = b.kind();
  if (ka == ValueKind::UniqueId && kb == ValueKind::Int64) {
    return unique_id_equals_int(a.as_unique_id(), b.as_int64());
  }
  if (ka == ValueKind::Int64 && kb == ValueKind::UniqueId) {
    return unique_id_equals_int(b.as_unique_id(), a.as_int64());
  }
  if (is_integer_kind(ka) && kb == ValueKind::Float64)
    return integer_equals_float(a, b.as_float64());
  if (ka == ValueKind::Float64 && is_integer_kind(kb))
    return integer_equals_float(b, a.as_float64());
  // Two texts share a kind but still need a rule here: value_eq has already turned the pair down,
  // and one may be the list form of the other.
  if (ka == ValueKind::String && kb == ValueKind::String) {
    return string_equals_lenient(a.as_string(), b.as_string());
  }
  if (ka == ValueKind::DateTime && kb == ValueKind::Timestamp) {
    return date_equals_timestamp(a.as_date_time(), b.as_timestamp());
  }
  if (ka == ValueKind::Timestamp && kb == ValueKind::DateTime) {
    return date_equals_timestamp(b.as_date_time(), a.as_timestamp());
  }
  if (ka == ValueKind::NodeRef && kb == ValueKind::Node) return a.as_node_ref() == b.as_node().id;
  if (ka == ValueKind::Node && kb == ValueKind::NodeRef) return b.as_node_ref() == a.as_node().id;
  return false;
}

}  // namespace

bool value_contains_nan(const Value& value) {
  ValueWalker walker(value);
  while (!walker.done()) {
    const WalkEvent event = walker.next();
    // Other steps of the walk are skipped before event.value is read.
    if (event.step != WalkStep::Value) continue;
    const Value& v = *event.value;
    if (v.kind() == ValueKind::Float64 && std::isnan(v.as_float64())) return true;
    if (v.kind() == ValueKind::Point &&
        (std::isnan(v.as_point().lat) || std::isnan(v.as_point().lon))) {
      return true;
    }
  }
  return false;
}

bool filter_values_equal(const Value& a, const Value& b) {
  // A structural match is settled here and does not reach the cross-form rules. Walking a alone is
  // enough, since b has just compared equal to it, and pairs that differ skip this walk.
  if (value_eq(a, b)) return !value_contains_nan(a);
  return equal_across_forms(a, b);
}

}  // namespace tarnel::engine::cypher
