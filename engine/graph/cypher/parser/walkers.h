#pragma once
// Shared expression walkers: whether an expression aggregates. An aggregating RETURN or WITH groups
// its rows while a non-aggregating one maps them one by one, and every stage (parser, planner
// passes, grouped aggregation) must draw that line the same way.
//
// Pure functions over immutable trees; any thread may call them. The walks use an explicit stack,
// so trees of any depth are safe.

#include <string_view>

#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

// True when `name` is one of the sixteen aggregate function names, compared byte for byte (function
// names in the tree are lower case): sum avg min max std mean mode count stdev median average
// collect variance var_samp percentile_cont percentile_disc. Window functions are not aggregates.
[[nodiscard]] bool is_aggregate_function_name(std::string_view name);

// True when `expression` contains a call of an aggregate function in a place the grouping looks
// at: function arguments, operator operands, list and map literal entries, CASE results (not its
// operand or conditions), the list and mapping of a comprehension (not its filter), slice parts,
// map projection values, and the operands of a comparison, STARTS WITH, ENDS WITH, CONTAINS, IN
// or IN-expression wrapped as a value. List predicates, reduce, windows and COUNT { } do not count.
[[nodiscard]] bool expression_contains_aggregate(const Expression& expression);

}  // namespace tarnel::engine::cypher
