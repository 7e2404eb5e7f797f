#pragma once
// The clause executors that the query run calls but that live with their own subsystems:
// matching, WHERE, row shaping, aggregation, windows, procedures, schema commands, subqueries and
// the fused plan operators. Each is reached through exactly one function here, so the pipeline,
// the dispatcher and projection share one call site per executor. An executor that is not part
// of the engine yet answers "internal: <what> is not available yet" instead of rows.
//
// Every function consumes its input row set and returns the next one or the executor's error.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/row_stream.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

using RowSetResult = Result<RowSet, EngineError>;

// MATCH, with a WHERE predicate fused into the matching (nullptr: none); `kept` as for
// `execute_match`.
[[nodiscard]] RowSetResult run_match(CypherExecutor& executor, const MatchClause& match,
                                     RowSet rows, const Predicate* fused_filter,
                                     KeptRows* kept = nullptr);
[[nodiscard]] RowSetResult run_optional_match(CypherExecutor& executor, const MatchClause& match,
                                              RowSet rows);
// Keeps, in order, the rows for which the predicate holds.
[[nodiscard]] RowSetResult run_where(CypherExecutor& executor, const Predicate& predicate,
                                     RowSet rows);
[[nodiscard]] RowSetResult run_order_by(CypherExecutor& executor, const OrderByClause& clause,
                                        RowSet rows);
[[nodiscard]] RowSetResult run_skip(CypherExecutor& executor, const SkipClause& clause,
                                    RowSet rows);
[[nodiscard]] RowSetResult run_limit(CypherExecutor& executor, const LimitClause& clause,
                                     RowSet rows);
[[nodiscard]] RowSetResult run_unwind(CypherExecutor& executor, const UnwindClause& clause,
                                      RowSet rows);
// A projection with aggregates, grouped over every row; each group keeps its earliest row's
// values of the `carry_names` its keys mention.
[[nodiscard]] RowSetResult run_grouped_aggregation(CypherExecutor& executor,
                                                   const ReturnClause& clause, RowSet rows,
                                                   std::span<const std::string> carry_names);
// A projection with window functions.
[[nodiscard]] RowSetResult run_window_projection(CypherExecutor& executor,
                                                 const ReturnClause& clause, RowSet rows);

// How a RETURN or WITH is aggregated on the streaming path: its key items and its aggregate
// items (positions into the clause's items), and a top-k folded from ORDER BY ... LIMIT k.
struct StreamingAggregation {
  std::vector<std::size_t> key_items;
  std::vector<std::size_t> aggregate_items;
  const OrderByClause* order_by = nullptr;  // with `top_k`
  std::optional<std::uint64_t> top_k;
};
// Drains the rows into streaming aggregation of the projection (its HAVING is the caller's),
// keeps the groups that pass `where` (nullptr: all), then passes them through the plan's top-k.
// None when an aggregate item has no streaming form: the clause then runs on the materialised
// path, with the same answer.
[[nodiscard]] std::optional<RowSetResult> run_streaming_aggregation(
    CypherExecutor& executor, const ReturnClause& projection, const Predicate* where,
    const StreamingAggregation& plan, RowSet& rows);
// As `run_streaming_aggregation`, over rows that arrive as a stream; none, with `input` left
// untouched, when an aggregate item has no streaming form.
[[nodiscard]] std::optional<RowSetResult> run_streaming_aggregation_over(
    CypherExecutor& executor, const ReturnClause& projection, const Predicate* where,
    const StreamingAggregation& plan, RowStream& input);

// The retrieval operators of a first MATCH followed by a fused vector or text top-k: the rows of
// both clauses, or none when they decline the shape (both clauses then run on their own).
[[nodiscard]] std::optional<RowSetResult> try_fused_retrieval(CypherExecutor& executor,
                                                              const MatchClause& match,
                                                              const Clause& retrieval);

// The two steps the procedures answer, which stand above the executor: declared here, defined by
// procedures/call_clause.cpp and procedures/schema_ddl.cpp, so the executor needs none of their
// headers.
[[nodiscard]] RowSetResult run_call_procedure(CypherExecutor& executor, const CallClause& clause,
                                              RowSet rows);
// The rows of a CALL whose input is one empty row (a CALL that opens its query part), as a stream
// that makes each row when it is pulled, and how many it holds; none when the procedure makes
// its rows whole (`run_call_procedure` then answers). The stream's rows and columns, the checks
// and the errors are those `run_call_procedure` gives. `any_order`: the rows feed only aggregates
// whose answer no row order changes, so a procedure may hand them over unsorted.
struct StreamedCall {
  RowStream rows;
  std::uint64_t count = 0;
};
[[nodiscard]] std::optional<Result<StreamedCall, EngineError>> stream_call_procedure(
    CypherExecutor& executor, const CallClause& clause, const RowSet& rows, bool any_order);
// A reading schema command; the input rows are dropped.
[[nodiscard]] RowSetResult run_schema_command(CypherExecutor& executor,
                                              const SchemaCommand& command);
[[nodiscard]] RowSetResult run_call_subquery(CypherExecutor& executor, const SubqueryImport& import,
                                             const CypherQuery& body, RowSet rows,
                                             const NameSet& outer_names);
// A fused plan clause or a spatial join (the optimiser's replacements of clause runs).
[[nodiscard]] RowSetResult run_fused_clause(CypherExecutor& executor, const Clause& clause,
                                            RowSet rows);

// The seed row of a set operation's right part inside a CALL { } body: the outer row's bindings
// of the imported names, with `pattern_names` used as pattern variables.
[[nodiscard]] Result<ResultRow, EngineError> merge_imported_bindings(
    CypherExecutor& executor, const ResultRow& outer_row, const std::vector<std::string>& imported,
    const std::vector<std::string>& pattern_names);
// The names a query part imports through a leading WITH of plain variables.
[[nodiscard]] std::vector<std::string> leading_with_imports(const CypherQuery& part);

}  // namespace tarnel::engine::cypher
