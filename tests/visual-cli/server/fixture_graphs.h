#pragma once
// The graphs that the server's tests and the test launcher serve, written with the fixture writer:
// a few people, cities and companies with their relations, as a single graph file or as a
// disk-graph directory, and a wide graph of thousands of nodes for the bounds of loading.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "tools/graph_writer/dir_graph_writer.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/session/generation.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::server::fixture_graphs {

// The bytes of the small graph file: 5 people, 2 cities, 2 companies, 8 relations; each node with
// a name and a rank unless `properties` is false.
inline std::string small_graph_file(bool properties = true) {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto node = [&g, properties](std::string_view type, std::string_view title) {
    const auto index = static_cast<std::int64_t>(g.nodes.size());
    std::vector<std::pair<std::string, Value>> values;
    if (properties) {
      values = {{"name", Value::string(std::string(title))}, {"rank", Value::int64(index)}};
    }
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(index),
                                              Value::string(std::string(title)), std::string(type),
                                              std::move(values)});
  };
  for (const char* name : {"Ada", "Brian", "Chen", "Dora", "Emil"}) node("Person", name);
  for (const char* name : {"Oslo", "Lima"}) node("City", name);
  for (const char* name : {"Acme", "Globex"}) node("Company", name);
  const auto edge = [&g](std::uint32_t source, std::uint32_t target, std::string_view type) {
    g.edges.push_back(fixtures::ContainerEdge{source, target, std::string(type), {}});
  };
  edge(0, 5, "LIVES_IN");
  edge(1, 5, "LIVES_IN");
  edge(2, 6, "LIVES_IN");
  edge(3, 6, "LIVES_IN");
  edge(0, 7, "WORKS_AT");
  edge(2, 8, "WORKS_AT");
  edge(4, 8, "WORKS_AT");
  edge(0, 1, "KNOWS");
  return fixtures::write_container(g);
}

// The bytes of the wide graph file, for bounds that only many nodes reach: 1,500 items, then
// 6,000 parts (node ids 1,500 to 7,499), each with a name and a rank; item i uses part i, and
// item 0 knows item 1.
inline std::string wide_graph_file() {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto node = [&g](std::string_view type, std::int64_t rank) {
    const auto index = static_cast<std::int64_t>(g.nodes.size());
    std::string title = fmt::format("{} {}", type, rank);
    std::vector<std::pair<std::string, Value>> values = {{"name", Value::string(title)},
                                                         {"rank", Value::int64(rank)}};
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(index), Value::string(std::move(title)),
                                              std::string(type), std::move(values)});
  };
  for (std::int64_t i = 0; i < 1500; ++i) node("Item", i);
  for (std::int64_t i = 0; i < 6000; ++i) node("Part", i);
  for (std::uint32_t i = 0; i < 1500; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 1500 + i, "USES", {}});
  }
  g.edges.push_back(fixtures::ContainerEdge{0, 1, "KNOWS", {}});
  return fixtures::write_container(g);
}

// The explorer's flagship graph: Person's one relationship is WORKS_AT to Company (6 people,
// 3 companies); companies are LOCATED_IN cities, and projects stand apart.
inline std::string flow_graph_file() {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto node = [&g](std::string_view type, std::string_view title) {
    const auto index = static_cast<std::int64_t>(g.nodes.size());
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(index),
        Value::string(std::string(title)),
        std::string(type),
        {{"name", Value::string(std::string(title))}, {"rank", Value::int64(index)}}});
  };
  for (const char* name : {"Ada", "Brian", "Chen", "Dora", "Emil", "Fay"}) node("Person", name);
  for (const char* name : {"Acme", "Globex", "Initech"}) node("Company", name);
  for (const char* name : {"Oslo", "Lima"}) node("City", name);
  for (const char* name : {"Apollo", "Borealis"}) node("Project", name);
  const auto edge = [&g](std::uint32_t source, std::uint32_t target, std::string_view type) {
    g.edges.push_back(fixtures::ContainerEdge{source, target, std::string(type), {}});
  };
  edge(0, 6, "WORKS_AT");
  edge(1, 6, "WORKS_AT");
  edge(2, 7, "WORKS_AT");
  edge(3, 7, "WORKS_AT");
  edge(4, 8, "WORKS_AT");
  edge(6, 9, "LOCATED_IN");
  edge(7, 10, "LOCATED_IN");
  edge(8, 9, "LOCATED_IN");
  return fixtures::write_container(g);
}

// A graph whose titles say little: 4 people all titled "person" and 2 companies titled "company",
// each with a distinct "name", which their type's statistics therefore propose as the caption;
// every person WORKS_AT a company.
inline std::string caption_graph_file() {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto node = [&g](std::string_view type, std::string_view title, std::string_view name) {
    const auto index = static_cast<std::int64_t>(g.nodes.size());
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(index),
                                              Value::string(std::string(title)),
                                              std::string(type),
                                              {{"name", Value::string(std::string(name))}}});
  };
  for (const char* name : {"Ada", "Brian", "Chen", "Dora"}) node("Person", "person", name);
  for (const char* name : {"Acme", "Globex"}) node("Company", "company", name);
  for (std::uint32_t i = 0; i < 4; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 4 + i % 2, "WORKS_AT", {}});
  }
  return fixtures::write_container(g);
}

