#pragma once
// The three-valued equality of `=`, `<>` and every IN form. Null on either side is Unknown; two
// lists (or two maps, entry by entry in their stored order with byte-equal keys) are False when
// their sizes differ or any element pair is False, else Unknown when any pair is Unknown, else
// True; every other pair is decided by the two-valued filter equality (filter_equality.h).
//
// Pure functions; any nesting depth. Comparing two scalars allocates nothing.

#include <span>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/values/tri_bool.h"

namespace tarnel::engine::cypher {

[[nodiscard]] TriBool values_equal_ternary(const Value& a, const Value& b);

// Whether `value` equals an item: False for no items (also for Null), Unknown for a Null value,
// True on the first equal item, else Unknown when some comparison was Unknown, else False.
[[nodiscard]] TriBool list_any_equal_ternary(const Value& value, std::span<const Value> items);

}  // namespace tarnel::engine::cypher
