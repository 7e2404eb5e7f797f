#pragma once
// The procedures that answer from the procedure catalog or a graph algorithm: each reads its own
// configuration keys, runs the algorithm with the call's scope and the query's deadline and
// cancel flag, and turns the result into rows keyed by the YIELD output names.
//
// A produced row holds only the YIELD items the procedure recognises, under the item's alias when
// it has one; a node column is a node binding, every other column a projected value. Rows come in
// the algorithm's order.
//
// Runs on the query's thread (the algorithm may use the query pool).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/community_graph.h"
#include "engine/graph/algorithms/node_scores.h"
#include "engine/graph/cypher/ast/schema_command.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/exec/row_stream.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

using ProcedureRows = Result<std::vector<ResultRow>, EngineError>;

// A procedure's rows made on demand: `fill(i, row)` writes row i of `count` (0 <= i < count) into
// `row`, which is empty or holds another row of this procedure (see `refill_yielded_row`); the
// result equals the i-th row the procedure would have produced whole. The builder owns the
// algorithm's result, so a consumer that reads each row once never holds every row at a time.
// `columns`, when set, reads the rows' value columns by position without making the rows, and
// `numbers`, when set, reads those of one number kind by blocks of rows.
struct LazyProcedureRows {
  std::size_t count = 0;
  std::function<void(std::size_t, ResultRow&)> fill;
  ColumnLookup columns;
  NumberColumnLookup numbers;
};
using LazyRowsResult = Result<LazyProcedureRows, EngineError>;

// Every row of `lazy` in order; the deadline and cancel flag are tested before rows 0, 4,096,
// 8,192, ...
[[nodiscard]] ProcedureRows materialize_procedure_rows(const CypherExecutor& executor,
                                                       const LazyProcedureRows& lazy);

// `node` and `score` per entry of `scores`, made on demand.
[[nodiscard]] LazyProcedureRows lazy_node_score_rows(std::vector<algorithms::NodeScore> scores,
                                                     std::span<const YieldItem> yield_items);
[[nodiscard]] LazyProcedureRows lazy_node_score_rows(
    algorithms::LargeVector<algorithms::NodeScore> scores, std::span<const YieldItem> yield_items);

// PageRank over the scope (none: the whole graph) with `damping_factor` (0.85),
// `max_iterations` (100), `tolerance` (1e-6) and `connection_types`. A `node_type` without a
// `where` is read from `params` as the types' node list, whatever `scope` holds. `any_order`:
// the rows feed only aggregates whose answer no row order changes (`PageRankParams::sorted`).
[[nodiscard]] LazyRowsResult run_pagerank_procedure(const CypherExecutor& executor,
                                                    const PropMap& params,
                                                    std::span<const YieldItem> yield_items,
                                                    std::optional<algorithms::NodeSet> scope,
                                                    bool any_order = false);

enum class Centrality { Degree, Closeness, Betweenness };

// Degree, closeness or betweenness over the scope (none: the whole graph) with `normalized` (true
// unless the Boolean false), `sample_size` (an Int64, closeness and betweenness only) and
// `connection_types`.
[[nodiscard]] LazyRowsResult run_centrality_procedure(const CypherExecutor& executor,
                                                      Centrality measure, const PropMap& params,
                                                      std::span<const YieldItem> yield_items,
                                                      std::optional<algorithms::NodeSet> scope);

// `node` and `community` (and `level`) per community entry. When the YIELD list names `level` and
// the result has levels: every level from level 0, each entry in order, `level` its position;
// otherwise the final entries as level 0. The deadline and cancel flag are tested before rows 0,
// 4,096, 8,192, ... counted across levels.
[[nodiscard]] ProcedureRows project_community_rows(const CypherExecutor& executor,
                                                   const algorithms::CommunityResult& result,
                                                   std::span<const YieldItem> yield_items);

// Louvain or Leiden (by `normalized`, aliases included) over the scope with `resolution` (1.0),
// `weight_property` (a String; none) and `connection_types`. On a mapped or disk graph the run
// gets neither the deadline nor the cancel flag.
[[nodiscard]] ProcedureRows run_community_procedure(const CypherExecutor& executor,
                                                    std::string_view normalized,
                                                    const PropMap& params,
                                                    std::span<const YieldItem> yield_items,
                                                    std::optional<algorithms::NodeSet> scope);

// Label propagation over the scope with `max_iterations` (100) and `connection_types`, under the
// query's deadline and cancel flag on every storage.
[[nodiscard]] ProcedureRows run_label_propagation_procedure(
    const CypherExecutor& executor, const PropMap& params, std::span<const YieldItem> yield_items,
    std::optional<algorithms::NodeSet> scope);

// One row per catalog entry in catalog order: `name`, `description` and `yield_columns` (the
// columns joined by ", ").
[[nodiscard]] std::vector<ResultRow> list_procedures_rows(std::span<const YieldItem> yield_items);

}  // namespace tarnel::engine::cypher
