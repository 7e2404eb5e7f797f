#pragma once
// What a query part running inside a CALL { } body takes from its outer row: the imported
// bindings re-attached to the part's rows, and the items of a lone RETURN * in the part.
//
// Pure functions over their arguments; any thread may call them.

#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

// For every row and every name of `names` that the row binds in none of its four lists, copies
// the outer row's first binding of that name (node, edge, path, then projected value); a name the
// outer row does not bind either stays unbound.
void reattach_imported_bindings(std::vector<ResultRow>& rows, const ResultRow& outer_row,
                                std::span<const std::string> names);

// The items that replace a lone RETURN * of a query part inside a subquery: one `v AS v` per
// result column of the part's first `clause_count` clauses (return_columns.h), with the `visible`
// names in scope before the first clause and the `imported` names kept in scope across the part's
// WITH clauses, each list in byte order. The errors are those of the column check of set
// operations.
[[nodiscard]] Result<std::vector<ReturnItem>, EngineError> subquery_star_items(
    std::span<const Clause> clauses, std::size_t clause_count,
    const std::vector<std::string>& visible, const std::vector<std::string>& imported);

}  // namespace tarnel::engine::cypher
