/*
 * Decides whether a MATCH clause can be fed straight from the type index. The clause's shape is
 * tested first, then secondary labels, then the type's node list, so the budget and stop checks
 * can fail only a clause that qualifies. An empty optional means "run it as an ordinary MATCH" and
 * is not an error.
 */
#include "engine/graph/cypher/exec/match/node_type_source.h"

#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_stop.h"

namespace tarnel::engine::cypher {
namespace {

// The typed node pattern of a bare clause, else nullptr.
const NodePattern* bare_node_pattern(const MatchClause& clause) {
  if (clause.patterns.size() != 1 || clause.patterns.front().elements.size() != 1) return nullptr;
  const NodePattern* node = clause.patterns.front().elements.front().node();
  if (node == nullptr || !node->variable || !node->node_type) return nullptr;
  // Any of these could make the matches differ from the type's full node list, which is handed
  // over unfiltered.
  if (node->properties || !node->extra_labels.empty() || node->alt_labels ||
      !node->label_params.empty()) {
    return nullptr;
  }
  if (!clause.path_assignments.empty() || !clause.node_anchors.empty() || clause.where_clause ||
      clause.limit_hint || clause.distinct_node_hint) {
    return nullptr;
  }
  return node;
}

}  // namespace

Result<std::optional<NodeTypeStreamSource>, EngineError> match_node_type_stream_source(
    const CypherExecutor& executor, const MatchClause& clause) {
  const std::optional<NodeTypeStreamSource> not_applicable;
  const NodePattern* node = bare_node_pattern(clause);
  if (node == nullptr) return not_applicable;
  const DirGraph& graph = executor.graph();
  const std::string& type = *node->node_type;
  if (graph.has_secondary_labels) {
    // A node holding the type as a secondary label would be missed by the list; an empty entry
    // rules nothing out.
    const auto found = graph.secondary_labels.find(InternedKey::of(type));
    if (found != graph.secondary_labels.end() && !found->second.empty()) return not_applicable;
  }
  std::optional<TypeNodeList> nodes = type_index_lookup(graph.type_index, type);
  if (!nodes || nodes->size() == 0) return not_applicable;
  // The whole list is charged before any row is streamed: 5,000 nodes count as 5,000 units.
  if (auto error = budget_check_work_units(*executor.work_budget, nodes->size(), "MATCH")) {
    return std::unexpected(EngineError::execution(std::move(*error)));
  }
  if (auto stop = stop_condition_error(executor.deadline, executor.cancel)) {
    return std::unexpected(EngineError::execution(std::move(*stop)));
  }
  return std::optional<NodeTypeStreamSource>(NodeTypeStreamSource{*nodes, *node->variable, type});
}

}  // namespace tarnel::engine::cypher
