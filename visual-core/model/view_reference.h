#pragma once
// Names of things across the wire. A `NodeHandle` names one graph node by the generation of the
// session that issued it and the node's index in the loaded graph, so a handle of an earlier
// session (or of another process) is recognisably foreign. A `ViewReference` names something on
// screen: a loaded node by its handle, or a node type shown as one point of the meta-graph.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "visual-core/model/generation_text.h"

namespace tarnel::visual {

struct NodeHandle {
  GenerationText generation;
  std::uint32_t node_id = 0;

  friend bool operator==(const NodeHandle&, const NodeHandle&) = default;
};

struct ViewReference {
  struct Node {
    NodeHandle handle;
    friend bool operator==(const Node&, const Node&) = default;
  };
  struct Type {
    std::string name;
    friend bool operator==(const Type&, const Type&) = default;
  };

  std::variant<Node, Type> target = Type{};

  [[nodiscard]] static ViewReference node(NodeHandle handle) { return {Node{std::move(handle)}}; }
  [[nodiscard]] static ViewReference type(std::string name) { return {Type{std::move(name)}}; }

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&target);
  }

  friend bool operator==(const ViewReference&, const ViewReference&) = default;
};

}  // namespace tarnel::visual
