/*
 * Checks the queries on two in-memory graph holders built from a StableGraph: MemoryGraph, which
 * caches peer counts per edge type, and MappedGraph, which answers typed queries from a connection
 * index per edge type. Most expectations are counted by hand from the small graph that sample()
 * builds, so a change to its nodes, edges or their order changes the expected numbers.
 * Long-running queries take a Deadline, and the tests pass one that has already expired to reach
 * the timeout path without waiting.
 */
#include "engine/graph/storage/backend/memory_graph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "engine/graph/storage/backend/mapped_graph.h"

namespace tarnel::engine {
namespace memory_graph_tests {
namespace {

// Types are given as raw key numbers, which lets the expected values below refer to them directly.
NodeRecord node(std::uint64_t type) {
  NodeRecord r;
  r.node_type = InternedKey(type);
  r.set_own_properties(OwnProperties{});
  return r;
}
EdgeRecord edge(std::uint64_t type) { return EdgeRecord{{}, InternedKey(type)}; }

// Copies the counts into a sorted map, so that comparisons do not depend on the iteration order of
// PeerCounts.
std::map<std::uint32_t, std::uint64_t> ordered(const PeerCounts& c) { return {c.begin(), c.end()}; }

// Nodes 0,1 of type 1 and node 2 of type 2; edges: 0→1 t5, 0→2 t5, 1→1 t5, 2→0 t6.
StableGraph sample() {
  StableGraph g;
  g.add_node(node(1));
  g.add_node(node(1));
  g.add_node(node(2));
  (void)g.add_edge(0, 1, edge(5));
  (void)g.add_edge(0, 2, edge(5));
  (void)g.add_edge(1, 1, edge(5));
  (void)g.add_edge(2, 0, edge(6));
  return g;
}

TEST(MemoryGraph, CompactUnlessAVacantSlotLiesBelowTheLastOccupied) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> removed_nodes;
    bool compact;
  };
  const std::vector<Case> cases = {
      {"no holes", {}, true},
      {"trailing hole", {2}, false},  // node 2's edge 2→0 leaves a hole below edge 2
      {"hole in the middle", {1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StableGraph g = sample();
    // Removing a node takes its edges along, so edge slots become vacant too. Without node 2,
    // edges 1 and 3 are gone while edge 2, the self-loop, stays above a hole. Without node 1, node
    // slot 1 is itself a hole below node 2.
    for (const auto n : c.removed_nodes) g.remove_node(n);
    EXPECT_EQ(memory_graph_from_stable_graph(std::move(g)).compact, c.compact);
  }
  StableGraph trailing;
  trailing.add_node(node(1));
  trailing.add_node(node(1));
  (void)trailing.add_edge(0, 0, edge(1));
  (void)trailing.add_edge(0, 1, edge(1));
  // Node 1 and edge 1 were the last of their kind. Nothing occupied lies above the vacant slots,
  // so the graph still counts as compact.
  trailing.remove_node(1);  // trailing node and edge slots
  EXPECT_TRUE(memory_graph_from_stable_graph(std::move(trailing)).compact);
}

TEST(MemoryGraph, PeerCountsAreBuiltOnceAndCached) {
  MemoryGraph g = memory_graph_from_stable_graph(sample());
  auto pair = memory_peer_counts(g, 5, Deadline::none());
  ASSERT_TRUE(pair.has_value());
  // Type 5 has the edges 0→1, 0→2 and 1→1: node 1 is a target twice and node 2 once, while node 0
  // is a source twice and node 1 once.
  EXPECT_EQ(ordered(*(*pair)->by_target), (std::map<std::uint32_t, std::uint64_t>{{1, 2}, {2, 1}}));
  EXPECT_EQ(ordered(*(*pair)->by_source), (std::map<std::uint32_t, std::uint64_t>{{0, 2}, {1, 1}}));
  auto again = memory_peer_counts(g, 5, Deadline::none());
  // The same pointer shows that the second request was served from the cache and not rebuilt.
  EXPECT_EQ(again->get(), pair->get());
  // A type without edges caches empty maps.
  auto none = memory_peer_counts(g, 99, Deadline::none());
  EXPECT_TRUE((*none)->by_target->empty());
  // One entry for type 5 and one for type 99, which has no edges.
  EXPECT_EQ(g.peer_counts.size(), 2u);
  // The last argument selects the source side: the edge 2→0 counts for node 2. By target it would
  // count for node 0.
  EXPECT_EQ(ordered(memory_peer_counts_side(g, 6, true)),
            (std::map<std::uint32_t, std::uint64_t>{{2, 1}}));
}

TEST(MemoryGraph, TimedOutBuildCachesNothing) {
  MemoryGraph g = memory_graph_from_stable_graph(sample());
  const auto past = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  auto r = memory_peer_counts(g, 5, past);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Query timed out");
  // A cached partial count would be returned as complete to later callers, so a build that runs
  // out of time must leave no entry.
  EXPECT_EQ(g.peer_counts.size(), 0u);
}

TEST(MemoryGraph, ClearingTheCacheKeepsItsCapacity) {
  MemoryGraph g = memory_graph_from_stable_graph(sample());
  // Clearing a cache that holds nothing must work as well.
  clear_peer_count_cache(g.peer_counts);
  EXPECT_EQ(g.peer_counts.size(), 0u);
  // Types without edges are cached too, so this makes 50 entries and forces the table to grow well
  // beyond its initial size.
  for (std::uint64_t t = 0; t < 50; ++t) (void)memory_peer_counts(g, t, Deadline::none());
  const auto buckets = g.peer_counts.bucket_count();
  clear_peer_count_cache(g.peer_counts);
  EXPECT_EQ(g.peer_counts.size(), 0u);
  EXPECT_EQ(g.peer_counts.bucket_count(), buckets);
}

TEST(MemoryGraph, ConcurrentFirstRequestsShareOneCachedValue) {
  MemoryGraph g = memory_graph_from_stable_graph(sample());
  // Sized before the threads start, so each thread writes its own element and the vector itself
  // does not change while they run.
  std::vector<std::shared_ptr<const PeerCountPair>> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop variable goes on changing while the thread
    // runs.
    threads.emplace_back([&, i] { seen[i] = *memory_peer_counts(g, 5, Deadline::none()); });
  }
  for (auto& t : threads) t.join();
  const auto cached = *memory_peer_counts(g, 5, Deadline::none());
  // Compares contents and not pointers, so a thread that built its own counts in parallel also
  // passes. The size check below is what shows that one entry was kept.
  for (const auto& s : seen) EXPECT_EQ(ordered(*s->by_target), ordered(*cached->by_target));
  EXPECT_EQ(g.peer_counts.size(), 1u);
}

TEST(MemoryGraph, CopiesShareStoresButNotCaches) {
  MemoryGraph g = memory_graph_from_stable_graph(sample());
  g.column_stores[1] = std::make_shared<ColumnStore>();
  (void)memory_peer_counts(g, 5, Deadline::none());
  MemoryGraph copy = g;
  EXPECT_EQ(copy.peer_counts.size(), 0u);
  // The pointer is equal, so both graphs refer to one column store; copying a graph does not
  // duplicate its column data.
  EXPECT_EQ(copy.column_stores.at(1).get(), g.column_stores.at(1).get());
  EXPECT_EQ(copy.graph.edge_count(), 4u);
}

TEST(SlotGraphCount, CountsWithFilters) {
  const StableGraph g = sample();
  struct Case {
    std::string name;
    std::uint32_t node;
    Direction dir;
    std::optional<std::uint64_t> type, peer;
    bool exclude_self;
    std::uint64_t expected;
  };
  // Node 1 shows how a self-loop counts: 1→1 is one of its outgoing edges and one of its incoming
  // ones. Incoming gives 0→1 and 1→1, so 2, and excluding self-loops leaves 1.
  const std::vector<Case> cases = {
      {"all out", 0, Direction::Outgoing, {}, {}, false, 2},
      {"typed in", 0, Direction::Incoming, 6, {}, false, 1},
      {"peer type", 0, Direction::Outgoing, {}, 2, false, 1},
      {"self loop out", 1, Direction::Outgoing, {}, {}, false, 1},
      {"self loop in", 1, Direction::Incoming, {}, {}, false, 2},
      {"self loop excluded", 1, Direction::Incoming, {}, {}, true, 1},
      {"vacant node", 9, Direction::Outgoing, {}, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = slot_graph_count_node_edges(g, c.node, c.dir, c.type, c.peer, c.exclude_self,
                                         Deadline::none());
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, c.expected);
  }
  const auto past = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  EXPECT_EQ(slot_graph_count_node_edges(g, 0, Direction::Outgoing, {}, {}, false, past).error(),
            "Query timed out");
  // A vacant node has no edges to walk, so the answer is 0 even with an expired deadline.
  EXPECT_EQ(slot_graph_count_node_edges(g, 9, Direction::Outgoing, {}, {}, false, past), 0u);
}

MappedGraph mapped_sample(StableGraph g) {
  MappedGraph m;
  m.graph = std::move(g);
  return m;
}

TEST(MappedGraph, ConnectionIndexSortsAdjacencyAndCountsBothSides) {
  StableGraph base = sample();
  const MappedGraph m = mapped_sample(std::move(base));
  const auto index = mapped_connection_index(m, 5);
  // Keys are the nodes with at least one outgoing edge of the type. Node keys[i] owns the edges
  // from offsets[i] up to offsets[i + 1]: node 0 has positions 0 and 1, node 1 has position 2.
  // Node 2 is missing because its only outgoing edge has type 6.
  EXPECT_EQ(index->outgoing.keys, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(index->outgoing.offsets, (std::vector<std::uint32_t>{0, 2, 3}));
  EXPECT_EQ(index->outgoing.edges, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(index->incoming.keys, (std::vector<std::uint32_t>{1, 2}));
  // The self-loop 1→1 is listed once out of 1 and once into 1.
  EXPECT_EQ(index->incoming.range_of(1), (std::pair<std::uint32_t, std::uint32_t>{0, 2}));
  EXPECT_EQ(mapped_connection_index(m, 5).get(), index.get());
  const auto empty = mapped_connection_index(m, 42);
  // There is one more offset than there are keys, so an index without keys still holds the single
  // 0.
  EXPECT_EQ(empty->outgoing.offsets, (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(empty->target_counts.empty());
  // With true the counts are by source, taken from the same type 5 edges that are counted by
  // target below.
  EXPECT_EQ(ordered(mapped_peer_counts_keyed(m, 5, true)),
            (std::map<std::uint32_t, std::uint64_t>{{0, 2}, {1, 1}}));
  EXPECT_EQ(ordered(mapped_peer_counts(m, 5)),
            (std::map<std::uint32_t, std::uint64_t>{{1, 2}, {2, 1}}));
}

TEST(MappedGraph, TypedCountsComeFromTheIndex) {
  StableGraph base = sample();
  base.add_node(node(2));
  (void)base.add_edge(0, 3, edge(5));
  // The index must be built from live edges only: counting 0→3 would make the typed count 4
  // instead of 3.
  base.remove_node(3);  // the edge to the removed node goes with it
  (void)base.add_edge(0, 0, edge(5));
  const MappedGraph m = mapped_sample(std::move(base));
  struct Case {
    std::string name;
    std::uint32_t node;
    std::optional<std::uint64_t> type, peer;
    bool exclude_self;
    std::uint64_t expected;
  };
  // Node 0's outgoing edges are now 0→1, 0→2 and the self-loop 0→0, all of type 5. That gives 3 in
  // total, 1 towards a node of type 2 and 2 without the self-loop.
  const std::vector<Case> cases = {
      {"typed", 0, 5, {}, false, 3},
      {"typed, peer type 2", 0, 5, 2, false, 1},
      {"typed, no self loops", 0, 5, {}, true, 2},
      {"untyped", 0, {}, {}, false, 3},
      {"no edges of the type", 2, 5, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = mapped_count_node_edges(m, c.node, Direction::Outgoing, c.type, c.peer, c.exclude_self,
                                     Deadline::none());
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, c.expected);
  }
  const auto past = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  // The typed count honours the deadline even though it reads from the index.
  EXPECT_FALSE(mapped_count_node_edges(m, 0, Direction::Outgoing, 5, {}, false, past).has_value());
}

}  // namespace
}  // namespace memory_graph_tests
}  // namespace tarnel::engine
