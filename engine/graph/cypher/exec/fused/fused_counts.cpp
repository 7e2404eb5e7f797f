/*
 * Answers whole-graph count clauses from kept totals, indexes and edge statistics, and the edges
 * of one node by a storage count. The entry point tries the clause kinds in turn and hands a match
 * to its helper, which builds a fresh row set or returns an error. Each path passes the work
 * estimate check before it builds rows. Clauses with a single number end in one shared helper,
 * while the per-type clauses build one row for each name. Nothing is kept between calls.
 */
#include "engine/graph/cypher/exec/fused/fused_counts.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/cypher/exec/clause_dispatch.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/single_count_result.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_counts.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/storage/disk/type_index_entries.h"

namespace tarnel::engine::cypher {
namespace {

using C = Clause;

constexpr char kEdgeCountRange[] = "edge count exceeds Cypher integer range";

// The estimate check, as an error value.
std::optional<EngineError> refused(const CypherExecutor& executor, std::uint64_t estimate,
                                   std::string_view label) {
  if (auto text = check_work_estimate(executor, estimate, label))
    return EngineError::execution(std::move(*text));
  return std::nullopt;
}

// Counts beyond the Int64 range stay at its largest value: no kept counter gets there.
Value count_value(std::uint64_t count) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::int64(static_cast<std::int64_t>(std::min(count, kMax)));
}

// The estimate check with the count itself, then its row.
RowSetResult single_count(const CypherExecutor& executor, std::uint64_t count,
                          std::string_view label, const std::string& alias) {
  // The count serves as its own estimate here, so it has to be known before the check can refuse
  // it.
  if (auto error = refused(executor, count, label)) return std::unexpected(std::move(*error));
  return single_count_result(alias, count);
}

RowSetResult count_all_edges(const CypherExecutor& executor, const C::FusedCountAllEdges& clause) {
  const std::uint64_t edges = backend_edge_count(executor.graph().backend);
  if (auto error = refused(executor, edges, "fused all-edge count")) {
    return std::unexpected(std::move(*error));
  }
  // The total is refused when it does not fit, whereas the per-type counts below are clamped by
  // `count_value`.
  if (edges > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(EngineError::execution(kEdgeCountRange));
  }
  return single_count_result(clause.alias, edges);
}

RowSetResult count_by_type(const CypherExecutor& executor, const C::FusedCountByType& clause) {
  const DirGraph& graph = executor.graph();
  // The estimate is the graph's node total, even though the loop below reads only the size of each
  // type's list.
  if (auto error =
          refused(executor, backend_node_count(graph.backend), "fused count by node type")) {
    return std::unexpected(std::move(*error));
  }
  RowSet out;
  // The columns are set apart from the rows, so a graph without any types still returns both
  // column names with no rows.
  out.columns = {clause.type_alias, clause.count_alias};
  for (const auto& [name, list] : type_index_entries(graph.type_index)) {
    Value type = Value::string(name);
    // In list form a type named Person comes out as the one-element list [Person]; otherwise it is
    // the plain string.
    if (clause.type_as_list) type = Value::list({std::move(type)});
    ResultRow row;
    bindings_insert_value(row.projected, clause.type_alias, std::move(type));
    bindings_insert_value(row.projected, clause.count_alias, count_value(list.size()));
    out.rows.push_back(std::move(row));
  }
  return out;
}

RowSetResult count_edges_by_type(const CypherExecutor& executor,
                                 const C::FusedCountEdgesByType& clause) {
  const DirGraph& graph = executor.graph();
  if (auto error =
          refused(executor, backend_edge_count(graph.backend), "fused count by edge type")) {
    return std::unexpected(std::move(*error));
  }
  // Fetched only after the estimate has passed, so a refused query never asks for the statistics.
  TARNEL_TRY(EdgeTypeCounts counts, edge_type_counts(graph));
  RowSet out;
  out.columns = {clause.type_alias, clause.count_alias};
  for (const auto& [name, count] : *counts) {
    ResultRow row;
    bindings_insert_value(row.projected, clause.type_alias, Value::string(name));
    bindings_insert_value(row.projected, clause.count_alias, count_value(count));
    out.rows.push_back(std::move(row));
  }
  return out;
}

RowSetResult count_label_union(const CypherExecutor& executor,
                               const C::FusedCountLabelUnion& clause) {
  std::uint64_t sum = 0;
  for (const std::string& label : clause.labels) {
    const std::uint64_t count = count_nodes_of_type(executor.graph(), label);
    // The test is made by subtraction, because sum + count could itself wrap round. If the sum is
    // 10 below the largest value and the count is 25, then 25 > 10 and the sum stays at the
    // largest value instead of wrapping to a small number.
    sum = count > std::numeric_limits<std::uint64_t>::max() - sum
              ? std::numeric_limits<std::uint64_t>::max()
              : sum + count;
  }
  return single_count(executor, sum, "fused label-union count", clause.alias);
}

RowSetResult count_typed_edge(const CypherExecutor& executor,
                              const C::FusedCountTypedEdge& clause) {
  const DirGraph& graph = executor.graph();
  TARNEL_TRY(EdgeTypeCounts counts, edge_type_counts(graph));
  const auto entry = counts->find(clause.edge_type);
  // An edge type that the statistics do not know counts as 0 and still gives a row.
  std::uint64_t count = entry == counts->end() ? 0 : entry->second;
  if (clause.undirected) {
    // Each edge matches from both ends, a self-loop only once.
    const InternedKey type = InternedKey::of(clause.edge_type);
    std::uint64_t self_loops = 0;
    // The walk visits edges of every type, so the type is compared as well as the two ends.
    backend_live_edges(graph.backend,
                       [&](std::uint32_t source, std::uint32_t target, InternedKey edge_type) {
                         if (source == target && edge_type == type) ++self_loops;
                       });
    // Five edges of which two are self-loops give 2 * 5 - 2 = 8: three edges seen from both ends
    // and two seen once. Capping the loops at `count` keeps the unsigned result from falling below
    // the edge count.
    count = 2 * count - std::min(count, self_loops);
  }
  return single_count(executor, count, "fused typed edge count", clause.alias);
}

RowSetResult count_anchored_edges(const CypherExecutor& executor,
                                  const C::FusedCountAnchoredEdges& clause) {
  const GraphBackend& backend = executor.graph().backend;
  const Direction walk = clause.anchor_direction == PatternDirection::Incoming
                             ? Direction::Incoming
                             : Direction::Outgoing;
  // Counts the anchor's edges in the chosen direction, of one type or, without a type, of all
  // types. The deadline goes along, so the count can end in an error, which both callers below
  // turn into an execution error.
  const auto count_of = [&](std::optional<std::uint64_t> type) {
    return storage_count_node_edges(backend, clause.anchor_idx, walk, type, std::nullopt,
                                    executor.deadline);
  };
  std::uint64_t count = 0;
  // No type list means edges of any type. A list that is present but empty is a different case:
  // the loop adds nothing and the count is 0.
  if (!clause.edge_types) {
    auto all = count_of(std::nullopt);
    if (!all) return std::unexpected(EngineError::execution(std::move(all).error()));
    count = *all;
  } else {
    for (const std::string& name : *clause.edge_types) {
      auto typed = count_of(InternedKey::of(name).value());
      if (!typed) return std::unexpected(EngineError::execution(std::move(typed).error()));
      count += *typed;
    }
  }
  return single_count(executor, count, "fused anchored edge count", clause.alias);
}

}  // namespace

