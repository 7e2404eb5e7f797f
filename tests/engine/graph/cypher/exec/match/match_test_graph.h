/*
 * Turns a plain list of nodes and edges into a DirGraph on a chosen backend, where node and edge
 * numbers are the list positions, so the same expectations can serve each backend. make_graph
 * first groups the nodes by type into column stores, then fills the backend, and last adds what
 * the backends share: the type index, the secondary labels and the interned names. The disk
 * variant leaves its arrays in the given directory and keeps that path in the graph.
 */
#pragma once
// One small logical graph with edges on each storage backend, for the pattern-matching tests.
//
// Memory keeps each node's values in its own record; Mapped keeps them in typed column stores;
// Disk reads node slots and adjacency from array files written by the fixture writer, with the
// same column stores and the edges' properties set after opening. Every node has a "name" (its
// title as well), a "code" (the same text) and an "age"; node i has id 100 + i.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/edge_property_store.h"
#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/engine/graph/cypher/exec/match/scan_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_arrays.h"

namespace tarnel::engine::match_test {

using scan_test::Backend;
using scan_test::backend_name;

inline constexpr Backend kBackends[] = {Backend::Memory, Backend::Mapped, Backend::Disk};

struct Node {
  std::string type;
  std::string name;
  std::int64_t age = 0;
};

// Both ends are positions in Graph::nodes, and the edge's own number is its position in
// Graph::edges.
struct Edge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  std::string type;
  node_test::Props properties;
};

struct Graph {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  // Secondary labels: label → the nodes that carry it.
  std::map<std::string, std::vector<std::uint32_t>> secondary;
};

// Forms the keys from the names without registering them; make_graph interns the names itself at
// its end.
inline PropertyList property_list(const node_test::Props& props) {
  PropertyList list;
  for (const auto& [name, value] : props) list.emplace_back(InternedKey::of(name), value);
  return list;
}

inline ColumnStoreTable column_stores(const Graph& g, std::vector<std::uint32_t>& row_of) {
  std::map<std::string, std::vector<std::uint32_t>> by_type;
  row_of.assign(g.nodes.size(), 0);
  for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
    auto& list = by_type[g.nodes[i].type];
    // The list size before the push is the node's row within its type. In people_and_cities, node
    // 7 is the first City and gets row 0, node 8 gets row 1.
    row_of[i] = static_cast<std::uint32_t>(list.size());
    list.push_back(i);
  }
  ColumnStoreTable table;
  for (const auto& [type, list] : by_type) {
    std::vector<Value> names, ages, ids;
    for (const std::uint32_t n : list) {
      names.push_back(Value::string(g.nodes[n].name));
      ages.push_back(Value::int64(g.nodes[n].age));
      ids.push_back(Value::int64(100 + n));
    }
    // The stores hold one row per node in list order, the order in which row_of was counted.
    // Sorting or filtering the list in between would make records point at another node's values.
    ColumnStoreHandle store = node_test::typed_store(
        static_cast<std::uint32_t>(list.size()),
        {{"name", "string", names}, {"code", "string", names}, {"age", "int64", ages}});
    store->id_column = node_test::mixed_column(ids);
    store->title_column = node_test::mixed_column(names);
    table[InternedKey::of(type).value()] = store;
  }
  return table;
}

