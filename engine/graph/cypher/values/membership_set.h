#pragma once
// Building and probing `MembershipSet`s, the pre-built lists of constant IN tests.
//
// From 9 values on the set carries an index whose keys are normalised so that one hash lookup
// covers the filter equality's equivalences: an integral float and an integer (below 2^53 in
// magnitude) share an integer key, a date and its midnight timestamp share a timestamp key, and a
// text is also stored as the inner text of its one-element list form. What cannot be normalised
// goes to a residual list compared one by one: points, durations, node references, nodes,
// relationships, paths, lists and maps; numbers of magnitude 2^53 or more (an integer and a float
// of that size can be equal with different keys); and timestamps with a fraction of a second,
// whose date, second and nanosecond do not fit the 64-bit key together. NaN is never stored.
//
// A built set is read-only: any number of threads may probe it at once.

#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/membership_set.h"
#include "engine/graph/cypher/values/tri_bool.h"

namespace tarnel::engine::cypher {

[[nodiscard]] MembershipSet membership_set_build(std::vector<Value> values);

// True when a key or a residual value equals `value`; Unknown when no member matched but a
// residual comparison was Unknown (a Null probe against a non-empty residual included); False
// otherwise.
[[nodiscard]] TriBool membership_index_contains(const MembershipIndex& index, const Value& value);

// Two-valued membership, as pattern and scan filters test it: Null is never a member.
[[nodiscard]] bool membership_set_contains(const MembershipSet& set, const Value& value);

// Three-valued membership, as the IN predicate answers it: False for an empty set (also for
// Null), Unknown for a Null probe, True for a member, else Unknown when the set holds a Null or a
// comparison was Unknown, else False.
[[nodiscard]] TriBool membership_set_contains_ternary(const MembershipSet& set, const Value& value);

}  // namespace tarnel::engine::cypher
