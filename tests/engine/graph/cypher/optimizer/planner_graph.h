/*
 * Builds graphs in memory for planner tests: nodes and edges are appended to a container
 * description, which is then serialised and read back through the normal open path.
 */
#pragma once
// Graphs for the planner tests, written with the container fixture writer and opened for real.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher::testing {

// A failed open records a test failure but does not stop the test; the caller then gets a null
// pointer.
inline std::shared_ptr<DirGraph> open_container(const fixtures::ContainerDescription& g) {
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

inline void add_node(fixtures::ContainerDescription& g, const std::string& type, std::int64_t id,
                     std::vector<std::pair<std::string, Value>> properties = {}) {
  // The title joins type and id, so type "Person" with id 1 is titled "Person1".
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(id), Value::string(type + std::to_string(id)), type, std::move(properties)});
}

inline void add_edge(fixtures::ContainerDescription& g, std::uint32_t source, std::uint32_t target,
                     const std::string& type,
                     std::vector<std::pair<std::string, Value>> properties = {}) {
  // Source and target are positions in the order nodes were added, not node ids.
  g.edges.push_back(fixtures::ContainerEdge{source, target, type, std::move(properties)});
}

}  // namespace tarnel::engine::cypher::testing
