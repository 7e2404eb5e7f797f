/*
 * Turns plain structs into a backend and a type index in two separate steps. Both must be given
 * the same node list, because a node's position in that list is its number in either result.
 */
#pragma once
// Small in-memory graphs for the index and metadata tests: typed nodes with own properties and
// typed edges, with the type index filled in node order.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <map>
#include <memory>
#include "engine/datatypes/value.h"

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine {

namespace io_test {

struct TestNode {
  std::string type;
  std::vector<std::pair<std::string, Value>> properties;
  Value id = Value::null();
  Value title = Value::null();
};

struct TestEdge {
  // Both ends are positions in the node vector passed alongside, starting at 0.
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string type;
};

inline GraphBackend memory_backend(const std::vector<TestNode>& nodes,
                                   const std::vector<TestEdge>& edges = {}) {
  StableGraph slots;
  for (const auto& node : nodes) {
    OwnProperties properties;
    for (const auto& [name, value] : node.properties)
      properties.emplace(InternedKey::of(name), value);
    slots.add_node(
        NodeRecord{node.id, node.title, InternedKey::of(node.type), std::move(properties)});
  }
  // Edges go in after the nodes because their ends refer to slots that the loop above fills.
  for (const auto& edge : edges) {
    (void)slots.add_edge(edge.source, edge.target, EdgeRecord{{}, InternedKey::of(edge.type)});
  }
  return GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
}

// Groups positions by type in ascending order, so types A, B, A give A {0, 2} and B {1}. The
// backend is not consulted, so a list that differs from the one it was built from would leave the
// index pointing at wrong nodes.
inline void index_node_types(DirGraph& graph, const std::vector<TestNode>& nodes) {
  std::map<std::string, std::vector<std::uint32_t>> by_type;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) by_type[nodes[i].type].push_back(i);
  for (auto& [type, list] : by_type) {
    graph.type_index.live[type] = {std::make_shared<const std::vector<std::uint32_t>>(list)};
  }
}

}  // namespace io_test
}  // namespace tarnel::engine
