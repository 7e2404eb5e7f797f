/*
 * Decides from the graph-wide flag and the pattern where it can, and looks the label up in the
 * graph when the pattern has a single one.
 */
#include "engine/graph/cypher/optimizer/simplification/secondary_label_use.h"

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {

bool pattern_uses_secondary_labels(const DirGraph& graph, const NodePattern& node) {
  if (!graph.has_secondary_labels) return false;
  if (!node.extra_labels.empty() || node.alt_labels) return true;
  if (!node.node_type) return false;
  return graph.secondary_labels.contains(InternedKey::of(*node.node_type));
}

}  // namespace tarnel::engine::cypher
