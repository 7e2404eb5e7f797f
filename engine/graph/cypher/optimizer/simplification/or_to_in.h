#pragma once
// The rewrite behind folding OR chains of equalities into IN lists: n.a = 1 OR n.a = 2 OR
// n.a = $p becomes n.a IN [1, 2, $p], which push-down turns into one membership condition.
//
// An OR chain is flattened left to right; equalities between a property access and a literal or
// parameter (either order) are grouped by (variable, property) in order of first appearance, and
// every other disjunct is kept in order after the groups and rewritten on its own. A group of one
// value stays an equality with the property on the left; the parts are joined right-nested. AND
// and NOT are rewritten through; every other predicate is copied.
//
// Pure functions; any thread may call them.

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

// The values one (variable, property) pair is compared with, in order of appearance.
struct OrDisjunctGroup {
  std::string variable;
  std::string property;
  std::vector<Expression> values;
};

[[nodiscard]] Predicate rewrite_or_to_in(const Predicate& predicate);

// Flattens the OR chain of `predicate` into the groups and the other disjuncts (appended).
void collect_or_disjuncts(const Predicate& predicate, std::vector<OrDisjunctGroup>& groups,
                          std::vector<Predicate>& others);

}  // namespace tarnel::engine::cypher
