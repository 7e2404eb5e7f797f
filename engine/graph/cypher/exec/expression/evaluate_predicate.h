#pragma once
// Conditions: every WHERE, inline MATCH or WITH condition, pattern filter, CASE WHEN and list
// filter is a `Predicate` evaluated against one row to a three-valued truth. A row passes a
// filter only on True.
//
// AND and OR stop at the first side that fixes the answer (the other side's errors never
// surface); XOR evaluates both. IS NULL never gives Unknown. String tests need two texts (other
// kinds are False, Null is Unknown). IN evaluates its items in order and stops at the first
// equal one. A label test of a name that is not a node binding is False.
//
// `=`, `<>` and IN use the three-valued equality (ternary_equality.h); the orderings use the
// value order of value_compare.h, where a pair without an order is Unknown, except two numbers
// (only NaN is unordered among them), which give False.
//
// Thread safety: re-entrant; no locks of its own (=~ uses the regex caches).

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/values/tri_bool.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<TriBool, EngineError> evaluate_predicate(const CypherExecutor& executor,
                                                              const Predicate& predicate,
                                                              const ResultRow& row);

// One comparison of two evaluated values; fails only for =~ with a pattern that does not compile.
[[nodiscard]] Result<TriBool, EngineError> evaluate_comparison(const Value& left, ComparisonOp op,
                                                               const Value& right);

// EXISTS { } (exec/subquery/exists_subquery.h): declared here and defined with the subqueries,
// which stand above the evaluator.
[[nodiscard]] Result<TriBool, EngineError> evaluate_exists(const CypherExecutor& executor,
                                                           const Predicate::Exists& exists,
                                                           const ResultRow& row);

}  // namespace tarnel::engine::cypher
