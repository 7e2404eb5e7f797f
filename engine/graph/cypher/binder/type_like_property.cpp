/*
 * Scans the metadata of each node type and stops at the first that lists one of three names;
 * without node types the answer is false.
 */
#include "engine/graph/cypher/binder/type_like_property.h"

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine::cypher {

bool graph_has_type_like_property(const DirGraph& graph) {
  for (const auto& [type, properties] : *graph.node_type_metadata) {
    if (properties.contains("type") || properties.contains("node_type") ||
        properties.contains("label")) {
      return true;
    }
  }
  return false;
}

}  // namespace tarnel::engine::cypher
