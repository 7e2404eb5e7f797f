#pragma once
// Whether a WHERE condition or an expression mentions a variable name: as a variable, as the
// object of a property access, as the variable of a label check, or anywhere inside AND, OR, XOR,
// NOT, comparisons, IN tests, string tests, null tests, function arguments, arithmetic operands
// and list items. Literals and parameters never mention a name. Every other form (subqueries,
// pattern predicates, CASE, comprehensions and the like) is not looked into and counts as a
// mention, so a caller that drops an optimisation on a mention stays on the safe side.
//
// Pure functions over immutable trees.

#include <string_view>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

[[nodiscard]] bool predicate_mentions_variable(const Predicate& predicate, std::string_view name);
[[nodiscard]] bool expression_mentions_variable(const Expression& expression,
                                                std::string_view name);

}  // namespace tarnel::engine::cypher