// An empty result means that the clause is of another kind and nothing was done. A refusal or
// failure comes back as a filled optional that holds an error, so a caller must tell the two
// apart.
std::optional<RowSetResult> run_fused_count_clause(CypherExecutor& executor, const Clause& clause) {
  const DirGraph& graph = executor.graph();
  if (const auto* c = clause.as<C::FusedCountAll>()) {
    return single_count(executor, backend_node_count(graph.backend), "fused node count", c->alias);
  }
  if (const auto* c = clause.as<C::FusedCountAllEdges>()) return count_all_edges(executor, *c);
  if (const auto* c = clause.as<C::FusedCountByType>()) return count_by_type(executor, *c);
  if (const auto* c = clause.as<C::FusedCountEdgesByType>()) {
    return count_edges_by_type(executor, *c);
  }
  if (const auto* c = clause.as<C::FusedCountTypedNode>()) {
    // The typed node count is taken first and then checked as its own estimate, as with the other
    // single counts.
    return single_count(executor, count_nodes_of_type(graph, c->node_type),
                        "fused typed node count", c->alias);
  }
  if (const auto* c = clause.as<C::FusedCountLabelUnion>()) return count_label_union(executor, *c);
  if (const auto* c = clause.as<C::FusedCountTypedEdge>()) return count_typed_edge(executor, *c);
  if (const auto* c = clause.as<C::FusedCountAnchoredEdges>()) {
    return count_anchored_edges(executor, *c);
  }
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
