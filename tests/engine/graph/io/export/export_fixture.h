#pragma once
// Small in-memory graphs for the exporter tests: typed nodes with ids, titles and own
// properties, typed edges with properties, every name interned.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::export_test {

struct FixtureNode {
  std::string type;
  Value id = Value::null();
  Value title = Value::null();
  std::vector<std::pair<std::string, Value>> properties = {};
};

struct FixtureEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string type;
  std::vector<std::pair<std::string, Value>> properties = {};
};

// Fills `graph` with the nodes (indices 0, 1, ... in order) and edges; the nodes listed in
// `removed` are taken out again afterwards, leaving free slots.
inline void fill_graph(DirGraph& graph, const std::vector<FixtureNode>& nodes,
                       const std::vector<FixtureEdge>& edges,
                       const std::vector<std::uint32_t>& removed = {}) {
  const auto key = [&](const std::string& name) {
    auto k = graph.interner.intern(name);
    return k ? *k : InternedKey::of(name);
  };
  StableGraph slots;
  for (const auto& node : nodes) {
    OwnProperties properties;
    for (const auto& [name, value] : node.properties) properties.emplace(key(name), value);
    slots.add_node(NodeRecord{node.id, node.title, key(node.type), std::move(properties)});
  }
  for (const auto& edge : edges) {
    PropertyList properties;
    for (const auto& [name, value] : edge.properties) properties.emplace_back(key(name), value);
    (void)slots.add_edge(edge.source, edge.target,
                         EdgeRecord{std::move(properties), key(edge.type)});
  }
  for (std::uint32_t node : removed) (void)slots.remove_node(node);
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
}

}  // namespace tarnel::engine::export_test
