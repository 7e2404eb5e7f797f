#pragma once
// Relationship predicate extraction: the conjuncts of a WHERE that test only one named
// relationship (its properties against constants, its type, or which end is the peer node) become
// an edge filter the expansion evaluates on each candidate relationship before it builds a row.
//
// A conjunct that was taken out leaves the neutral residual true = true behind, which the caller
// recognises; a conjunct that cannot be translated whole stays in the WHERE. An OR translates only
// when both sides do. A property compared with a Null constant is never taken (it is never true).
//
// Pure functions; any thread may call them.

#include <optional>
#include <string>
#include <utility>

#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine::cypher {

using RelPredicate = EdgeFilterPredicate;
using RelPropertyOp = EdgeFilterOp;

// Comparison(Literal true Equals Literal true): the mark of a conjunct that was taken out.
[[nodiscard]] Predicate neutral_residual();
[[nodiscard]] bool is_neutral_residual(const Predicate& predicate);

// (relationship predicate, residual); the relationship predicate is True when nothing was taken.
[[nodiscard]] std::pair<RelPredicate, Predicate> extract_rel_predicate(
    const Predicate& predicate, const std::string& rel_variable, const std::string& peer_variable,
    const QueryParams& parameters);

[[nodiscard]] std::optional<RelPredicate> predicate_to_rel_predicate(
    const Predicate& predicate, const std::string& rel_variable, const std::string& peer_variable,
    const QueryParams& parameters);

[[nodiscard]] std::optional<RelPredicate> comparison_side_to_rel_predicate(
    const Expression& left, ComparisonOp op, const Expression& right,
    const std::string& rel_variable, const std::string& peer_variable,
    const QueryParams& parameters);

[[nodiscard]] std::optional<RelPredicate> string_test_to_rel_predicate(
    const Expression& tested, const Expression& pattern, const std::string& rel_variable,
    const QueryParams& parameters, RelPropertyOp op);

// Their conjunction: True gives way, False absorbs, And lists are flattened.
[[nodiscard]] RelPredicate and_rel_predicates(RelPredicate a, RelPredicate b);

}  // namespace tarnel::engine::cypher
