// k-core on random multigraphs against a plain reference (the smallest degree taken off one node
// at a time), on every backend and on a disk graph whose stored lists are sorted by type with
// stored per-type counts: several connection and node types, parallel edges, self-loops, edges
// both ways, nodes out of scope and isolated nodes, first and repeated calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/stored_in_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/disk/load_disk_csr.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine::algorithms {
namespace k_core_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::TypedEdge;
using Counts = std::map<std::uint32_t, std::uint64_t>;

struct Scope {
  const char* name;
  std::optional<std::vector<std::string>> node_types;
  std::optional<std::vector<std::string>> connection_types;
};

const Scope kScopes[] = {
    {"everything", std::nullopt, std::nullopt},
    {"R", std::nullopt, std::vector<std::string>{"R"}},
    {"S and R", std::nullopt, std::vector<std::string>{"S", "R"}},
    {"A nodes", std::vector<std::string>{"A"}, std::nullopt},
    {"B and A nodes, R and T", std::vector<std::string>{"B", "A"},
     std::vector<std::string>{"R", "T"}},
    {"no such type", std::nullopt, std::vector<std::string>{"Q"}},
};

TypeScope type_scope(const Scope& s) {
  TypeScope scope;
  scope.node_types = s.node_types;
  if (s.connection_types) scope.connection_types = connection_type_keys(*s.connection_types);
  return scope;
}

bool listed(const std::optional<std::vector<std::string>>& names, const std::string& name) {
  return !names || std::ranges::find(*names, name) != names->end();
}

// The coreness of every scoped node (those of the listed node types, else the endpoints of the
// listed connection types' edges, else all): the simple undirected graph of the kept edges, its
// nodes taken off smallest degree first, each node's coreness the largest degree met up to it.
Counts reference_cores(const std::vector<std::string>& types, const std::vector<TypedEdge>& edges,
                       const Scope& s) {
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
  std::set<std::pair<std::size_t, std::uint32_t>> by_degree;
  std::map<std::uint32_t, std::size_t> degree;
  for (const auto& [v, peers] : joined) {
    degree[v] = peers.size();
    by_degree.insert({peers.size(), v});
  }
  Counts cores;
  std::size_t k = 0;
  while (!by_degree.empty()) {
    const auto [d, v] = *by_degree.begin();
    by_degree.erase(by_degree.begin());
    k = std::max(k, d);
    cores[v] = k;
    for (const std::uint32_t u : joined[v]) {
      if (cores.contains(u)) continue;
      by_degree.erase({degree[u], u});
      by_degree.insert({--degree[u], u});
    }
  }
  return cores;
}

struct RandomGraph {
  std::vector<std::string> types;
  std::vector<TypedEdge> edges;
};

// `nodes` nodes of types A and B (every tenth of type C, with no edges), `edges` edges of types
// R, S and T among the others, every seventh edge repeated (a parallel edge), every fifth
// reversed beside it (an edge both ways) and every eleventh a self-loop.
RandomGraph random_graph(std::uint32_t nodes, std::uint32_t edges, std::uint32_t seed) {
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
// stored per-type counts the writer makes, which the k-core of a connection-type scope reads.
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

// Whether the k-core of `scope` on `graph` reads the stored lists of a disk graph.
bool reads_stored_lists(const DirGraph& graph, const TypeScope& scope) {
  const ConnectionTypeKeys* keys = scope.connection_types ? &*scope.connection_types : nullptr;
  const LargeVector<std::uint32_t> nodes =
      collect_type_scope_node_list(graph, scope.node_types, keys);
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  return stored_in_lists(graph, local, nodes, keys, false).has_value();
}

// The cores of every scope equal the reference's, the first call's and the repeated call's (the
// kept lists) alike, each scoped node once.
void expect_reference_cores(const DirGraph& graph, const RandomGraph& g) {
  for (const Scope& s : kScopes) {
    SCOPED_TRACE(s.name);
    const TypeScope scope = type_scope(s);
    const Counts expected = reference_cores(g.types, g.edges, s);
    const auto first = graph_k_core(graph, scope, CallDeadline{});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), expected.size());
    EXPECT_EQ(algorithm_test::by_node(*first), expected);
    const auto repeated = graph_k_core(graph, scope, CallDeadline{});
    ASSERT_TRUE(repeated.has_value());
    EXPECT_EQ(*repeated, *first);
  }
}

