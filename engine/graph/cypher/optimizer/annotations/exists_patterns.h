#pragma once
// The walk to the pattern lists of every EXISTS { } reachable from a predicate or an expression.
// EXISTS only asks whether a match exists, so passes may treat its patterns as free of duplicates.
//
// The walk descends through every sub-predicate and sub-expression (operands, arguments, list and
// map entries, CASE parts, comprehension, quantifier and reduce parts, window expressions, embedded
// predicates). An EXISTS hands over its patterns, then its own WHERE is walked; of a COUNT { } only
// the WHERE is walked (its result depends on the number of matches). Trees of any depth are safe.

#include <functional>
#include <vector>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

using ExistsPatternStep = std::function<void(std::vector<Pattern>&)>;

void visit_predicate_exists_patterns(Predicate& predicate, const ExistsPatternStep& step);
void visit_expression_exists_patterns(Expression& expression, const ExistsPatternStep& step);

}  // namespace tarnel::engine::cypher
