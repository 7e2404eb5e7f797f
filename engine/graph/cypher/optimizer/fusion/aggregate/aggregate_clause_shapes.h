#pragma once
// Small shape tests and edits that the grouped-aggregate fusions share. Pure functions.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

// A node's property map with at least one condition.
[[nodiscard]] bool node_has_conditions(const NodePattern& node);
// An edge's property map, even an empty one: the per-node hop count does not take such an edge.
[[nodiscard]] bool edge_has_conditions(const EdgePattern& edge);

// A call of count with exactly one argument (any argument, DISTINCT or not).
[[nodiscard]] const Expression::FunctionCall* count_call(const Expression& expression);
// count(*), not DISTINCT.
[[nodiscard]] bool is_count_star(const Expression& expression);
// The variable a count call counts (count(v)), DISTINCT or not.
[[nodiscard]] std::optional<std::string> counted_variable(const Expression::FunctionCall& call);

// The variable of a node element, when it has one.
[[nodiscard]] const std::optional<std::string>& node_variable(const PatternElement& element);
// Node, edge, node: the elements of a one-hop pattern.
[[nodiscard]] bool is_one_hop(const std::vector<PatternElement>& elements);

// Removes clauses `first` .. `last` (inclusive) and puts `fused` at `first`.
void replace_clause_run(std::vector<Clause>& clauses, std::size_t first, std::size_t last,
                        Clause fused);

}  // namespace tarnel::engine::cypher
