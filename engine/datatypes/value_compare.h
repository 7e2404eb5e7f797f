#pragma once
// Three relations over values, which differ on mixed kinds:
//   - `value_eq`: strict structural equality (Int64 1 and Float64 1.0 differ; NaN equals NaN;
//     -0.0 equals 0.0), consistent with `hash_value`; for hash tables keyed by values.
//   - `value_cmp`: a structural total order; kinds are ranked first (every integer before every
//     float); for ordered containers keyed by values.
//   - `value_compare`: the order behind <, <=, >, >= of property conditions: numbers of the three
//     numeric kinds by exact value, a date against a date text; anything without a natural order
//     is unordered (Incomparable).
//   - `value_total_cmp`: the order of ORDER BY keys, min() and max() and window ordering: kinds
//     fall into ranked classes (maps first, then nodes, node references, relationships, lists,
//     paths, dates and timestamps, durations, points, texts, Booleans, numbers, Null last); within
//     a class numbers compare by exact value (Int64 1 equals Float64 1.0, NaN above every number),
//     a date equals its midnight timestamp, containers element by element.
// None of them fails; all handle any nesting depth without recursion.

#include <compare>
#include <cstdint>
#include <span>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

[[nodiscard]] bool value_eq(const Value& a, const Value& b);

// The order of `a` relative to `b`.
[[nodiscard]] std::strong_ordering value_cmp(const Value& a, const Value& b);

// The order of `a` relative to `b`; `std::partial_ordering::unordered` is Incomparable.
[[nodiscard]] std::partial_ordering value_compare(const Value& a, const Value& b);

// The order of `a` relative to `b` under the class order above. Two maps compare by
// `map_total_cmp`, two nodes by `cmp_node_value`, two relationships by `cmp_rel_value`, two paths
// by `path_value_order`: properties of nodes, relationships and paths compare by `value_cmp`.
[[nodiscard]] std::strong_ordering value_total_cmp(const Value& a, const Value& b);

// The composite arms of the two orders. An entry list (a map's or a record's properties, sorted
// by name) compares pairwise from the first entry: the names by bytes (upper-case letters before
// lower-case ones), then the values; when all common pairs are equal the shorter list is less.
// `map_total_cmp` compares the values by `value_total_cmp`, `map_partial_cmp` and
// `cmp_node_properties` by `value_cmp`.
[[nodiscard]] std::strong_ordering map_total_cmp(const PropMap& a, const PropMap& b);
[[nodiscard]] std::strong_ordering map_partial_cmp(const PropMap& a, const PropMap& b);
[[nodiscard]] std::strong_ordering cmp_node_properties(const PropMap& a, const PropMap& b);
// `id`, `start_id`, `end_id`, then `rel_type` by bytes, then the properties by `map_partial_cmp`.
[[nodiscard]] std::strong_ordering cmp_rel_value(const RelValue& a, const RelValue& b);
// Pairwise by `cmp_rel_value`; when all common pairs are equal the shorter list is less.
[[nodiscard]] std::strong_ordering cmp_relationship_list(std::span<const RelValue> a,
                                                         std::span<const RelValue> b);
// The nodes pairwise by `cmp_node_value`, then the fewer nodes first, then the relationships by
// `cmp_relationship_list`.
[[nodiscard]] std::strong_ordering path_value_order(const PathValue& a, const PathValue& b);

// The class of a kind in `value_total_cmp` (lower first).
[[nodiscard]] int value_total_class(ValueKind kind);

// The exact order of the double `x` relative to the integer `i`, without converting `i` to a
// double. Requires: x is not NaN.
[[nodiscard]] std::strong_ordering cmp_float_with_i64(std::int64_t i, double x);
[[nodiscard]] std::strong_ordering cmp_float_with_u32(std::uint32_t i, double x);

// The `value_cmp` order of two node records: `id`, then the labels pairwise by bytes and their
// number, then `cmp_node_properties`.
[[nodiscard]] std::strong_ordering cmp_node_value(const NodeValue& a, const NodeValue& b);

// The rank of a kind in `value_cmp` when two kinds differ (lower first).
[[nodiscard]] int value_kind_rank(ValueKind kind);

// Function objects for ordered containers.
struct ValueLess {
  bool operator()(const Value& a, const Value& b) const { return value_cmp(a, b) < 0; }
};
struct ValueEq {
  bool operator()(const Value& a, const Value& b) const { return value_eq(a, b); }
};

}  // namespace tarnel::engine
