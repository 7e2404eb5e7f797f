/*
 * Tests a node against the labels of a pattern, looking up each name by its interned key.
 */
#include "engine/graph/cypher/exec/match/pattern_labels.h"

#include <algorithm>
#include <string>

#include "engine/graph/core/node_labels.h"
#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine::cypher {

bool node_carries_pattern_labels(const DirGraph& graph, std::uint32_t node,
                                 const NodePattern& pattern) {
  const auto carries = [&](const std::string& name) {
    return node_has_type(graph, node, InternedKey::of(name));
  };
  if (pattern.alt_labels) {
    // Alternatives take the place of the type, which is not looked at when they are present; an
    // empty list of them rules out no node.
    if (!pattern.alt_labels->empty() &&
        std::none_of(pattern.alt_labels->begin(), pattern.alt_labels->end(), carries)) {
      return false;
    }
  } else if (pattern.node_type && !carries(*pattern.node_type)) {
    return false;
  }
  return std::all_of(pattern.extra_labels.begin(), pattern.extra_labels.end(), carries);
}

}  // namespace tarnel::engine::cypher
