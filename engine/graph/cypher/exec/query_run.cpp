/*
 * Takes a planned query from the clause pipeline to the caller's result in a fixed order: rows are
 * cut to the limit before they become plain values, and the warnings and diagnostics gathered on
 * the executor are fetched last. The right side of a set operation goes through the same entry
 * again on the same executor, and what that inner run fetched is put back so the outer run can
 * report it. Materialisation consumes the row set, so nothing may read the rows afterwards.
 */
#include "engine/graph/cypher/exec/query_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/clause_pipeline.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/executor_messages.h"
#include "engine/graph/cypher/exec/par_map_rows.h"
#include "engine/graph/cypher/exec/subquery/set_operations.h"

namespace tarnel::engine::cypher {
namespace {

// Rows from which materialisation fans out to the query pool.
constexpr std::size_t kParallelRowThreshold = 4096;

// Case A, a row set without columns: the first row's names in byte order, nodes by title.
QueryResult materialize_bindings(const CypherExecutor& executor, RowSet rows) {
  QueryResult result;
  if (rows.rows.empty()) return result;
  // The first row alone fixes the columns: a name bound only in a later row is not shown, and path
  // bindings give no column.
  const ResultRow& first = rows.rows.front();
  for (const auto& entry : first.node_bindings) result.columns.push_back(entry.first);
  for (const auto& entry : first.edge_bindings) result.columns.push_back(entry.first);
  for (const auto& entry : first.projected) result.columns.push_back(entry.first);
  std::sort(result.columns.begin(), result.columns.end());

  const GraphBackend& backend = executor.graph().backend;
  result.rows.reserve(rows.rows.size());
  for (const ResultRow& row : rows.rows) {
    std::vector<Value> values;
    values.reserve(result.columns.size());
    for (const std::string& column : result.columns) {
      // The projected list is asked first, so a projected value wins over a node bound under the
      // same name. An edge name matches neither lookup and ends as null.
      if (const Value* v = row.projected_value(column)) {
        values.push_back(*v);
      } else if (const std::uint32_t* node = row.node_binding(column)) {
        values.push_back(backend_node_title_value(backend, *node).value_or(Value::null()));
      } else {
        values.push_back(Value::null());
      }
    }
    result.rows.push_back(std::move(values));
  }
  return result;
}

// Moves the row's values out in column order; each lookup shrinks the list by swap-removal.
std::vector<Value> take_column_values(ResultRow& row, std::span<const std::string> columns) {
  std::vector<Value> values;
  values.reserve(columns.size());
  auto& projected = row.projected;
  for (const std::string& column : columns) {
    auto it = std::find_if(projected.begin(), projected.end(),
                           [&](const auto& entry) { return entry.first == column; });
    // A value can be handed out once, because its entry leaves the list; the names in `columns`
    // are therefore expected to be distinct.
    if (it == projected.end()) {
      values.push_back(Value::null());
      continue;
    }
    values.push_back(std::move(it->second));
    // With columns a, b, c and entries [a, b, c], taking a moves c into its slot, giving [c, b]; b
    // is then last and is just popped, and c is found at the front. The test keeps the last entry
    // from being move-assigned to itself.
    if (it != projected.end() - 1) *it = std::move(projected.back());
    projected.pop_back();
  }
  return values;
}

}  // namespace

Result<QueryResult, EngineError> materialize_result_rows(const CypherExecutor& executor,
                                                         RowSet rows) {
  if (rows.columns.empty()) return materialize_bindings(executor, std::move(rows));

  QueryResult result;
  // The items still have to be evaluated against the bindings, so the rows move over whole, along
  // with the graph's number and generation that their node and edge indices refer to.
  if (rows.deferred_items) {
    result.columns = std::move(rows.columns);
    result.binding_rows = std::move(rows.rows);
    result.deferred_items = std::move(rows.deferred_items);
    result.graph_identity = {executor.graph().graph_number, executor.graph().generation};
    return result;
  }

  const std::span<const std::string> columns(rows.columns);
  if (rows.rows.size() < kParallelRowThreshold) {
    result.rows.reserve(rows.rows.size());
    for (ResultRow& row : rows.rows) result.rows.push_back(take_column_values(row, columns));
  } else {
    // Each call changes just the row it is given, so rows can be emptied concurrently. The
    // callback itself returns no error; a failure here comes from `par_map_rows`.
    auto values = par_map_rows(executor, std::span<ResultRow>(rows.rows), CheckRule::Every4096th,
                               [&](ResultRow& row) -> Result<std::vector<Value>, std::string> {
                                 return take_column_values(row, columns);
                               });
    if (!values) return std::unexpected(EngineError::execution(std::move(values).error()));
    result.rows = std::move(*values);
  }
  // `columns` above is a view of these strings, so they may be moved only after the last row has
  // been read.
  result.columns = std::move(rows.columns);
  return result;
}

Result<QueryResult, EngineError> run_query(CypherExecutor& executor, const CypherQuery& query,
                                           std::optional<std::uint64_t> row_limit,
                                           bool announce_row_limit) {
  std::vector<ProfileEntry> profile;
  const NameSet no_outer_names;
  PipelineOptions options;
  // The options hold plain pointers to `profile`, `no_outer_names` and `kept`, so these locals
  // must outlive the pipeline call.
  options.profile = &profile;
  options.scope_names = &no_outer_names;
  // Rows past the limit are only counted, where the plan allows it, so the total stays exact.
  KeptRows kept;
  // A PROFILE run gets no `kept`, so its rows are built in full and cut below.
  if (row_limit && !query.profile) {
    kept.limit = *row_limit;
    options.kept_rows = &kept;
  }
  TARNEL_TRY(RowSet rows, run_clause_pipeline(executor, query, RowSet{}, options));

  std::optional<std::uint64_t> truncated_from;
  // With a limit of 10 and 35 matches, a counting pipeline hands over 10 rows and 25 unbuilt, and
  // one that builds everything hands over 35 and 0. Both give 35, but only the second has rows to
  // erase.
  const std::uint64_t produced = rows.rows.size() + kept.unbuilt;
  if (row_limit && produced > *row_limit) {
    truncated_from = produced;
    if (rows.rows.size() > *row_limit) {
      rows.rows.erase(rows.rows.begin() + static_cast<std::ptrdiff_t>(*row_limit), rows.rows.end());
    }
  }

  TARNEL_TRY(QueryResult result, materialize_result_rows(executor, std::move(rows)));

  // The limit is recorded even when no row was dropped, so a limited run always has stats.
  if (row_limit) {
    QueryStats& stats = ensure_stats(result);
    stats.row_limit = row_limit;
    if (truncated_from) {
      stats.truncated_from = truncated_from;
      std::string warning = fmt::format(
          "Result truncated by row_limit: showing {} of {} rows. Raise row_limit, or add ORDER "
          "BY/LIMIT so the rows you keep are the ones you meant to keep.",
          *row_limit, *truncated_from);
      if (announce_row_limit) announce_warning(warning);
      stats.warnings.push_back(std::move(warning));
    }
  }
  if (query.profile) result.profile = std::move(profile);

  std::vector<RetrievalDiagnostic> diagnostics = executor_take_diagnostics(executor);
  std::vector<std::string> warnings = executor_take_warnings(executor);
  // Testing for content first keeps `stats` absent for an unlimited run that has nothing to
  // report.
  if (!diagnostics.empty() || !warnings.empty()) {
    QueryStats& stats = ensure_stats(result);
    std::move(diagnostics.begin(), diagnostics.end(), std::back_inserter(stats.diagnostics));
    std::move(warnings.begin(), warnings.end(), std::back_inserter(stats.warnings));
  }
  return result;
}

Result<RowSet, EngineError> execute_set_operation_branch(CypherExecutor& executor,
                                                         const UnionClause& clause, RowSet left) {
  // The inner run ends by taking the executor's diagnostics and warnings into its own result,
  // hence the hand-back below. Without a limit it never reaches the truncation warning, so the
  // default for announcing has no effect.
  TARNEL_TRY(QueryResult right, run_query(executor, *clause.query, std::nullopt));
  if (right.stats) {
    for (RetrievalDiagnostic& record : right.stats->diagnostics) {
      executor_record_diagnostic(executor, std::move(record));
    }
    for (std::string& warning : right.stats->warnings) {
      executor_merge_warning(executor, std::move(warning));
    }
  }
  return execute_set_operation(executor, clause.kind, clause.all, std::move(left),
                               std::move(right));
}

}  // namespace tarnel::engine::cypher
