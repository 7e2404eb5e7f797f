#pragma once
// Constant folding: before a clause runs over its rows, every part of its expressions and
// conditions that cannot depend on a row (literals, parameters, operators and function calls over
// them, lists of them) is evaluated once and replaced by a literal, and an IN over a list of
// constants becomes a pre-built membership set.
//
// Folding happens when the clause runs, never at planning, so parameter values and the graph are
// known. It never fails and never simplifies: a part whose evaluation fails is left as written, so
// the error surfaces only if a row evaluates it (a batch of no rows passes); true AND x stays an
// AND; nothing inside CASE, map literals, comprehensions, quantifiers, reduce, map projections,
// windows or subqueries is touched. rand(), random(), randomUUID() and aggregates never fold.
//
// Pure with respect to the query: inputs stay untouched and results are independent copies. Any
// thread that runs the clause may fold; trees of any depth are safe.

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Whether the expression depends on no row.
[[nodiscard]] bool expr_is_constant(const Expression& expression);

[[nodiscard]] Expression fold_constant_subexpressions(const CypherExecutor& executor,
                                                      const Expression& expression);

[[nodiscard]] Predicate fold_constant_predicate(const CypherExecutor& executor,
                                                const Predicate& predicate);

}  // namespace tarnel::engine::cypher
