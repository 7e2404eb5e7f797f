#pragma once
// Turning a pattern round: the same matches, walked from the other end. Elements go in reverse
// order and every edge points the other way (undirected edges stay undirected). An edge filter's
// anchor names the end of the edge that the walk comes from, so it changes sides too; otherwise a
// startNode(r) = b test would be read against the wrong end.

#include <algorithm>

#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine::cypher {

[[nodiscard]] inline PatternDirection flipped(PatternDirection direction) {
  switch (direction) {
    case PatternDirection::Outgoing:
      return PatternDirection::Incoming;
    case PatternDirection::Incoming:
      return PatternDirection::Outgoing;
    case PatternDirection::Both:
      return PatternDirection::Both;
  }
  return direction;
}

// The edge as the walk in the opposite direction sees it.
inline void walk_edge_backwards(EdgePattern& edge) {
  edge.direction = flipped(edge.direction);
  if (edge.edge_filter) {
    edge.edge_filter->anchor = edge.edge_filter->anchor == EdgeFilterAnchor::Source
                                   ? EdgeFilterAnchor::Target
                                   : EdgeFilterAnchor::Source;
  }
}

inline void turn_around(Pattern& pattern) {
  std::reverse(pattern.elements.begin(), pattern.elements.end());
  for (PatternElement& element : pattern.elements) {
    if (EdgePattern* edge = element.edge()) walk_edge_backwards(*edge);
  }
}

}  // namespace tarnel::engine::cypher
