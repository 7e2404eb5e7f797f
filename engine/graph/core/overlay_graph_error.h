#pragma once
// The error of the forked overlay storage, which adds nodes and edges over a read-only base graph:
// the overlay ran out of node or edge indexes, a node index names no node, or a node index lies
// beyond the graph.

#include <cstdint>
#include <string>
#include <variant>

namespace tarnel::engine {

struct OverlayGraphError {
  struct NodeIxLimit {};
  struct EdgeIxLimit {};
  struct NodeMissed {
    std::uint32_t index = 0;
  };
  struct NodeOutBounds {};

  using Kind = std::variant<NodeIxLimit, EdgeIxLimit, NodeMissed, NodeOutBounds>;
  Kind kind;
};

// The derived form: NodeIxLimit, EdgeIxLimit, NodeMissed(3), NodeOutBounds.
[[nodiscard]] std::string overlay_graph_error_debug(const OverlayGraphError& error);

}  // namespace tarnel::engine
