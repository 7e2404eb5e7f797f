#pragma once
// Projection of RETURN and WITH: turns the rows that reach the clause into rows whose projected
// values are exactly the clause's items, named by the clause's columns.
//
// A lone unaliased `*` is expanded from the first row (its projected names, then its node
// variables, then its relationship variables, each name once; paths get no column); a `*` beside
// other items expands in its place to those of the names no other item takes. A clause with
// a window function at the top of an item goes to window evaluation, one with an aggregate
// anywhere in an item to grouped aggregation; every other clause is evaluated here, row by row
// (from 4,096 rows on by the parallel row driver, order kept), or left unevaluated when the RETURN
// was marked deferred. DISTINCT keeps the first row of each distinct key under `value_eq` (1 and
// 1.0 differ, NaN equals NaN); HAVING filters last.
//
// Carry names: values that a following ORDER BY needs although no item projects them. They stay
// among a row's projected values but are not columns.
//
// Thread safety: one call per clause; the rows are processed in parallel only on the parallel
// path, where each row is touched by one worker.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/scan_context.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// How an item that is a bare node variable under its own name reaches the projected rows.
// `Values`: as a node value (its properties read). `KeptBound`: a row whose node binding the
// name reads, and which holds no projected value of that name, keeps the binding instead, and
// each later reader reads the node's properties where an expression asks for them; for a WITH
// without DISTINCT, whose rows only later clauses read.
enum class ProjectedNodes : bool { Values, KeptBound };

// The rows are projected in place: an item that is a bare variable which no later item and no
// carried name reads takes the row's value under that name instead of a copy of it.
[[nodiscard]] Result<RowSet, EngineError> execute_projection(
    CypherExecutor& executor, const ReturnClause& clause, RowSet rows,
    std::span<const std::string> carry_names, ProjectedNodes nodes = ProjectedNodes::Values);

// Whether the clause gives one row per row, evaluated row by row: no DISTINCT, HAVING, aggregate,
// window function or deferral.
[[nodiscard]] bool projects_row_by_row(const ReturnClause& clause);

// The projection of a RETURN whose caller keeps only its first `keep` rows. A clause evaluated
// row by row (no DISTINCT, aggregate, window function or deferral) projects those rows alone: the
// rows past them are dropped and counted in `unbuilt`, their items that are not bare variables
// still evaluated (and their values dropped), so an item that would fail on one of them fails
// the query as before. Any other clause is projected whole by `execute_projection`, `unbuilt`
// left as it was.
[[nodiscard]] Result<RowSet, EngineError> execute_projection_keeping(CypherExecutor& executor,
                                                                     const ReturnClause& clause,
                                                                     RowSet rows,
                                                                     std::uint64_t keep,
                                                                     std::uint64_t& unbuilt);

// Rewrites the row's projected values to the items, named by the items and valued by their
// folded expressions (then the carried values it already held); on an error the row is left
// unchanged. Requires: one folded expression per item.
[[nodiscard]] Status<EngineError> project_row(const CypherExecutor& executor,
                                              std::span<const ReturnItem> items,
                                              std::span<const Expression> folded,
                                              std::span<const std::string> carry_names,
                                              ResultRow& row);
// The same, leaving out the items whose `kept_bound` entry is set (one entry per item, or none)
// on a row that binds their name as a node and projects no value under it.
[[nodiscard]] Status<EngineError> project_row(const CypherExecutor& executor,
                                              std::span<const ReturnItem> items,
                                              std::span<const Expression> folded,
                                              std::span<const std::string> carry_names,
                                              std::span<const bool> kept_bound, ResultRow& row);

// The column names of a projection, one per item: its alias, else its expression's text.
[[nodiscard]] std::vector<std::string> projection_column_names(std::span<const ReturnItem> items);

// DISTINCT over the columns: keeps, in order, the first row of each distinct key (the row's
// projected value per column, Null when absent), keys compared with `value_eq`.
void keep_distinct_rows(std::vector<ResultRow>& rows, const std::vector<std::string>& columns);

// Exposes aliased aggregates under their expression text too, for a HAVING that repeats the
// aggregate: a row that holds the alias but not the text gets a copy under the text.
void add_aggregate_text_aliases(std::vector<ResultRow>& rows, std::span<const ReturnItem> items);

// The CALL parameters evaluated against one row; a later parameter of the same name wins.
[[nodiscard]] Result<QueryParams, EngineError> evaluate_call_parameters(
    const CypherExecutor& executor, std::span<const std::pair<std::string, Expression>> parameters,
    const ResultRow& row);

}  // namespace tarnel::engine::cypher
