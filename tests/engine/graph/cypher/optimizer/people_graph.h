#pragma once
// A small graph with schema knowledge for the preparation checks: Person nodes carrying name and
// age (nodes 0-2), Company nodes (3-4), WORKS_AT edges from Person to Company, node type metadata
// for both types, a schema definition whose Person entry names `pid` as primary key and `badge`
// in a unique group, and the secondary label Admin on node 0.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher::testing {

inline std::shared_ptr<DirGraph> people_graph(bool schema_locked) {
  fixtures::ContainerDescription g;
  const auto add = [&g](const std::string& type, std::int64_t id,
                        std::vector<std::pair<std::string, Value>> properties) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(id), Value::string(type + std::to_string(id)), type, std::move(properties)});
  };
  add("Person", 1, {{"name", Value::string("Ann")}, {"age", Value::int64(41)}});
  add("Person", 2, {{"name", Value::string("Bob")}, {"age", Value::int64(35)}});
  add("Person", 3, {{"name", Value::string("Cy")}, {"age", Value::int64(29)}});
  add("Company", 1, {{"name", Value::string("Acme")}});
  add("Company", 2, {{"name", Value::string("Initech")}});
  g.edges.push_back(fixtures::ContainerEdge{0, 3, "WORKS_AT", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 4, "WORKS_AT", {}});
  g.secondary_labels = fixtures::secondary_labels_payload({{"Admin", {0}}});
  g.extra_metadata.push_back(R"("node_type_metadata":{"Person":{"name":"string","age":"int64"},)"
                             R"("Company":{"name":"string"}})");
  g.extra_metadata.push_back(
      R"("schema_definition":{"node_schemas":{"Person":[[],[],{},"pid",[["badge"]]]},)"
      R"("connection_schemas":{}})");
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  if (!loaded) return nullptr;
  (*loaded)->schema_locked = schema_locked;
  return *loaded;
}

inline const DirGraph& unlocked_people() {
  static const std::shared_ptr<DirGraph> graph = people_graph(false);
  return *graph;
}

inline const DirGraph& locked_people() {
  static const std::shared_ptr<DirGraph> graph = people_graph(true);
  return *graph;
}

}  // namespace tarnel::engine::cypher::testing
