#pragma once
// The result columns of a query part, known before it runs, and the check that the parts joined
// by UNION, INTERSECT or EXCEPT return the same columns in the same order.
//
// Names are followed through the clauses as an ordered list without repeats, starting from the
// import names: MATCH adds its node, edge and path variables in pattern order, UNWIND and LOAD
// CSV their variable, CALL its yielded names, CALL { } the columns of its body; WITH replaces the
// list by its items (a `*` item keeps it), then re-adds the kept names (those a CALL (a, b) { }
// or CALL (*) { } body keeps in scope across WITH). The first RETURN gives the columns: a lone
// unaliased `*` the current list, else its items' column names. A part without RETURN has none.
//
// The parser (CALL { } bodies), query preparation and CALL { } execution all check through
// `check_union_column_names`. Names compare byte for byte.
//
// Pure functions; any thread may call them.

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/parser.h"

namespace tarnel::engine::cypher {

// Appends `name` unless an equal name is in the list.
void push_unique_name(std::vector<std::string>& names, const std::string& name);

// The columns of the first part of `clauses` (up to its first set operation).
[[nodiscard]] ParseResult<std::vector<std::string>> query_return_columns(
    const std::vector<Clause>& clauses, const std::vector<std::string>& imports,
    const std::vector<std::string>& kept);

// The columns of the first part, after checking every part against the part after it (the last
// pair first; the first mismatch found fails).
[[nodiscard]] ParseResult<std::vector<std::string>> check_union_column_names(
    const std::vector<Clause>& clauses, const std::vector<std::string>& imports,
    const std::vector<std::string>& kept);

// The refusal of a set operation whose two parts return different columns (the lists as bracketed
// lists of quoted names).
// "UNION", "INTERSECT" or "EXCEPT".
[[nodiscard]] std::string_view set_operation_word(SetOperationKind kind);

[[nodiscard]] std::string set_operation_column_mismatch(SetOperationKind kind,
                                                        const std::vector<std::string>& left,
                                                        const std::vector<std::string>& right);

}  // namespace tarnel::engine::cypher
