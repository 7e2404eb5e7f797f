#pragma once
// The list forms of the evaluator: comprehensions (with the direct walk over a bound path's
// nodes(p) and relationships(p)), the quantifiers any, all, none and single, reduce, indexing
// (with the labels(n)[0] shortcut) and slicing. Each binds its variable in a private copy of the
// row; a Null or non-list source counts as the empty list, except for the quantifiers, where Null
// gives Null. A comprehension over a list of 64 or more elements that the row holds under a
// variable walks it in place, and leaves it out of its copy of the row when neither its filter
// nor its map reads that variable.

#include <cstdint>
#include <optional>

#include "engine/graph/cypher/exec/expression/evaluate.h"

namespace tarnel::engine::cypher {

[[nodiscard]] EvalResult evaluate_list_comprehension(const CypherExecutor& executor,
                                                     const Expression::ListComprehension& e,
                                                     const ResultRow& row);
[[nodiscard]] EvalResult evaluate_quantified_list(const CypherExecutor& executor,
                                                  const Expression::QuantifiedList& e,
                                                  const ResultRow& row);
[[nodiscard]] EvalResult evaluate_reduce(const CypherExecutor& executor,
                                         const Expression::Reduce& e, const ResultRow& row);
[[nodiscard]] EvalResult evaluate_index_access(const CypherExecutor& executor,
                                               const Expression::IndexAccess& e,
                                               const ResultRow& row);
[[nodiscard]] EvalResult evaluate_list_slice(const CypherExecutor& executor,
                                             const Expression::ListSlice& e, const ResultRow& row);

// A slice bound: absent gives `fallback`; an integer counts from the end when negative and is
// clamped into [0, length]; anything else fails with "Slice {name} must be integer, got {value}".
[[nodiscard]] Result<std::size_t, EngineError> resolve_slice_bound(
    const CypherExecutor& executor, const std::optional<Box<Expression>>& bound, std::size_t length,
    std::size_t fallback, std::string_view name, const ResultRow& row);

}  // namespace tarnel::engine::cypher
