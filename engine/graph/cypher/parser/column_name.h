#pragma once
// Result column names: an unaliased RETURN or WITH item is named by its expression written back
// as text (n.name, count(DISTINCT x), x IS NULL, a + b, $p, xs[0], ...), and the result columns of
// a query part are named as return_columns.h says.
//
// The same text identifies an expression wherever a stage must find it again: aggregation stores
// each aggregate's result under it and the evaluator reads it back by rendering the call anew, so
// parser, set-operation check and projection must all name columns through this one function.
// It is a short rendering, not a printer: literals appear in their text form (a string without
// quotes), CASE reads "CASE", filters, reduce parts and COUNT { } are abbreviated to "...", and
// only comparisons, STARTS WITH, ENDS WITH, CONTAINS and label tests are written out among
// conditions ("predicate(...)" stands for the others). Two expressions may share a name.

#include <string>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::string expression_column_name(const Expression& e);

// The column name of a projection item: its alias, else its expression's column name.
[[nodiscard]] std::string return_item_name(const ReturnItem& item);

}  // namespace tarnel::engine::cypher
