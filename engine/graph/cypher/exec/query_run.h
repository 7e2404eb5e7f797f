#pragma once
// The execution entry of a planned query: runs the clause pipeline from an empty row set, cuts
// the rows to the row limit, turns the binding rows into the caller's `QueryResult` and attaches
// the run's warnings, retrieval diagnostics and, for PROFILE, the per-clause entries.
//
// Row limit: the first `row_limit` rows in pipeline order are kept; when rows are dropped,
// `stats.truncated_from` holds the count before and the warning "Result truncated by row_limit:
// ..." is added to `stats.warnings` ahead of the run's own and, when `announce_row_limit`, written
// to standard error. A row limit never fails a query. Outside PROFILE, a closing RETURN evaluated
// row by row builds only the rows kept and counts the others, which still count towards
// `truncated_from` and the clause's row budget.
//
// Materialisation: without columns (a query without RETURN) the columns are the first row's node,
// edge and projected names in byte order, nodes showing their titles and edges null; with columns
// each row gives its projected values in column order (moved out; from 4,096 rows on in parallel,
// order kept), a missing one null; a deferred RETURN keeps its binding rows and items unevaluated.
//
// Thread safety: runs on the caller's thread; only materialisation fans out to the query pool.

#include <cstdint>
#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] Result<QueryResult, EngineError> run_query(CypherExecutor& executor,
                                                         const CypherQuery& query,
                                                         std::optional<std::uint64_t> row_limit,
                                                         bool announce_row_limit = true);

// The caller's result of a final row set, without stats and profile.
[[nodiscard]] Result<QueryResult, EngineError> materialize_result_rows(
    const CypherExecutor& executor, RowSet rows);

// Runs the right part of a set operation on the same executor, without row limit, folds its
// warnings and diagnostics back silently, and combines it with the left rows.
[[nodiscard]] Result<RowSet, EngineError> execute_set_operation_branch(CypherExecutor& executor,
                                                                       const UnionClause& clause,
                                                                       RowSet left);

}  // namespace tarnel::engine::cypher
