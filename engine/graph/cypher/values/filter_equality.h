#pragma once
// The two-valued equality of filters, IN lists and property indexes. Beyond structural equality it
// calls equal the different stored forms of one value: an integer and a float of exactly the same
// value (never through a double conversion of the integer), a UniqueId and a non-negative Int64 of
// the same number, a date and the midnight timestamp of that day, a node reference and the node
// value of the same index, and a text and its one-element list form ["x"]. NaN equals nothing,
// not even itself, also when nested in a list, map, node, relationship or path.
//
// Pure functions; any nesting depth.

#include "engine/datatypes/value.h"

namespace tarnel::engine::cypher {

[[nodiscard]] bool filter_values_equal(const Value& a, const Value& b);

// Whether the value is or holds a NaN: a float, a point coordinate, or anything nested in lists,
// maps, the properties of nodes and relationships and the members of paths.
[[nodiscard]] bool value_contains_nan(const Value& value);

}  // namespace tarnel::engine::cypher
