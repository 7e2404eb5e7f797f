#pragma once
// Random typed multigraphs for the tests of the measures of the undirected scoped graph (k-core,
// triangles, clustering), their type scopes, the simple undirected graph a scope keeps, and the
// disk graph whose stored lists are sorted by type with stored per-type counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/stored_in_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine::algorithms::undirected_test {

using algorithm_test::TypedEdge;

struct Scope {
  const char* name;
  std::optional<std::vector<std::string>> node_types;
  std::optional<std::vector<std::string>> connection_types;
};

inline const Scope kScopes[] = {
    {"everything", std::nullopt, std::nullopt},
    {"R", std::nullopt, std::vector<std::string>{"R"}},
    {"S and R", std::nullopt, std::vector<std::string>{"S", "R"}},
    {"A nodes", std::vector<std::string>{"A"}, std::nullopt},
    {"B and A nodes, R and T", std::vector<std::string>{"B", "A"},
     std::vector<std::string>{"R", "T"}},
    {"no such type", std::nullopt, std::vector<std::string>{"Q"}},
};

inline TypeScope type_scope(const Scope& s) {
  TypeScope scope;
  scope.node_types = s.node_types;
  if (s.connection_types) scope.connection_types = connection_type_keys(*s.connection_types);
  return scope;
}

inline bool listed(const std::optional<std::vector<std::string>>& names, const std::string& name) {
  return !names || std::ranges::find(*names, name) != names->end();
}

// The simple undirected graph of a scope: every scoped node (those of the listed node types, else
// the endpoints of the listed connection types' edges, else all) with the set of scoped nodes
// joined to it by a kept edge other than a self-loop.
inline std::map<std::uint32_t, std::set<std::uint32_t>> scoped_simple_graph(
    const std::vector<std::string>& types, const std::vector<TypedEdge>& edges, const Scope& s) {
  std::map<std::uint32_t, std::set<std::uint32_t>> joined;
  if (!s.node_types && s.connection_types) {
    for (const TypedEdge& e : edges) {
      if (!listed(s.connection_types, e.type)) continue;
      joined[e.source];
      joined[e.target];
    }
  } else {
    for (std::uint32_t v = 0; v < types.size(); ++v) {
      if (listed(s.node_types, types[v])) joined[v];
    }
  }
  for (const TypedEdge& e : edges) {
    if (e.source == e.target || !listed(s.connection_types, e.type)) continue;
    if (!joined.contains(e.source) || !joined.contains(e.target)) continue;
    joined[e.source].insert(e.target);
    joined[e.target].insert(e.source);
  }
  return joined;
}

struct RandomGraph {
  std::vector<std::string> types;
  std::vector<TypedEdge> edges;
};

// `nodes` nodes of types A and B (every tenth of type C, with no edges), `edges` edges of types
// R, S and T among the others, every seventh edge repeated (a parallel edge), every fifth
// reversed beside it (an edge both ways) and every eleventh a self-loop.
inline RandomGraph random_graph(std::uint32_t nodes, std::uint32_t edges, std::uint32_t seed) {
  std::mt19937 draw(seed);
  RandomGraph g;
  for (std::uint32_t v = 0; v < nodes; ++v) {
    g.types.push_back(v % 10 == 9 ? "C" : (draw() % 3 == 0 ? "B" : "A"));
  }
  const char* const edge_types[] = {"R", "S", "T"};
  const auto end = [&] {
    std::uint32_t v = 0;
    do {
      // Low nodes are picked more often, so that some have high degrees.
      const auto any = static_cast<std::uint32_t>(draw() % nodes);
      v = any % (1 + static_cast<std::uint32_t>(draw() % nodes));
    } while (g.types[v] == "C");
    return v;
  };
  for (std::uint32_t i = 0; i < edges; ++i) {
    const std::uint32_t s = end();
    const std::uint32_t t = i % 11 == 0 ? s : end();
    const std::string type = edge_types[draw() % 3];
    g.edges.push_back({s, t, type});
    if (i % 7 == 0) g.edges.push_back({s, t, type});
    if (i % 5 == 0) g.edges.push_back({t, s, type});
  }
  return g;
}

// The graph on the disk backend with each node's stored lists sorted by connection type and the
// stored per-type counts the writer makes, which the lists of a connection-type scope read.
struct SortedDisk {
  fixtures::FixtureDir dir;
  fixtures::FixtureDir sorted_dir;
  std::unique_ptr<DirGraph> graph;

  explicit SortedDisk(const match_test::Graph& g) {
    graph = match_test::make_graph(g, match_test::Backend::Disk, dir);
    std::map<std::string, std::uint32_t> rows;
    std::vector<fixtures::SlotRecord> slots;
    for (const match_test::Node& node : g.nodes) {
      slots.push_back({InternedKey::of(node.type).value(), rows[node.type]++, 1});
    }
    std::vector<fixtures::CsrEdge> edges;
    for (const match_test::Edge& e : g.edges) {
      edges.push_back({e.source, e.target, InternedKey::of(e.type).value()});
    }
    const fixtures::CsrArrays arrays = fixtures::build_csr(slots, edges, true);
    fixtures::write_csr_files(sorted_dir.path(), arrays);
    auto loaded =
        load_disk_csr(sorted_dir.path(), testing::counts_of(arrays), sorted_dir.path() / "cache");
    EXPECT_TRUE(loaded.has_value());
    auto& disk = const_cast<DiskGraph&>(*backend_disk_graph(graph->backend));
    if (loaded) disk.arrays = std::move(*loaded);
    disk.csr_sorted_by_type = true;
  }
};

// Whether the lists of `scope` on `graph` are read from the stored lists of a disk graph.
inline bool reads_stored_lists(const DirGraph& graph, const TypeScope& scope) {
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  const LargeVector<std::uint32_t> nodes =
      collect_type_scope_node_list(graph, scope.node_types, keys);
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  return stored_in_lists(graph, local, nodes, keys, false).has_value();
}

// Runs `check` with `g` opened on every backend (a disk graph reading its stored lists), then on
// the disk graph whose stored lists are sorted by type, which every scope reads.
template <class Check>
void on_every_backend_and_sorted_disk(const RandomGraph& g, Check&& check) {
  const match_test::Graph graph =
      algorithm_test::graph_of(static_cast<std::uint32_t>(g.types.size()), g.edges, g.types);
  algorithm_test::on_every_backend(graph, [&](const DirGraph& opened) {
    if (backend_disk_graph(opened.backend) != nullptr) {
      EXPECT_TRUE(reads_stored_lists(opened, type_scope(kScopes[1])));
    }
    check(opened);
  });
  SCOPED_TRACE("disk, lists sorted by type, counts stored");
  const SortedDisk sorted(graph);
  for (const Scope& s : kScopes) {
    EXPECT_TRUE(reads_stored_lists(*sorted.graph, type_scope(s))) << s.name;
  }
  check(*sorted.graph);
}

}  // namespace tarnel::engine::algorithms::undirected_test