void expect_reference_cores_everywhere(const RandomGraph& g) {
  const match_test::Graph graph =
      graph_of(static_cast<std::uint32_t>(g.types.size()), g.edges, g.types);
  algorithm_test::on_every_backend(graph, [&](const DirGraph& opened) {
    if (backend_disk_graph(opened.backend) != nullptr) {
      EXPECT_TRUE(reads_stored_lists(opened, type_scope(kScopes[1])));
    }
    expect_reference_cores(opened, g);
  });
  SCOPED_TRACE("disk, lists sorted by type, counts stored");
  const SortedDisk sorted(graph);
  for (const Scope& s : kScopes) {
    EXPECT_TRUE(reads_stored_lists(*sorted.graph, type_scope(s))) << s.name;
  }
  expect_reference_cores(*sorted.graph, g);
}

TEST(KCore, SmallMultigraphsGiveTheReferenceCores) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    expect_reference_cores_everywhere(random_graph(40, 30 + 25 * seed, seed));
  }
}

// Above the pool threshold of the lists (4,096 scoped nodes), with cores up to the tens.
TEST(KCore, ALargeMultigraphGivesTheReferenceCores) {
  const RandomGraph g = random_graph(6000, 60000, 11);
  expect_reference_cores_everywhere(g);
  Counts cores = reference_cores(g.types, g.edges, kScopes[0]);
  std::uint64_t top = 0;
  for (const auto& [v, core] : cores) top = std::max(top, core);
  EXPECT_GE(top, 10u);
}

// The lists' repeats and self-loops: a node joined to another by parallel edges, by edges both
// ways and by edges of two types counts it once, and its self-loops not at all.
TEST(KCore, RepeatsAndSelfLoopsCountOnce) {
  const std::vector<std::string> types = {"A", "A", "A", "A", "B"};
  // A triangle 0-1-2 of R drawn with repeats, node 3 joined to 0 by R and S both ways and to
  // itself, node 4 (type B) joined to everything.
  const std::vector<TypedEdge> edges = {
      {0, 1},      {1, 0}, {0, 1},      {1, 2}, {2, 1, "S"}, {2, 0}, {0, 2}, {3, 0}, {0, 3},
      {3, 0, "S"}, {3, 3}, {3, 3, "S"}, {4, 0}, {4, 1},      {4, 2}, {4, 3}, {4, 4}};
  const Counts all{{0, 3}, {1, 3}, {2, 3}, {3, 2}, {4, 3}};
  const Counts a_nodes{{0, 2}, {1, 2}, {2, 2}, {3, 1}};
  const Counts r_only{{0, 3}, {1, 3}, {2, 3}, {3, 2}, {4, 3}};
  // Node 4 has no S edge: the S scope's nodes are the S edges' ends.
  const Counts s_only{{0, 1}, {1, 1}, {2, 1}, {3, 1}};
  const auto check = [&](const DirGraph& graph) {
    TypeScope a;
    a.node_types = std::vector<std::string>{"A"};
    const auto cores_of = [&](const TypeScope& scope) {
      const auto cores = graph_k_core(graph, scope, CallDeadline{});
      EXPECT_TRUE(cores.has_value());
      return cores ? algorithm_test::by_node(*cores) : Counts{};
    };
    EXPECT_EQ(cores_of(TypeScope{}), all);
    EXPECT_EQ(cores_of(a), a_nodes);
    EXPECT_EQ(cores_of(type_scope({"R", std::nullopt, std::vector<std::string>{"R"}})), r_only);
    EXPECT_EQ(cores_of(type_scope({"S", std::nullopt, std::vector<std::string>{"S"}})), s_only);
  };
  const match_test::Graph g = graph_of(5, edges, types);
  algorithm_test::on_every_backend(g, check);
  const SortedDisk sorted(g);
  check(*sorted.graph);
}

}  // namespace
}  // namespace k_core_tests
}  // namespace tarnel::engine::algorithms
