// The frame of every algorithm: scoped node lists from both scope forms, and the scoped
// undirected adjacency built from one edge scan or asked node by node.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"

namespace tarnel::engine::algorithms {
namespace algorithm_scope_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;

// Checks how a call's scope becomes a list of node indices and how that list becomes undirected
// neighbour lists. The scope tests run a set, a listed vector and a type filter against one
// five-node graph; two of them take the set form's result as the reference for the listed form.
// The adjacency tests build the same lists packed, unpacked and node by node, and compare them by
// local index, which is a node's position in the scoped list. A larger generated graph is compared
// with lists computed directly from its edges. The last tests cover late and cancelled calls,
// which stop a scan only once it has walked enough edges.
LargeVector<std::uint32_t> list_of(const Nodes& nodes) { return {nodes.begin(), nodes.end()}; }

// Copies into a std::vector so that EXPECT_EQ can compare the result with the expected lists,
// which are plain vectors.
Nodes plain(const LargeVector<std::uint32_t>& nodes) { return {nodes.begin(), nodes.end()}; }
using algorithm_test::graph_of;
using algorithm_test::on_every_backend;

// Types A B A C B; R edges 0→1, 1→1 (self-loop), 3→1, 1→0, 1→0 (parallel), 2→4; an S edge 4→0.
match_test::Graph fixture() {
  // Seven edges on five nodes. An undirected view has just four distinct pairs: 0-1 (given three
  // times), 1-3, 2-4 and 0-4; the loop 1→1 contributes none.
  return graph_of(5, {{0, 1}, {1, 1}, {3, 1}, {1, 0}, {1, 0}, {2, 4}, {4, 0, "S"}},
                  {"A", "B", "A", "C", "B"});
}

TEST(AlgorithmScope, SetScopeKeepsNodeIndexOrder) {
  on_every_backend(fixture(), [](const DirGraph& graph) {
    // A null set means no scope at all, so the whole graph is listed. It must stay distinct from a
    // set that is present but empty, which gives nothing.
    EXPECT_EQ(collect_scoped_nodes(graph, nullptr), (Nodes{0, 1, 2, 3, 4}));
    // Node 9 is past the five-node bound and is dropped without an error. The answer is 0, 2, 4
    // whatever order the set holds its members in.
    const NodeSet set{4, 2, 0, 9};
    EXPECT_EQ(collect_scoped_nodes(graph, &set), (Nodes{0, 2, 4}));
    const NodeSet none;
    EXPECT_EQ(collect_scoped_nodes(graph, &none), Nodes{});
  });
}

TEST(AlgorithmScope, ListedScopeGivesTheNodesOfItsSet) {
  on_every_backend(fixture(), [](const DirGraph& graph) {
    struct Case {
      const char* name;
      Nodes listed;
    };
    // The rows cover lists that already ascend without repeats as well as lists that need sorting,
    // deduplication or trimming at the bound. {0, 2, 2, 4} ascends but still has to lose its
    // repeat.
    const Case cases[] = {
        {"unordered, with a repeat and a node past the bound", {4, 2, 0, 9, 2}},
        {"every node backwards", {4, 3, 2, 1, 0}},
        {"one node", {3}},
        {"none", {}},
        {"ascending without repeats", {0, 2, 4}},
        {"ascending, then past the bound", {1, 3, 5, 9}},
        {"ascending with a repeat", {0, 2, 2, 4}},
        {"every node ascending", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const NodeSet set(c.listed.begin(), c.listed.end());
      const LargeVector<std::uint32_t> listed = collect_listed_nodes(graph, c.listed);
      // The expected value comes from the set form, so the test fixes the agreement of the two
      // forms. {4, 2, 0, 9, 2} must give 0, 2, 4 from both.
      EXPECT_EQ(Nodes(listed.begin(), listed.end()), collect_scoped_nodes(graph, &set));
    }
  });
}

TEST(AlgorithmScope, ListedScopeLeavesOutRemovedNodes) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(fixture(), match_test::Backend::Memory, dir);
  auto& memory = std::get<MemoryGraphHandle>(graph->backend.handle);
  // Removing node 2 leaves a hole: nodes 3 and 4 are still addressed by their old indices in the
  // lists below. An index under the bound is therefore not enough to prove that a node exists.
  ASSERT_TRUE(memory->graph.remove_node(2).has_value());
  for (const Nodes& listed : {Nodes{0, 1, 2, 3, 4}, Nodes{1, 2}, Nodes{0, 3, 4}}) {
    const NodeSet set(listed.begin(), listed.end());
    const LargeVector<std::uint32_t> got = collect_listed_nodes(*graph, listed);
    EXPECT_EQ(plain(got), collect_scoped_nodes(*graph, &set));
    // Checked apart from the comparison above, because both forms could agree and still both
    // report the removed node.
    EXPECT_EQ(std::ranges::count(got, 2u), 0);
  }
}

TEST(AlgorithmScope, TypeScopeFromTypesOrConnectionTypes) {
  on_every_backend(fixture(), [](const DirGraph& graph) {
    using Names = std::optional<std::vector<std::string>>;
    // Only the edge 4→0 has type S, so these keys select the endpoints 0 and 4.
    const ConnectionTypeKeys s{InternedKey::of("S")};
    const ConnectionTypeKeys none;
    struct Case {
      const char* name;
      Names types;
      const ConnectionTypeKeys* keys;
      Nodes expected;
    };
    // With types given, nodes come grouped by type in the order of each type's first mention,
    // ascending inside a group: {"B", "A"} gives 1, 4 and then 0, 2. Keys are consulted only when
    // types are absent, and a key list that is present but empty selects no node, whereas a null
    // one selects the whole graph.
    const Case cases[] = {
        {"types in the given order", Names{{"B", "A"}}, nullptr, {1, 4, 0, 2}},
        {"a repeated type counts once", Names{{"A", "B", "A"}}, nullptr, {0, 2, 1, 4}},
        {"an unknown type adds nothing", Names{{"Z", "C"}}, nullptr, {3}},
        {"types win over keys", Names{{"C"}}, &s, {3}},
        {"edge endpoints ascending", std::nullopt, &s, {0, 4}},
        {"an empty key list", std::nullopt, &none, {}},
        {"every node", std::nullopt, nullptr, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(collect_type_scope_nodes(graph, c.types, c.keys), c.expected);
      // The LargeVector form must keep the same order as the plain one, including the order by
      // type, so it is compared unsorted.
      const LargeVector<std::uint32_t> list = collect_type_scope_node_list(graph, c.types, c.keys);
      EXPECT_EQ(Nodes(list.begin(), list.end()), c.expected);
    }
  });
}

TEST(ScopedAdjacency, UndirectedListsWithoutLoopsOrRepeats) {
  on_every_backend(fixture(), [](const DirGraph& graph) {
    const ConnectionTypeKeys r{InternedKey::of("R")};
    struct Case {
      const char* name;
      Nodes scoped;
      const ConnectionTypeKeys* keys;
      std::vector<Nodes> expected;
    };
    // Expected lists hold local indices in ascending order. In the first row node 1 gets {0, 3}:
    // three edges join it to 0, but 0 is listed once, and its own loop is left out. With R only,
    // the pair 0-4 disappears because its edge has type S.
    const Case cases[] = {
        {"every edge", {0, 1, 2, 3, 4}, nullptr, {{1, 4}, {0, 3}, {4}, {1}, {0, 2}}},
        {"R only", {0, 1, 2, 3, 4}, &r, {{1}, {0, 3}, {4}, {1}, {2}}},
        // Local indices follow the scoped list: 4 is local 0, 1 local 1, 0 local 2.
        {"edges leaving the scope are ignored", {4, 1, 0}, nullptr, {{2}, {2}, {0, 1}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto built = build_scoped_adjacency(graph, list_of(c.scoped), c.keys, CallDeadline{});
      ASSERT_TRUE(built.has_value());
      // The scoped order is kept as given, even {4, 1, 0}, since local indices are positions in
      // it.
      EXPECT_EQ(plain(built->nodes), c.scoped);
      // One offset more than there are nodes, so that the last list has an end as well as a start.
      ASSERT_EQ(built->offsets.size(), c.scoped.size() + 1);
      for (std::uint32_t local = 0; local < c.scoped.size(); ++local) {
        const auto list = built->neighbours(local);
        EXPECT_EQ(Nodes(list.begin(), list.end()), c.expected[local]) << "local " << local;
      }
      // Lists in scan order hold the same neighbours, each once.
      auto scanned = build_scoped_adjacency(graph, list_of(c.scoped), c.keys, CallDeadline{},
                                            NeighbourOrder::Scan);
      ASSERT_TRUE(scanned.has_value());
      EXPECT_EQ(plain(scanned->nodes), c.scoped);
      ASSERT_EQ(scanned->offsets.size(), c.scoped.size() + 1);
      for (std::uint32_t local = 0; local < c.scoped.size(); ++local) {
        const auto list = scanned->neighbours(local);
        // Scan order depends on how the edges are walked, so the list is sorted on a copy before
        // it meets the ascending expectation.
        Nodes sorted(list.begin(), list.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.expected[local]) << "local " << local;
      }
      // Unpacked, each list holds the same entries in the same order.
      auto unpacked = build_scan_order_adjacency(graph, list_of(c.scoped), c.keys, CallDeadline{});
      ASSERT_TRUE(unpacked.has_value());
      for (std::uint32_t local = 0; local < c.scoped.size(); ++local) {
        const auto list = unpacked->neighbours(local);
        const auto packed = scanned->neighbours(local);
        // Compared without sorting: the unpacked build must agree with the packed scan-order build
        // in order as well as in content.
        EXPECT_EQ(Nodes(list.begin(), list.end()), Nodes(packed.begin(), packed.end()))
            << "local " << local;
      }
      // The node-by-node lookup gives the same lists.
      const ScopedNeighbours lazy = scoped_neighbours_new(
          graph, c.scoped, c.keys ? std::optional<ConnectionTypeKeys>(*c.keys) : std::nullopt);
      // The buffer starts with a stale 99 and is reused for each node, so a lookup that appended
      // instead of replacing the contents would fail the comparison.
      Nodes out{99};
      for (std::uint32_t local = 0; local < c.scoped.size(); ++local) {
        scoped_neighbours_of(lazy, local, out);
        EXPECT_EQ(out, c.expected[local]) << "local " << local;
      }
    }
  });
}

// A graph above the pool threshold with more than 2^17 edges, so that on a pool of more than one
// thread the edge walk is split and the lists are made unique and packed there: parallel edges,
// edges both ways, self-loops and two connection types.
std::vector<algorithm_test::TypedEdge> pooled_edges(std::uint32_t nodes) {
  // For 5,000 nodes this makes 24 edges per node, 3 more for k = 8, 16 and 24, and 556 self-loops:
  // 135,556 edges, just above 2^17 = 131,072. Lowering the node count or the range of k can drop
  // it below that limit.
  std::vector<algorithm_test::TypedEdge> edges;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    for (std::uint32_t k = 1; k <= 24; ++k) {
      // The target is a fixed function of i and k, so each run builds the same graph. For i = 1
      // and k = 1 it is (7 + 13) % 5000 = 20.
      const std::uint32_t j = (i * 7 + k * k * 13) % nodes;
      edges.push_back({i, j, k % 5 == 0 ? "S" : "R"});
      // The reverse edge puts j twice into i's raw list and i twice into j's, which gives the
      // deduplication work to do. It has the default type R, so it also passes the R filter.
      if (k % 8 == 0) edges.push_back({j, i});
    }
    if (i % 9 == 0) edges.push_back({i, i});
  }
  return edges;
}

// The lists by their definition: for each kept edge in order, the other end at each end; then
// each list's first occurrences in order, or its entries ascending.
std::vector<Nodes> expected_lists(std::uint32_t nodes,
                                  const std::vector<algorithm_test::TypedEdge>& edges,
                                  const std::string* type, NeighbourOrder order) {
  std::vector<Nodes> lists(nodes);
  for (const auto& e : edges) {
    // A null type admits each edge. Loops are skipped here, so a node never becomes its own
    // neighbour.
    if ((type != nullptr && e.type != *type) || e.source == e.target) continue;
    lists[e.source].push_back(e.target);
    lists[e.target].push_back(e.source);
  }
  for (Nodes& list : lists) {
    Nodes kept;
    for (const std::uint32_t x : list) {
      // Keeps the first occurrence, so raw entries 3, 1, 3 become 3, 1 in scan order and 1, 3 when
      // ascending. The linear search is enough for lists this short.
      if (std::ranges::find(kept, x) == kept.end()) kept.push_back(x);
    }
    if (order == NeighbourOrder::Ascending) std::ranges::sort(kept);
    list = kept;
  }
  return lists;
}

TEST(ScopedAdjacency, PooledListsEqualTheirDefinition) {
  constexpr std::uint32_t kNodes = 5000;
  const auto edges = pooled_edges(kNodes);
  // Guards the premise of the test: with fewer edges the comparisons could still pass without the
  // split walk being used.
  ASSERT_GT(edges.size(), std::size_t{1} << 17);
  Nodes all(kNodes);
  // The scope is the identity list, so local and node indices coincide and the expected lists can
  // be compared without translation.
  for (std::uint32_t i = 0; i < kNodes; ++i) all[i] = i;
  const std::string r = "R";
  const ConnectionTypeKeys r_key{InternedKey::of("R")};
  const auto graph_edges = graph_of(kNodes, edges);
  for (const algorithm_test::Backend backend :
       {algorithm_test::Backend::Memory, algorithm_test::Backend::Disk}) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(graph_edges, backend, dir);
    for (const NeighbourOrder order : {NeighbourOrder::Scan, NeighbourOrder::Ascending}) {
      for (const bool only_r : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "scan order " << (order == NeighbourOrder::Scan) << ", R only " << only_r);
        const auto expected = expected_lists(kNodes, edges, only_r ? &r : nullptr, order);
        auto built = build_scoped_adjacency(*graph, list_of(all), only_r ? &r_key : nullptr,
                                            CallDeadline{}, order);
        ASSERT_TRUE(built.has_value());
        ASSERT_EQ(built->offsets.size(), kNodes + 1);
        for (std::uint32_t v = 0; v < kNodes; ++v) {
          const auto list = built->neighbours(v);
          ASSERT_EQ(Nodes(list.begin(), list.end()), expected[v]) << "node " << v;
        }
        // The last offset equals the number of targets, so deduplication leaves no unused tail
        // behind the packed lists.
        EXPECT_EQ(built->targets.size(), built->offsets[kNodes]);
        // The unpacked build takes no order argument and yields scan order, so there is nothing to
        // compare it with in the ascending round.
        if (order != NeighbourOrder::Scan) continue;
        // The unpacked lists hold the same entries where the walk placed them.
        auto unpacked = build_scan_order_adjacency(*graph, list_of(all), only_r ? &r_key : nullptr,
                                                   CallDeadline{});
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_EQ(plain(unpacked->walked.nodes), all);
        for (std::uint32_t v = 0; v < kNodes; ++v) {
          const auto list = unpacked->neighbours(v);
          ASSERT_EQ(Nodes(list.begin(), list.end()), expected[v]) << "node " << v;
        }
      }
    }
  }
}

TEST(ScopedAdjacency, ASmallScanHasNoDeadlineTestPoint) {
  // The first test point of the edge scan is its 2^20th edge.
  on_every_backend(fixture(), [](const DirGraph& graph) {
    CallDeadline late;
    late.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
    // The deadline has already passed, yet the fixture's seven edges end the scan before any test
    // point, so the build succeeds.
    EXPECT_TRUE(build_scoped_adjacency(graph, {0, 1}, nullptr, late).has_value());
  });
}

TEST(ScopedAdjacency, StopsAtTheMillionthEdgeWhenLate) {
  // 2^20 self-loops on one node: the scan reaches its first test point.
  StableGraph slots;
  slots.add_node(node_test::own_record("N", {}, Value::int64(0), Value::string("n0")));
  // The count is exact: one loop fewer and the scan would end before its first test point. Loops
  // add nothing to the lists but still count as scanned edges.
  for (std::uint32_t i = 0; i < (std::uint32_t{1} << 20); ++i) {
    ASSERT_TRUE(slots.add_edge(0, 0, EdgeRecord{{}, InternedKey::of("R")}).has_value());
  }
  DirGraph graph = new_graph();
  // The slots are moved into the graph and must not be used after this line.
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  CallDeadline late;
  late.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  const auto built = build_scoped_adjacency(graph, {0}, nullptr, late);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), kCallTimeoutText);
  CallDeadline cancelled;
  // No deadline is set here, so the cancel flag alone has to stop the scan.
  cancelled.cancel.emplace();
  cancelled.cancel->cancel();
  EXPECT_FALSE(build_scoped_adjacency(graph, {0}, nullptr, cancelled).has_value());
  // The same graph builds with a default deadline, which shows that the failures above came from
  // the stop conditions and not from the graph.
  EXPECT_TRUE(build_scoped_adjacency(graph, {0}, nullptr, CallDeadline{}).has_value());
}

}  // namespace
}  // namespace algorithm_scope_tests
}  // namespace tarnel::engine::algorithms