// One node of each of `types` types: above 5,000 core types the explorer only summarises.
inline std::string many_types_graph_file(std::uint32_t types) {
  using engine::Value;
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < types; ++i) {
    const std::string name = fmt::format("T{:05}", i);
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(i), Value::string(name), name, {}});
  }
  return fixtures::write_container(g);
}

// A graph to measure a 5,000-node view: `people` people, each WORKS_AT one of 50 companies and
// KNOWS the next person.
inline std::string crowd_graph_file(std::uint32_t people) {
  using engine::Value;
  fixtures::ContainerDescription g;
  for (std::uint32_t i = 0; i < people; ++i) {
    const std::string name = fmt::format("P{}", i);
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(i), Value::string(name), "Person", {{"name", Value::string(name)}}});
  }
  for (std::uint32_t i = 0; i < 50; ++i) {
    const std::string name = fmt::format("C{}", i);
    g.nodes.push_back(fixtures::ContainerNode{
        Value::int64(people + i), Value::string(name), "Company", {{"name", Value::string(name)}}});
  }
  for (std::uint32_t i = 0; i < people; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, people + i % 50, "WORKS_AT", {}});
    if (i + 1 < people) g.edges.push_back(fixtures::ContainerEdge{i, i + 1, "KNOWS", {}});
  }
  return fixtures::write_container(g);
}

// The demo graph's shape in small: `packages` packages, each DEPENDS_ON the next, MAINTAINED_BY
// one of 4 maintainers and IN_SECTION one of 3 sections; three types, one with enough members
// that expanding it fills the slot table and collapsing it compacts the table.
inline std::string packages_graph_file(std::uint32_t packages) {
  using engine::Value;
  fixtures::ContainerDescription g;
  const auto node = [&g](std::string_view type, const std::string& title) {
    const auto index = static_cast<std::int64_t>(g.nodes.size());
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(index),
                                              Value::string(title),
                                              std::string(type),
                                              {{"name", Value::string(title)}}});
  };
  for (std::uint32_t i = 0; i < packages; ++i) node("Package", fmt::format("pkg{}", i));
  for (std::uint32_t i = 0; i < 4; ++i) node("Maintainer", fmt::format("Maintainer {}", i));
  for (std::uint32_t i = 0; i < 3; ++i) node("Section", fmt::format("section{}", i));
  for (std::uint32_t i = 0; i < packages; ++i) {
    if (i + 1 < packages) g.edges.push_back(fixtures::ContainerEdge{i, i + 1, "DEPENDS_ON", {}});
    g.edges.push_back(fixtures::ContainerEdge{i, packages + i % 4, "MAINTAINED_BY", {}});
    g.edges.push_back(fixtures::ContainerEdge{i, packages + 4 + i % 3, "IN_SECTION", {}});
  }
  return fixtures::write_container(g);
}

// The same shape as a disk-graph directory under `top`; returns the graph's root.
inline std::filesystem::path write_small_graph_dir(const std::filesystem::path& top) {
  fixtures::DirGraphFixture g;
  g.nodes = {{"Person"}, {"Person"}, {"Person"},  {"Person"}, {"Person"},
             {"City"},   {"City"},   {"Company"}, {"Company"}};
  g.edges = {{0, 5, "LIVES_IN"}, {1, 5, "LIVES_IN"}, {2, 6, "LIVES_IN"}, {3, 6, "LIVES_IN"},
             {0, 7, "WORKS_AT"}, {2, 8, "WORKS_AT"}, {4, 8, "WORKS_AT"}, {0, 1, "KNOWS"}};
  return fixtures::write_dir_graph(top, g);
}

// A session over the small graph file, labelled `label`; null when it could not be opened.
inline std::shared_ptr<visual::Session> small_session(std::string label = "small.trn") {
  const std::string bytes = small_graph_file();
  auto session =
      visual::session_open_bytes(fixtures::byte_span(bytes), std::move(label), std::nullopt, 30);
  return session ? *session : nullptr;
}

// A session with no graph behind it: a label, a generation, an empty catalogue and two type
// slots. The serving tests never reach the graph, and loading one runs on the engine's task pool,
// which the thread sanitizer cannot see into.
inline std::shared_ptr<visual::Session> bare_session(std::string label = "small.trn") {
  visual::SlotTable table;
  static_cast<void>(visual::slot_for_type(table, "Person"));
  static_cast<void>(visual::slot_for_type(table, "City"));
  visual::SessionIdentity identity;
  identity.graph = std::move(label);
  identity.generation = visual::session_generation_new();
  identity.catalogue = std::make_shared<const visual::TypeCatalogue>();
  return std::make_shared<visual::Session>(std::move(identity),
                                           visual::shared_view_new(std::move(table)));
}

}  // namespace tarnel::server::fixture_graphs