// The graph on `backend`; `dir` holds the disk arrays, with each node's lists sorted by connection
// type when `sorted_by_type`.
inline std::unique_ptr<DirGraph> make_graph(const Graph& g, Backend backend,
                                            const fixtures::FixtureDir& dir,
                                            bool sorted_by_type = false) {
  // Passing the result of new_graph() straight to new builds the DirGraph in place; make_unique
  // would take it by reference and have to move it.
  std::unique_ptr<DirGraph> graph(new DirGraph(new_graph()));
  std::vector<std::uint32_t> row_of;
  // Mapped and Disk use the stores and rows. Memory puts the values into the records themselves,
  // so the properties and the id 100 + i there must agree with column_stores.
  ColumnStoreTable stores = column_stores(g, row_of);
  switch (backend) {
    case Backend::Memory: {
      StableGraph slots;
      for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
        const Node& n = g.nodes[i];
        slots.add_node(node_test::own_record(n.type,
                                             {{"name", Value::string(n.name)},
                                              {"code", Value::string(n.name)},
                                              {"age", Value::int64(n.age)}},
                                             Value::int64(100 + i), Value::string(n.name)));
      }
      for (const Edge& e : g.edges) {
        EXPECT_TRUE(slots
                        .add_edge(e.source, e.target,
                                  EdgeRecord{property_list(e.properties), InternedKey::of(e.type)})
                        .has_value());
      }
      graph->backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
      break;
    }
    case Backend::Mapped: {
      MappedGraph mapped;
      for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
        // The record carries a type and a row but no values; they come from the stores moved in
        // after the edges.
        mapped.graph.add_node(node_test::columnar_record(g.nodes[i].type, row_of[i]));
        mapped.node_index_list.push_back(i);
      }
      for (std::uint32_t i = 0; i < g.edges.size(); ++i) {
        const Edge& e = g.edges[i];
        EXPECT_TRUE(mapped.graph
                        .add_edge(e.source, e.target,
                                  EdgeRecord{property_list(e.properties), InternedKey::of(e.type)})
                        .has_value());
        mapped.edge_index_list.push_back(i);
      }
      mapped.column_stores = std::move(stores);
      graph->backend = GraphBackend::mapped(std::move(mapped));
      break;
    }
    case Backend::Disk: {
      std::vector<fixtures::SlotRecord> slots;
      for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
        slots.push_back({InternedKey::of(g.nodes[i].type).value(), row_of[i], 1});
      }
      std::vector<fixtures::CsrEdge> edges;
      for (const Edge& e : g.edges) {
        edges.push_back({e.source, e.target, InternedKey::of(e.type).value()});
      }
      // sorted_by_type goes to the builder here and to csr_sorted_by_type below. Both need the
      // same value, since the flag has to describe the real order of the lists.
      const fixtures::CsrArrays arrays = fixtures::build_csr(slots, edges, sorted_by_type);
      fixtures::write_csr_files(dir.path(), arrays);
      auto loaded = load_disk_csr(dir.path(), tarnel::engine::testing::counts_of(arrays),
                                  dir.path() / "cache");
      EXPECT_TRUE(loaded.has_value());
      auto disk = std::make_unique<DiskGraph>();
      // EXPECT_TRUE does not stop the function, so a failed load must be tested again before the
      // result is dereferenced.
      if (loaded) disk->arrays = std::move(*loaded);
      disk->directory = dir.path();
      disk->csr_sorted_by_type = sorted_by_type;
      disk->node_count = g.nodes.size();
      disk->edge_count = g.edges.size();
      // Existing edges take numbers 0 to size - 1, so the next free number is the size.
      disk->next_edge_idx = static_cast<std::uint32_t>(g.edges.size());
      disk->column_stores = std::move(stores);
      // Properties are stored under the edge's position in g.edges; an edge without properties
      // gets no entry.
      for (std::uint32_t i = 0; i < g.edges.size(); ++i) {
        if (!g.edges[i].properties.empty()) {
          edge_property_set(disk->edge_properties, i, property_list(g.edges[i].properties));
        }
      }
      graph->backend = GraphBackend::disk(std::move(disk));
      break;
    }
  }
  std::map<std::string, std::vector<std::uint32_t>> by_type;
  std::set<std::string> names{"name", "code", "age", "id", "title"};
  // Nodes are visited by rising index, so each type's list in the index is sorted.
  for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
    by_type[g.nodes[i].type].push_back(i);
    names.insert(g.nodes[i].type);
  }
  for (const auto& [type, list] : by_type) {
    graph->type_index.live[type] = {std::make_shared<const std::vector<std::uint32_t>>(list)};
  }
  for (const Edge& e : g.edges) {
    names.insert(e.type);
    for (const auto& [name, value] : e.properties) names.insert(name);
  }
  for (const auto& [label, list] : g.secondary) {
    names.insert(label);
    graph->has_secondary_labels = true;
    graph->secondary_labels[InternedKey::of(label)] = list;
  }
  // The keys used above came from InternedKey::of, which does not touch this graph's interner.
  // Types, labels and property names are collected in a set, so a name shared by several edges is
  // interned once.
  for (const std::string& name : names) EXPECT_TRUE(graph->interner.intern(name).has_value());
  return graph;
}

// Persons p0-p6 (ages 20, 21, 20, 21, 20, 22, 21), Cities c7 and c8. KNOWS: 0→1, 0→2, 0→3, 1→2,
// 2→2, a parallel 0→1 and 6→0; LIVES_IN: 1→7, 2→7, 3→8. Persons 4 and 5 know nobody.
inline Graph people_and_cities() {
  Graph g;
  // Age 20 belongs to persons 0, 2 and 4, age 21 to 1, 3 and 6, and age 22 to person 5 alone.
  const std::int64_t ages[] = {20, 21, 20, 21, 20, 22, 21};
  for (std::uint32_t i = 0; i < 7; ++i) {
    g.nodes.push_back({"Person", "p" + std::to_string(i), ages[i]});
  }
  g.nodes.push_back({"City", "c7", 0});
  g.nodes.push_back({"City", "c8", 0});
  // Edge numbers follow this order: the loop 2→2 is edge 4, the two parallel 0→1 edges are 0 and
  // 5, and LIVES_IN takes 7 to 9.
  for (const auto& [s, t] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 2}, {0, 1}, {6, 0}}) {
    g.edges.push_back({s, t, "KNOWS", {}});
  }
  g.edges.push_back({1, 7, "LIVES_IN", {}});
  g.edges.push_back({2, 7, "LIVES_IN", {}});
  g.edges.push_back({3, 8, "LIVES_IN", {}});
  return g;
}

}  // namespace tarnel::engine::match_test
