#pragma once
// Shape tests of the aggregate fusions: whether a projection aggregates only by counting (and
// only counts the given variables), whether a WHERE tests an id, which node element is a bare
// unlabelled variable, and whether the group node of a one-hop MATCH is constrained by a label or
// conditions. Pure functions.

#include <optional>
#include <string>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

// Every aggregate call inside the expression is a call of count (whose arguments pass too).
[[nodiscard]] bool only_count_aggregates(const Expression& expression);
// Every aggregate is a non-DISTINCT count of `*` or of a variable in `names`.
[[nodiscard]] bool counts_only_of(const Expression& expression, const NameSet& names);
// Through AND: an equality with x.id on a side, or an IN / IN-set / IN-expression testing x.id.
[[nodiscard]] bool predicate_tests_id(const Predicate& predicate);
// The variable of a node element (v) without label, extra labels, alternatives or property map.
[[nodiscard]] std::optional<std::string> unlabeled_node_variable(const PatternElement& element);
// For a MATCH (not OPTIONAL) of one node-edge-node pattern and a WITH or RETURN whose first item is
// a bare variable naming one of the two nodes: whether that node has a label or a non-empty
// property map. False for any other shape.
[[nodiscard]] bool group_node_is_constrained(const Clause& match, const Clause& projection);

}  // namespace tarnel::engine::cypher
