#pragma once
// What the clauses of a run hand to each other (`RowSet`) and what a run hands to its caller
// (`QueryResult` with its `QueryStats` and, for PROFILE, one `ProfileEntry` per executed clause).
//
// A `RowSet` carries binding rows: nodes, edges and paths as the matcher bound them, and the values
// RETURN and WITH projected. `columns` stays empty until a clause defines output columns.
// `deferred_items` is set only by a RETURN whose evaluation was left to the result's reader; the
// rows then still hold their bindings and the items say how to read them.
//
// A `QueryResult` holds plain values: one list per row, one value per column, in column order. For
// a deferred RETURN it holds the binding rows and the items instead (`rows` is empty), and the two
// identity words of the graph they refer to. `stats` is present only when there is something to
// report; `profile` only for PROFILE runs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/executor_messages.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

struct RowSet {
  std::vector<ResultRow> rows;
  std::vector<std::string> columns;
  std::optional<std::vector<ReturnItem>> deferred_items;
};

// What a caller keeps of the rows of the query's closing RETURN: the first `limit` of them. The
// run may then build only those and count the rest in `unbuilt`.
struct KeptRows {
  std::uint64_t limit = 0;
  std::uint64_t unbuilt = 0;
};

// One executed clause of a PROFILE run.
struct ProfileEntry {
  std::string label;
  std::uint64_t rows_in = 0;
  std::uint64_t rows_out = 0;
  std::uint64_t elapsed_us = 0;

  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

struct QueryStats {
  std::optional<std::uint64_t> timeout_ms;  // the deadline measured from the query's start
  std::optional<std::uint64_t> row_limit;
  std::optional<std::uint64_t> truncated_from;  // rows before truncation, when rows were dropped
  std::vector<RetrievalDiagnostic> diagnostics;
  std::vector<std::string> warnings;  // lint warnings, the row-limit warning, run warnings
  std::uint64_t elapsed_ms = 0;
};

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
  std::optional<QueryStats> stats;
  std::optional<std::vector<ProfileEntry>> profile;
  std::optional<std::vector<ResultRow>> binding_rows;
  std::optional<std::vector<ReturnItem>> deferred_items;
  std::array<std::uint64_t, 2> graph_identity{0, 0};  // set with `binding_rows`
  // Set by the read entry: an EXPLAIN of a writing query; the result format; an EXPLAIN text.
  bool has_mutation = false;
  OutputFormat output_format = OutputFormat::Default;
  bool is_explain = false;
};

// The stats of `result`, created empty when absent.
[[nodiscard]] inline QueryStats& ensure_stats(QueryResult& result) {
  if (!result.stats) result.stats.emplace();
  return *result.stats;
}

}  // namespace tarnel::engine::cypher
