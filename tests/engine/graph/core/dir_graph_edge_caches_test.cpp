/*
 * Checks the edge counts per connection type and the source-connection-target triples, both
 * computed from a graph's edges and kept as caches. Graphs builds the same small graph on the
 * memory, mapped and disk backends, and several tests loop over all three to show that they agree.
 * The tests follow a cache from empty, through its first build, to being invalidated, replaced by
 * an installed value or left empty by a failed build. The texts() helpers turn results into sorted
 * strings, so comparisons do not depend on the order of a table.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph_caches.h"
#include "engine/graph/storage/backend/memory_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace dir_graph_edge_caches_tests {
namespace {

// Nodes and edges carry these numeric keys, while the results carry names. A graph's interner has
// to know the name of a key for it to be turned back.
const std::uint64_t kA = InternedKey::of("A").value();
const std::uint64_t kB = InternedKey::of("B").value();
const std::uint64_t kKnows = InternedKey::of("KNOWS").value();
const std::uint64_t kLikes = InternedKey::of("LIKES").value();
const std::uint64_t kOwns = InternedKey::of("OWNS").value();

// Nodes 0, 1 of type A, 2, 3 of type B, node 4 (type A) removed.
const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>> kEdges = {
    {0, 1, kKnows}, {0, 2, kLikes}, {0, 1, kKnows}, {1, 0, kLikes}, {2, 2, kKnows}, {3, 0, kOwns}};

NodeRecord typed_node(std::uint64_t type) {
  NodeRecord r;
  r.node_type = InternedKey(type);
  r.set_own_properties(OwnProperties{});
  return r;
}

StableGraph slot_sample() {
  StableGraph g;
  // Indexes follow the order of insertion, so these become nodes 0 to 4 and kEdges can refer to
  // them by number.
  for (std::uint64_t type : {kA, kA, kB, kB, kA}) g.add_node(typed_node(type));
  // Removed before the edges are added; none of them touches node 4, so each add_edge can succeed.
  g.remove_node(4);
  for (const auto& [s, t, type] : kEdges) {
    // EXPECT is needed here because gtest's ASSERT macros return without a value, which does not
    // compile in a function that returns one.
    EXPECT_TRUE(g.add_edge(s, t, EdgeRecord{{}, InternedKey(type)}).has_value());
  }
  return g;
}

// The directory is declared before the graphs. Members are destroyed in reverse order, so the disk
// graph is gone before the directory it was opened from.
struct Graphs {
  fixtures::FixtureDir dir;
  std::vector<std::pair<std::string, std::unique_ptr<DirGraph>>> all;

  explicit Graphs(bool intern_owns = true) {
    MappedGraph mapped;
    mapped.graph = slot_sample();
    // The disk graph also keeps an edge to its removed node 4.
    std::vector<fixtures::CsrEdge> edges;
    for (const auto& [s, t, type] : kEdges) edges.push_back({s, t, type});
    edges.push_back({3, 4, kOwns});
    // The middle number counts rows within a type: node 4 is the third row of A, hence 2, and its
    // last number 0 marks it as not live.
    const auto csr = fixtures::build_csr(
        {{kA, 0, 1}, {kA, 1, 1}, {kB, 0, 1}, {kB, 1, 1}, {kA, 2, 0}}, edges, false);
    // The order matters to callers: front() is taken as the memory graph and back() as the disk
    // graph.
    all.emplace_back(
        "memory",
        make(GraphBackend::memory(memory_graph_from_stable_graph(slot_sample())), intern_owns));
    all.emplace_back("mapped", make(GraphBackend::mapped(std::move(mapped)), intern_owns));
    all.emplace_back(
        "disk", make(GraphBackend::disk(testing::open_disk(dir, csr, false, true)), intern_owns));
  }

  static std::unique_ptr<DirGraph> make(GraphBackend backend, bool intern_owns) {
    auto graph = std::make_unique<DirGraph>(std::move(backend), "", 0);
    // The backends hold only keys, so the names are interned separately. Without OWNS the interner
    // has four entries, the number that the expected error message quotes.
    for (const char* name : {"A", "B", "KNOWS", "LIKES"}) {
      EXPECT_TRUE(graph->interner.intern(name).has_value());
    }
    if (intern_owns) {
      EXPECT_TRUE(graph->interner.intern("OWNS").has_value());
    }
    return graph;
  }
};

std::vector<std::string> texts(const std::vector<ConnectivityTriple>& triples) {
  std::vector<std::string> out;
  for (const auto& t : triples) {
    out.push_back(t.src + "-" + t.conn + "->" + t.tgt + ":" + std::to_string(t.count));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> texts(const NameTable<std::uint64_t>& counts) {
  std::vector<std::string> out;
  for (const auto& [name, count] : counts) out.push_back(name + ":" + std::to_string(count));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EdgeTypeCounts, CountEveryEdgeOfEachBackend) {
  Graphs graphs;
  for (const auto& [name, graph] : graphs.all) {
    SCOPED_TRACE(name);
    // The disk graph stores 3→4 next to 3→0. Edge-type counts do not look at the endpoints, so
    // both are counted.
    const std::string owns = name == "disk" ? "OWNS:2" : "OWNS:1";
    // Has to run before the first edge_type_counts call, which fills the cache.
    EXPECT_FALSE(has_edge_type_counts(*graph));
    auto counts = edge_type_counts(*graph);
    ASSERT_TRUE(counts.has_value()) << fmt_engine_error(counts.error());
    // The first star unwraps the result, the second the shared pointer to the table.
    EXPECT_EQ(texts(**counts), (std::vector<std::string>{"KNOWS:3", "LIKES:2", owns}));
    EXPECT_TRUE(has_edge_type_counts(*graph));
    // Later callers share the one table.
    EXPECT_EQ(edge_type_counts(*graph)->get(), counts->get());
  }
}

TEST(TypeConnectivity, CountsTriplesOfLiveEndpoints) {
  Graphs graphs;
  for (const auto& [name, graph] : graphs.all) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(has_type_connectivity(*graph));
    // Reports only what has been built: nothing here, and the same triples as type_connectivity
    // further down.
    EXPECT_EQ(cached_type_connectivity(*graph), std::nullopt);
    auto triples = type_connectivity(*graph);
    ASSERT_TRUE(triples.has_value()) << fmt_engine_error(triples.error());
    // The disk graph's edge 3→4 ends at a removed node: it counts only in the edge-type counts.
    const std::vector<std::string> want = {"A-KNOWS->A:2", "A-LIKES->A:1", "A-LIKES->B:1",
                                           "B-KNOWS->B:1", "B-OWNS->A:1"};
    EXPECT_EQ(texts(*triples), want);
    EXPECT_TRUE(has_type_connectivity(*graph));
    ASSERT_TRUE(cached_type_connectivity(*graph).has_value());
    EXPECT_EQ(texts(*cached_type_connectivity(*graph)), want);
  }
}

TEST(EdgeCaches, TriplesOfAConnectionTypeAddUpToItsCountWhenEndpointsAreLive) {
  Graphs graphs;
  auto& graph = *graphs.all.front().second;  // memory: every endpoint is live
  auto counts = edge_type_counts(graph);
  auto triples = type_connectivity(graph);
  ASSERT_TRUE(counts && triples);
  // For KNOWS the triples A to A with 2 and B to B with 1 add up to its count of 3. On the disk
  // graph OWNS would break this, with a count of 2 and a single triple of 1.
  for (const auto& [conn, count] : **counts) {
    SCOPED_TRACE(conn);
    std::uint64_t sum = 0;
    for (const auto& t : *triples) sum += t.conn == conn ? t.count : 0;
    EXPECT_EQ(sum, count);
  }
}

TEST(EdgeCaches, InvalidateForgetsBothAndTheyAreRebuilt) {
  Graphs graphs;
  auto& graph = *graphs.all.back().second;
  auto counts = edge_type_counts(graph);
  ASSERT_TRUE(counts && type_connectivity(graph));
  // A made-up entry, present only to show that dropping the edge caches leaves the property
  // statistics alone.
  graph.property_stats->entries[{"A", "x"}] = 3;
  invalidate_edge_caches(graph);
  EXPECT_FALSE(has_edge_type_counts(graph));
  EXPECT_FALSE(has_type_connectivity(graph));
  EXPECT_EQ(graph.property_stats->entries.size(), 1u);  // statistics are not touched
  // The table handed out before stays valid.
  EXPECT_EQ(texts(**counts), (std::vector<std::string>{"KNOWS:3", "LIKES:2", "OWNS:2"}));
  auto rebuilt = edge_type_counts(graph);
  ASSERT_TRUE(rebuilt.has_value());
  // The old table is still held by counts, so its address cannot have been reused and a different
  // pointer proves a new table.
  EXPECT_NE(rebuilt->get(), counts->get());
  EXPECT_EQ(texts(**rebuilt), texts(**counts));
  EXPECT_TRUE(type_connectivity(graph).has_value());
  EXPECT_TRUE(has_type_connectivity(graph));
}

TEST(EdgeCaches, InstalledValuesAreUsedAsBuilt) {
  Graphs graphs;
  auto& graph = *graphs.all.front().second;
  // The graph has three KNOWS edges and none from A to B, so 40 and the triple below can only be
  // the installed values and not a count.
  install_edge_type_counts(graph, NameTable<std::uint64_t>{{"KNOWS", 40}});
  install_type_connectivity(graph, {{"A", "KNOWS", "B", 40}});
  EXPECT_TRUE(has_edge_type_counts(graph));
  EXPECT_TRUE(has_type_connectivity(graph));
  EXPECT_EQ(texts(**edge_type_counts(graph)), (std::vector<std::string>{"KNOWS:40"}));
  EXPECT_EQ(texts(*type_connectivity(graph)), (std::vector<std::string>{"A-KNOWS->B:40"}));
}

TEST(EdgeCaches, AKeyTheInternerLacksIsAnInternalError) {
  // Leaves the key of OWNS in the edges without a name in the interner. One such edge is enough to
  // fail the whole build on every backend.
  Graphs graphs(/*intern_owns=*/false);
  for (const auto& [name, graph] : graphs.all) {
    SCOPED_TRACE(name);
    const std::string want =
        fmt::format("InternedKey {} not found in StringInterner (4 entries)", kOwns);
    auto counts = edge_type_counts(*graph);
    ASSERT_FALSE(counts.has_value());
    ASSERT_TRUE(counts.error().is<EngineError::Internal>());
    EXPECT_EQ(counts.error().as<EngineError::Internal>()->message, want);
    // No partial table is kept, although the keys of KNOWS and LIKES could have been named.
    EXPECT_FALSE(has_edge_type_counts(*graph));
    // Connectivity goes through its own build and fails with the same message, also leaving
    // nothing cached.
    auto triples = type_connectivity(*graph);
    ASSERT_FALSE(triples.has_value());
    ASSERT_TRUE(triples.error().is<EngineError::Internal>());
    EXPECT_EQ(triples.error().as<EngineError::Internal>()->message, want);
    EXPECT_FALSE(has_type_connectivity(*graph));
  }
}

}  // namespace
}  // namespace dir_graph_edge_caches_tests
}  // namespace tarnel::engine
