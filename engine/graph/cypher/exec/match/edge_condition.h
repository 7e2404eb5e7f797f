#pragma once
// The test of one visited relationship against a condition compiled before the run (the
// `predicate` of an edge pattern's `RelEdgeFilter`), so that the matcher rejects relationships
// that cannot match without building a row. The answer is three-valued; the matcher follows a
// relationship only on True.
//
//   - `And` of nothing is True, `Or` of nothing False; the first False (True) decides, otherwise
//     Unknown when some operand was Unknown. `Not` keeps Unknown.
//   - `Property` finds the property by its interned key; absent or Null is Unknown. `Eq`/`Ne` use
//     the three-valued equality; the orderings use the predicate order with the stored value on
//     the left, and two values without a common order are False when both are numbers, else
//     Unknown; the text tests need two texts and are False otherwise.
//   - The node tests are never Unknown. `StartNodeIsPeer` (`EndNodeIsPeer`) holds for a self-loop
//     or when the walk reaches the peer through the relationship's start (end) node.
//
// Pure: callable from every expansion worker at once.

#include <cstdint>

#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/values/tri_bool.h"
#include "engine/graph/storage/node_record.h"

namespace tarnel::engine::cypher {

// `peer_is_start`: the walk arrives at the peer through the relationship's stored start node.
[[nodiscard]] TriBool eval_property_condition(const EdgeFilterPredicate& condition,
                                              std::uint64_t type_key, bool peer_is_start,
                                              std::uint32_t start, std::uint32_t end,
                                              const EdgeProperties& properties);

}  // namespace tarnel::engine::cypher
