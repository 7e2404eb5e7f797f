#pragma once
// CALL { } subqueries: for every incoming row the body runs once, as a query of its own, from a
// start row that holds only the imported variables, and every row it returns joins the incoming
// row (the body's columns become projected values). A row for which the body returns nothing
// produces no row.
//
// Imports: CALL (a, b) { } the listed names, CALL (*) { } every name in scope, CALL () { } none,
// and the legacy form the variables of the body's leading WITH; sorted byte-wise, each must be in
// scope. Before any body runs, the body's columns are computed statically (return_columns.h) and
// none may already be in scope. The body runs on a nested executor that shares the query's work
// budget, deadline and cancel flag; its warnings and diagnostics join the query's lists only once
// the whole clause succeeds. Without incoming rows nothing runs, but the columns are still
// appended.
//
// An imported name that is Null (or unbound) in the incoming row but used as a node or edge
// variable of the body's MATCH patterns is bound to the node index one past the graph's last node
// slot, which no node has, so that the pattern matches nothing.
//
// Thread safety: runs on the calling thread; the body's clauses may use the query pool.

#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// `outer_scope`: the names in scope at the CALL.
[[nodiscard]] Result<RowSet, EngineError> execute_call_subquery(CypherExecutor& executor,
                                                                const SubqueryImport& import,
                                                                const CypherQuery& body,
                                                                RowSet input,
                                                                const NameSet& outer_scope);

// The start row of a body run: for each import in order the outer row's node, edge or path
// binding of that name, else its non-Null projected value; a name without one becomes the
// unmatched-node binding when `referenced` lists it, else a projected Null.
[[nodiscard]] ResultRow row_merge_bindings(const CypherExecutor& executor,
                                           const ResultRow& outer_row,
                                           std::span<const std::string> imports,
                                           std::span<const std::string> referenced);

// Sets the projected value names[i] to values[i], for as many as both lists have.
void bind_columns_to_row(ResultRow& row, std::span<const Value> values,
                         std::span<const std::string> names);

// Moves a finished sub-run's diagnostics and warnings into `executor` (warnings silently).
void executor_absorb_subrun(CypherExecutor& executor, CypherExecutor& sub);

}  // namespace tarnel::engine::cypher
