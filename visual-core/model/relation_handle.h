#pragma once
// A `RelationHandle` names one edge of the loaded graph as the session that issued it sees it,
// together with the handles of its two end nodes, so that the session can refuse an edge whose ends
// no longer match before it loads anything.

#include <cstdint>
#include <string>

#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

struct RelationHandle {
  std::string generation;
  std::uint32_t edge_id = 0;
  NodeHandle source;
  NodeHandle target;

  friend bool operator==(const RelationHandle&, const RelationHandle&) = default;
};

}  // namespace tarnel::visual
