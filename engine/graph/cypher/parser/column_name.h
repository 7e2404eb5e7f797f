#pragma once
// Result column names: an unaliased RETURN or WITH item is named by its expression written back
// as text (n.name, count(DISTINCT x), x IS NULL, a + b, $p, xs[0], ...), and the result columns of
// a clause list are those of its final RETURN.
//
// The same text identifies an expression wherever a stage must find it again: aggregation stores
// each aggregate's result under it and the evaluator reads it back by rendering the call anew, so
// parser, set-operation check and projection must all name columns through this one function.
// It is a short rendering, not a printer: literals appear in their text form (a string without
// quotes), CASE reads "CASE", filters, reduce parts and COUNT { } are abbreviated to "...", and
// only comparisons, STARTS WITH, ENDS WITH, CONTAINS and label tests are written out among
// conditions ("predicate(...)" stands for the others). Two expressions may share a name.

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

[[nodiscard]] std::string expression_column_name(const Expression& e);

// The column name of a projection item: its alias, else its expression's column name.
[[nodiscard]] std::string return_item_name(const ReturnItem& item);

// The result columns of `clauses` (those of the final RETURN; RETURN * gives the names in scope,
// sorted by byte order), checking that the two sides of every set operation return the same
// column names. `scope` holds the names visible before the first clause (sorted by byte order);
// `imported` further names visible (the names a CALL (a, b) { } body imports).
[[nodiscard]] ParseResult<std::vector<std::string>> check_union_column_names(
    const std::vector<Clause>& clauses, const std::vector<std::string>& scope,
    const std::vector<std::string>& imported);

// The refusal of a set operation whose two parts return different columns (the lists as bracketed
// lists of quoted names).
[[nodiscard]] std::string set_operation_column_mismatch(SetOperationKind kind,
                                                        const std::vector<std::string>& left,
                                                        const std::vector<std::string>& right);

}  // namespace tarnel::engine::cypher
