// refresh_stats: forgets the graph's edge-type counts and type connectivity, rebuilds the
// connectivity from the edges at once and returns it, one row per (source type, connection type,
// target type) with its count, sorted by those three names. It shows the schema as the planner
// will see it; the edge-type counts are rebuilt by the planner's next use.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/cypher/procedures/analysis_procedures.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {

AnalysisRows refresh_stats(const DirGraph& graph, std::span<const YieldItem> yield_items) {
  const auto src_column = yield_output_name(yield_items, "src_type");
  const auto edge_column = yield_output_name(yield_items, "edge_type");
  const auto tgt_column = yield_output_name(yield_items, "tgt_type");
  const auto count_column = yield_output_name(yield_items, "count");
  if (!src_column && !edge_column && !tgt_column && !count_column) {
    return std::unexpected(EngineError::execution(
        "CALL refresh_stats: must YIELD at least one of 'src_type', 'edge_type', 'tgt_type', "
        "'count'."));
  }
  invalidate_edge_caches(graph);
  TARNEL_TRY(std::vector<ConnectivityTriple> triples, type_connectivity(graph));
  std::ranges::stable_sort(
      triples, {}, [](const ConnectivityTriple& t) { return std::tie(t.src, t.conn, t.tgt); });
  std::vector<ResultRow> rows;
  rows.reserve(triples.size());
  for (ConnectivityTriple& triple : triples) {
    ResultRow row;
    if (src_column) bindings_insert_value(row.projected, *src_column, Value::string(triple.src));
    if (edge_column) bindings_insert_value(row.projected, *edge_column, Value::string(triple.conn));
    if (tgt_column) bindings_insert_value(row.projected, *tgt_column, Value::string(triple.tgt));
    if (count_column) {
      bindings_insert_value(row.projected, *count_column,
                            Value::int64(static_cast<std::int64_t>(triple.count)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarnel::engine::cypher
