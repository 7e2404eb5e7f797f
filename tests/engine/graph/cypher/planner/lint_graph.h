#pragma once
// The graph the lint and schema-check tests run on: two Person nodes and a Company, each Person
// WORKS_AT the Company. Person's metadata lists name and age, age is declared INTEGER, and
// WORKS_AT runs Person → Company. Node 0 also carries the secondary label Employee.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/fixtures/compact_writer.h"
#include "tests/fixtures/container_writer.h"

namespace tarnel::engine::cypher::lint_testing {

inline constexpr char kNodeTypeMetadata[] =
    R"("node_type_metadata":{"Person":{"name":"string","age":"int64"},)"
    R"("Company":{"name":"string","founded":"int64"}})";
inline constexpr char kConnectionTypeMetadata[] =
    R"("connection_type_metadata":{"WORKS_AT":{"source_types":["Person"],)"
    R"("target_types":["Company"],"property_types":{}}})";
inline constexpr char kDeclaredAge[] =
    R"("ddl_property_type_constraints":{"Person":{"age":"Integer"}})";

// The graph with the given metadata members (the three above by default).
inline std::shared_ptr<DirGraph> lint_graph(std::vector<std::string> metadata = {
                                                kNodeTypeMetadata, kConnectionTypeMetadata,
                                                kDeclaredAge}) {
  fixtures::ContainerDescription g;
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(1),
                              Value::string("Ann"),
                              "Person",
                              {{"name", Value::string("Ann")}, {"age", Value::int64(41)}}});
  g.nodes.push_back(
      fixtures::ContainerNode{Value::int64(2),
                              Value::string("Bob"),
                              "Person",
                              {{"name", Value::string("Bob")}, {"age", Value::int64(30)}}});
  g.nodes.push_back(fixtures::ContainerNode{
      Value::int64(3), Value::string("Acme"), "Company", {{"name", Value::string("Acme")}}});
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "WORKS_AT", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "WORKS_AT", {}});
  g.secondary_labels = fixtures::secondary_labels_payload({{"Employee", {0}}});
  g.extra_metadata = std::move(metadata);
  auto loaded = open_graph_bytes(fixtures::byte_span(fixtures::write_container(g)), {});
  EXPECT_TRUE(loaded.has_value());
  return loaded ? *loaded : nullptr;
}

}  // namespace tarnel::engine::cypher::lint_testing
