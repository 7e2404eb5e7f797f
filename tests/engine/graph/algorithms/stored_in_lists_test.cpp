// In-lists read from a disk graph's stored incoming adjacency: the lists, out-degrees and PageRank
// scores of the edge walk, entry for entry, wherever the stored arrays alone describe the edges;
// no lists (the walk then) where edges were deleted or added since, and on the other backends.

#include "engine/graph/algorithms/stored_in_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/algorithms/algorithm_scope.h"
#include "engine/graph/algorithms/connected_components.h"
#include "engine/graph/algorithms/edge_lists.h"
#include "engine/graph/algorithms/k_core.h"
#include "engine/graph/algorithms/pagerank.h"
#include "engine/graph/algorithms/scoped_adjacency.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend.h"
#include "tests/engine/graph/algorithms/algorithm_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine::algorithms {
namespace stored_in_lists_tests {
namespace {

using algorithm_test::graph_of;
using algorithm_test::Lists;
using algorithm_test::on_every_backend;
using algorithm_test::plain;
using algorithm_test::TypedEdge;
using algorithm_test::walked;

// Turns the built lists into the plain form that the walk's helper also returns, so the tests can
// compare offsets, entries and out-degrees with one equality. An empty result is passed on as it
// is, because the absence of lists is itself something the tests check.
std::optional<Lists> stored(const DirGraph& graph, std::span<const std::uint32_t> local,
                            std::span<const std::uint32_t> nodes, const ConnectionTypeKeys* keys,
                            bool pooled) {
  const std::optional<EdgeLists> built = stored_in_lists(graph, local, nodes, keys, pooled);
  if (!built) return std::nullopt;
  return plain(*built);
}

// Eight nodes, two of type M; R, S and T edges interleaved at their targets, parallel edges,
// self-loops and edges both ways.
const std::vector<TypedEdge> kEdges = {
    {0, 1},      {2, 1, "S"}, {1, 1},      {3, 1, "T"}, {0, 1},      {1, 0},      {4, 4, "S"},
    {5, 1},      {2, 3},      {3, 2, "T"}, {4, 0, "S"}, {1, 5, "S"}, {0, 1, "S"}, {5, 5},
    {6, 1, "T"}, {7, 1},      {6, 7, "S"}, {7, 6},      {2, 1, "S"}, {3, 1},      {1, 1, "T"}};
// Nodes 3 and 6 are the two of type M. The scope of N nodes below leaves them out, which makes
// local indices differ from node numbers from node 4 on.
const std::vector<std::string> kTypes = {"N", "N", "N", "M", "N", "N", "M", "N"};

// Crosses three scopes with three filters and both pooled settings on every backend. The walk has
// to give lists everywhere and is the reference; the stored read must give the same lists on disk
// and nothing elsewhere.
TEST(StoredInLists, DiskListsAreTheWalksListsElseNone) {
  on_every_backend(graph_of(8, kEdges, kTypes), [](const DirGraph& graph) {
    const bool disk = backend_disk_graph(graph.backend) != nullptr;
    const std::vector<std::uint32_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::uint32_t> n_only = {0, 1, 2, 4, 5, 7};
    const std::vector<std::uint32_t> some = {1, 3, 6};
    const ConnectionTypeKeys r_and_t = {InternedKey::of("R"), InternedKey::of("T")};
    const ConnectionTypeKeys s_only = {InternedKey::of("S")};
    for (const auto* scope : {&all, &n_only, &some}) {
      // Maps a node number to its position in the scope. The map belongs to one scope, so it is
      // rebuilt for each, and the walk and the stored read share it so that their entries are
      // numbered alike.
      const LargeVector<std::uint32_t> local = local_index_map(graph, *scope);
      for (const ConnectionTypeKeys* keys :
           {static_cast<const ConnectionTypeKeys*>(nullptr), &r_and_t, &s_only}) {
        const std::optional<Lists> walk = walked(graph, local, scope->size(), keys);
        ASSERT_TRUE(walk.has_value());
        for (const bool pooled : {false, true}) {
          SCOPED_TRACE(::testing::Message() << scope->size() << " nodes, filter "
                                            << (keys != nullptr) << ", pooled " << pooled);
          const std::optional<Lists> read = stored(graph, local, *scope, keys, pooled);
          // Checked in both directions: a disk graph that gives no lists fails here just as a
          // memory backend that gives some does.
          EXPECT_EQ(read.has_value(), disk);
          if (read) {
            EXPECT_EQ(*read, *walk);
          }
        }
      }
    }
    // The literal check below reads the stored lists, which only the disk backend has.
    if (!disk) return;
    // Node 1's incoming edges of every type in edge order (none of node 3, out of scope).
    const LargeVector<std::uint32_t> local = local_index_map(graph, n_only);
    const std::optional<Lists> read = stored(graph, local, n_only, nullptr, false);
    ASSERT_TRUE(read.has_value());
    // Slot 1 of the offsets belongs to local index 1, which is node 1 in this scope too. Its
    // sources in edge order are 0, 2, 1, 0, 5, 0, 7, 2, 1 once nodes 3 and 6 are dropped; 5 and 7
    // then become 4 and 5.
    const std::vector<std::uint32_t> at_1(
        read->entries.begin() + static_cast<std::ptrdiff_t>(read->offsets[1]),
        read->entries.begin() + static_cast<std::ptrdiff_t>(read->offsets[2]));
    // Local indices: 0→0, 1→1, 2→2, 4→3, 5→4, 7→5.
    EXPECT_EQ(at_1, (std::vector<std::uint32_t>{0, 2, 1, 0, 4, 0, 5, 2, 1}));
  });
}

TEST(StoredInLists, PageRankScoresAgreeOnEveryBackend) {
  // Filled by whichever backend runs first; the later ones are compared with it, so no scores are
  // written out by hand.
  std::optional<std::map<std::uint32_t, double>> first;
  on_every_backend(graph_of(8, kEdges, kTypes), [&](const DirGraph& graph) {
    PageRankParams params;
    params.max_iterations = 40;
    params.tolerance = 0.0;
    const auto scores = centrality_pagerank(graph, params);
    ASSERT_TRUE(scores.has_value());
    const auto ranks = algorithm_test::by_node(*scores);
    if (!first) {
      first = ranks;
    } else {
      // Bit for bit: the same sums in the same order.
      EXPECT_EQ(ranks, *first);
    }
  });
}

// The directory groups each in-list by type, yet the lists must come out in edge order. At node 1
// the stored order e1, e3, e4, e0, e2 has sources 2, 1, 3, 0, 3, and the result must be 0, 2, 3,
// 1, 3.
TEST(StoredInLists, TypeSortedListsComeBackToEdgeOrder) {
  // Types 5 and 7 interleaved at node 1; entries sorted by type hold e1, e3, e4, e0, e2 there.
  const fixtures::CsrArrays arrays = fixtures::build_csr(
      {{testing::kTypeA, 0, 1},
       {testing::kTypeA, 1, 1},
       {testing::kTypeA, 2, 1},
       {testing::kTypeB, 0, 1}},
      {{0, 1, 7}, {2, 1, 5}, {3, 1, 7}, {1, 1, 5}, {3, 1, 5}, {1, 0, 7}, {2, 0, 9}}, true);
  fixtures::FixtureDir dir;
  // Declared after the directory, so it is destroyed first and the files outlive the graph opened
  // on them.
  DirGraph graph(new_graph());
  graph.backend = GraphBackend::disk(testing::open_disk(dir, arrays, true, false));
  const DiskArrays& stored_arrays = backend_disk_graph(graph.backend)->arrays;
  std::vector<std::uint32_t> stored_edges;
  // Node 1's entries lie between its own offset and the next node's. This checks the layout first:
  // if the fixture already stored edge order, the comparisons below would not exercise the
  // reordering.
  for (std::uint64_t at = stored_arrays.in_offsets.get(1); at < stored_arrays.in_offsets.get(2);
       ++at) {
    stored_edges.push_back(stored_arrays.in_edges.get(at).edge);
  }
  EXPECT_EQ(stored_edges, (std::vector<std::uint32_t>{1, 3, 4, 0, 2}));
  const std::vector<std::uint32_t> all = {0, 1, 2, 3};
  const std::vector<std::uint32_t> some = {0, 1, 2};
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  // Key 7 is named twice and ahead of 5, so the read has to agree with the walk for a key list
  // that is neither sorted nor free of repeats.
  const ConnectionTypeKeys t5_and_7 = {InternedKey(7), InternedKey(5), InternedKey(7)};
  for (const auto* scope : {&all, &some}) {
    const LargeVector<std::uint32_t> local = local_index_map(graph, *scope);
    for (const ConnectionTypeKeys* keys :
         {static_cast<const ConnectionTypeKeys*>(nullptr), &t7, &t5_and_7}) {
      for (const bool pooled : {false, true}) {
        SCOPED_TRACE(::testing::Message() << scope->size() << " nodes, filter " << (keys != nullptr)
                                          << ", pooled " << pooled);
        const std::optional<Lists> read = stored(graph, local, *scope, keys, pooled);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, *walked(graph, local, scope->size(), keys));
      }
    }
  }
  const LargeVector<std::uint32_t> local = local_index_map(graph, all);
  const std::optional<Lists> read = stored(graph, local, all, nullptr, false);
  ASSERT_TRUE(read.has_value());
  // Node 0 has two entries and node 1 five; nodes 2 and 3 have none, so their offsets repeat the
  // end, 7.
  EXPECT_EQ(read->offsets, (std::vector<std::uint64_t>{0, 2, 7, 7, 7}));
  EXPECT_EQ(read->entries, (std::vector<std::uint32_t>{1, 2, 0, 2, 3, 1, 3}));
  // Out-degrees count by source: e0 leaves node 0, e3 and e5 leave node 1, e1 and e6 node 2, e2
  // and e4 node 3. The self-loop e3 counts once.
  EXPECT_EQ(read->out_degree, (std::vector<std::uint32_t>{1, 2, 2, 2}));
}

// Starts from an unchanged graph whose lists are read, then makes one change at a time, so each
// refusal has a single cause. Both layouts run, with and without types sorted in each list.
TEST(StoredInLists, ChangedDiskGraphsAreLeftToTheWalk) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted);
    fixtures::FixtureDir dir;
    DirGraph graph(new_graph());
    graph.backend =
        GraphBackend::disk(testing::open_disk(dir, testing::small_csr(sorted), sorted, false));
    const std::vector<std::uint32_t> nodes = {0, 1, 2, 3};
    const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
    const std::optional<Lists> whole = stored(graph, local, nodes, nullptr, false);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(*whole, *walked(graph, local, nodes.size(), nullptr));
    // The backend hands out a const pointer. The cast lets the test change the very object that
    // the graph reads, so the next call sees the change without reopening.
    DiskGraph& disk = const_cast<DiskGraph&>(*backend_disk_graph(graph.backend));
    disk.deleted_edges.insert(2);
    EXPECT_FALSE(stored(graph, local, nodes, nullptr, false).has_value());
    // Empties the deleted set again so that the appended edge is the only change left for the next
    // check.
    disk.deleted_edges.clear();
    testing::append_edge(disk, 2, 1, 5);
    EXPECT_FALSE(stored(graph, local, nodes, nullptr, true).has_value());
  }
}

// Edges of a type-sorted disk graph: types 5, 7 and 9 at node 1 and node 0, parallel edges of
// one type (e0, e7), a self-loop (e3), an edge both ways (e5 against e0).
const std::vector<fixtures::CsrEdge> kCountedEdges = {{0, 1, 7}, {2, 1, 5}, {3, 1, 7}, {1, 1, 5},
                                                      {3, 1, 5}, {1, 0, 7}, {2, 0, 9}, {0, 1, 7},
                                                      {2, 3, 9}, {0, 3, 5}};

// Three parallel arrays in the stored layout. The offsets count pairs, not words, and there is one
// more of them than there are types: type t owns the words from 2 * offsets[t] up to 2 * offsets[t
// + 1].
struct PeerCountArrays {
  std::vector<std::uint64_t> types;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> entries;  // (target, count) pairs
};

// The per-type counts by target of `edges`, as a directory stores them.
PeerCountArrays counts_by_target(const std::vector<fixtures::CsrEdge>& edges) {
  // Ordered maps give ascending types and, within a type, ascending nodes. The comparison with the
  // writer's arrays needs exactly that order.
  std::map<std::uint64_t, std::map<std::uint32_t, std::uint32_t>> per_type;
  for (const fixtures::CsrEdge& edge : edges) ++per_type[edge.conn_type][edge.target];
  PeerCountArrays out;
  out.offsets.push_back(0);
  for (const auto& [type, counts] : per_type) {
    out.types.push_back(type);
    for (const auto& [node, count] : counts) {
      out.entries.push_back(node);
      out.entries.push_back(count);
    }
    // Two words were pushed per pair, so the halved size is the pair count. For the counted edges
    // the offsets become 0, 2, 4, 6, and type 5 holds the pairs (1, 3) and (3, 1).
    out.offsets.push_back(out.entries.size() / 2);
  }
  return out;
}

// Swaps all three arrays together, since offsets and entries mean something only beside the types
// they were built with. The lists and edges of the graph stay as they are, so a test can set
// counts that disagree with them.
void store_counts(DiskGraph& disk, const PeerCountArrays& counts) {
  disk.arrays.peer_count_types = MmapOrVec<std::uint64_t>(counts.types);
  disk.arrays.peer_count_offsets = MmapOrVec<std::uint64_t>(counts.offsets);
  disk.arrays.peer_count_entries = MmapOrVec<std::uint32_t>(counts.entries);
}

// A directory of the counted edges (types sorted per list), opened, with its stored per-type
// counts as the writer made them; a test replaces them with `store_counts`.
struct CountedDisk {
  // Member order matters: the graph is declared last and so destroyed first, while its directory
  // still exists. The arrays stay at hand so that a test can compare its own counts with those of
  // the writer.
  fixtures::CsrArrays arrays = fixtures::build_csr({{testing::kTypeA, 0, 1},
                                                    {testing::kTypeA, 1, 1},
                                                    {testing::kTypeA, 2, 1},
                                                    {testing::kTypeB, 0, 1}},
                                                   kCountedEdges, true);
  fixtures::FixtureDir dir;
  DirGraph graph{new_graph()};

  CountedDisk() {
    graph.backend = GraphBackend::disk(testing::open_disk(dir, arrays, true, false));
  }
  // Gives write access to the disk graph inside the backend, so changes to counts or deleted edges
  // take effect on the next read of the graph.
  DiskGraph& disk() { return const_cast<DiskGraph&>(*backend_disk_graph(graph.backend)); }
};

// The stored lists equal the walk's for every scope, key list and split.
void expect_walks_lists(const DirGraph& graph) {
  const std::vector<std::uint32_t> all = {0, 1, 2, 3};
  const std::vector<std::uint32_t> some = {0, 1, 3};
  // Node 3 gets local index 0, node 1 index 1 and node 0 index 2, so a reader that took ascending
  // nodes for ascending local indices would fill the wrong lists.
  const std::vector<std::uint32_t> reordered = {3, 1, 0};
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  const ConnectionTypeKeys t5_and_7 = {InternedKey(7), InternedKey(5), InternedKey(7)};
  // No edge has type 11, so this list mixes a missing key with a present one, and the next one
  // holds only a missing key. Lists must still be returned for both, empty ones for type 4.
  const ConnectionTypeKeys t9_and_11 = {InternedKey(11), InternedKey(9)};
  const ConnectionTypeKeys t4 = {InternedKey(4)};
  for (const auto* scope : {&all, &some, &reordered}) {
    const LargeVector<std::uint32_t> local = local_index_map(graph, *scope);
    for (const ConnectionTypeKeys* keys : {&t7, &t5_and_7, &t9_and_11, &t4}) {
      for (const bool pooled : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << scope->size() << " nodes, " << keys->size() << " keys, pooled " << pooled);
        const std::optional<Lists> read = stored(graph, local, *scope, keys, pooled);
        // A fatal assertion leaves only this helper; the calling test goes on to its next block,
        // where the scoped trace tells which set of counts was in use.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, *walked(graph, local, scope->size(), keys));
      }
    }
  }
}

// Each block stores a different set of counts over the same edges and expects the same lists.
// Incomplete or wrong counts may change how the lists are found, but not what they hold.
TEST(StoredInLists, StoredCountsGiveTheWalksLists) {
  CountedDisk counted;
  const fixtures::CsrArrays& arrays = counted.arrays;
  DirGraph& graph = counted.graph;
  DiskGraph& disk = counted.disk();
  const PeerCountArrays whole = counts_by_target(kCountedEdges);
  // Fatal, because the blocks below edit these arrays by position and rely on type 5 coming first
  // and type 9 last.
  ASSERT_EQ(whole.types, (std::vector<std::uint64_t>{5, 7, 9}));
  // The writer stores the same counts.
  EXPECT_EQ(whole.types, arrays.peer_count_types);
  EXPECT_EQ(whole.offsets, arrays.peer_count_offsets);
  EXPECT_EQ(whole.entries, arrays.peer_count_entries);
  {
    SCOPED_TRACE("every type counted");
    store_counts(disk, whole);
    expect_walks_lists(graph);
    // Node 1's type-7 entries are e0, e2, e7: in edge order, the parallel edges both kept.
    const std::vector<std::uint32_t> nodes = {0, 1, 2, 3};
    const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
    const ConnectionTypeKeys t7 = {InternedKey(7)};
    const std::optional<Lists> read = stored(graph, local, nodes, &t7, false);
    ASSERT_TRUE(read.has_value());
    // Type 7 has one edge into node 0 (e5) and three into node 1, hence 0, 1, 4, with the end
    // repeated for nodes 2 and 3.
    EXPECT_EQ(read->offsets, (std::vector<std::uint64_t>{0, 1, 4, 4, 4}));
    EXPECT_EQ(read->entries, (std::vector<std::uint32_t>{1, 0, 3, 0}));
    // The filter applies to out-degrees too: node 0 has e0 and e7, node 1 has e5, node 3 has e2,
    // and node 2 has no type-7 edge.
    EXPECT_EQ(read->out_degree, (std::vector<std::uint32_t>{2, 1, 0, 1}));
  }
  {
    SCOPED_TRACE("type 9 without stored counts");
    PeerCountArrays short_of_9 = whole;
    // Dropping the type and its end offset leaves offsets 0, 2, 4, so the entries are cut to four
    // pairs, or eight words. The arrays stay consistent with each other and only type 9 is unknown
    // to them.
    short_of_9.types.pop_back();
    short_of_9.offsets.pop_back();
    short_of_9.entries.resize(short_of_9.offsets.back() * 2);
    store_counts(disk, short_of_9);
    expect_walks_lists(graph);
  }
  {
    SCOPED_TRACE("a node counted twice under one type");
    PeerCountArrays twice = whole;
    // Type 5's first pair (node 1, 3) split into two pairs of node 1.
    ASSERT_EQ(twice.entries[0], 1u);
    ASSERT_EQ(twice.entries[1], 3u);
    // The pair (1, 3) becomes (1, 1) and (1, 2), which keeps the total of three. One more pair in
    // the first type moves every later offset up by one: 0, 2, 4, 6 becomes 0, 3, 5, 7.
    twice.entries[1] = 1;
    twice.entries.insert(twice.entries.begin() + 2, {1, 2});
    for (std::size_t t = 1; t < twice.offsets.size(); ++t) ++twice.offsets[t];
    store_counts(disk, twice);
    expect_walks_lists(graph);
  }
  {
    SCOPED_TRACE("counts naming a node past the stored ones");
    PeerCountArrays past = whole;
    // The stored nodes are 0 to 3. Type 5's three entries at node 1 are now booked under node 40,
    // so the counts both point outside the graph and miss entries that exist.
    past.entries[0] = 40;
    store_counts(disk, past);
    expect_walks_lists(graph);
  }
  {
    SCOPED_TRACE("unsorted stored types");
    PeerCountArrays unsorted = whole;
    // Only the types are swapped, so the list reads 7, 5, 9 and the pairs of type 5 now stand
    // under 7 and the reverse.
    std::swap(unsorted.types[0], unsorted.types[1]);
    store_counts(disk, unsorted);
    expect_walks_lists(graph);
  }
  // Puts the correct counts back first, so that the refusals below come from the changed edges and
  // not from the counts.
  store_counts(disk, whole);
  disk.deleted_edges.insert(2);
  const std::vector<std::uint32_t> nodes = {0, 1, 2, 3};
  const LargeVector<std::uint32_t> local = local_index_map(graph, nodes);
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  EXPECT_FALSE(stored(graph, local, nodes, &t7, false).has_value());
  disk.deleted_edges.clear();
  testing::append_edge(disk, 2, 1, 7);
  EXPECT_FALSE(stored(graph, local, nodes, &t7, true).has_value());
}

// Each scoped node's visited peers, sorted, or none when nothing qualified.
std::optional<std::vector<std::vector<std::uint32_t>>> visited_peers(
    const DirGraph& graph, std::span<const std::uint32_t> local,
    std::span<const std::uint32_t> nodes, const ConnectionTypeKeys* keys) {
  // Collects the peers by local index and records the order of the calls, so the helper checks the
  // visiting contract as well as the peers.
  std::vector<std::vector<std::uint32_t>> peers(nodes.size());
  std::vector<std::uint32_t> order;
  const bool read = visit_stored_in_peers(graph, local, nodes, keys,
                                          [&](std::uint32_t v, std::span<const std::uint32_t> at) {
                                            order.push_back(v);
                                            // Copied out of the span, so nothing here depends on
                                            // the span after the callback returns. Sorting drops
                                            // the order within a list but keeps repeats, so
                                            // parallel edges still count.
                                            peers[v].assign(at.begin(), at.end());
                                            std::ranges::sort(peers[v]);
                                          });
  if (!read) {
    // A refusal has to come before the first visit; otherwise a caller that falls back to the walk
    // would have handled some nodes already.
    EXPECT_TRUE(order.empty());
    return std::nullopt;
  }
  std::vector<std::uint32_t> ascending(nodes.size());
  for (std::size_t v = 0; v < ascending.size(); ++v) ascending[v] = static_cast<std::uint32_t>(v);
  // Every scoped node is visited exactly once in ascending local index, including those without
  // peers, which get an empty span.
  EXPECT_EQ(order, ascending);
  return peers;
}

// The walk's in-lists per node, sorted.
std::vector<std::vector<std::uint32_t>> walked_peers(const DirGraph& graph,
                                                     std::span<const std::uint32_t> local,
                                                     std::size_t nodes,
                                                     const ConnectionTypeKeys* keys) {
  const Lists lists = *walked(graph, local, nodes, keys);
  std::vector<std::vector<std::uint32_t>> peers(nodes);
  for (std::size_t v = 0; v < nodes; ++v) {
    // Node v's entries run from its offset to the next one, so a node without incoming edges gets
    // an empty list, matching the empty visit on the stored side.
    peers[v].assign(lists.entries.begin() + static_cast<std::ptrdiff_t>(lists.offsets[v]),
                    lists.entries.begin() + static_cast<std::ptrdiff_t>(lists.offsets[v + 1]));
    std::ranges::sort(peers[v]);
  }
  return peers;
}

std::vector<std::vector<std::uint32_t>> components_of(const DirGraph& graph,
                                                      const ConnectionTypeKeys* keys) {
  TypeScope scope;
  // Without keys the scope keeps its default and is not narrowed by connection type.
  if (keys != nullptr) scope.connection_types = *keys;
  const auto members = graph_connected_components(graph, scope, CallDeadline{});
  // A non-fatal check, since fatal ones need a function that returns void. A failed call yields an
  // empty list, and the caller's comparison goes on from there.
  EXPECT_TRUE(members.has_value());
  return members ? *members : std::vector<std::vector<std::uint32_t>>{};
}

// First compares stored peers with the walk's, then records components while the stored lists
// qualify, and last takes that away in two ways and expects the same components. The recorded
// results are the reference, so they must be taken before any change.
TEST(StoredInPeers, CountedOrUnfilteredListsGiveTheWalksPeersAndComponents) {
  CountedDisk counted;
  DirGraph& graph = counted.graph;
  DiskGraph& disk = counted.disk();
  const PeerCountArrays whole = counts_by_target(kCountedEdges);
  store_counts(disk, whole);
  const std::vector<std::uint32_t> all = {0, 1, 2, 3};
  const std::vector<std::uint32_t> some = {0, 1, 3};
  const std::vector<std::uint32_t> reordered = {3, 1, 0};
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  const ConnectionTypeKeys t5_and_9 = {InternedKey(9), InternedKey(5)};
  const ConnectionTypeKeys t4 = {InternedKey(4)};
  // The null entry must stay first and type 7 second: later checks use index 1 for type 7 and
  // start at 1 to skip the unfiltered case.
  const std::vector<const ConnectionTypeKeys*> key_lists = {nullptr, &t7, &t5_and_9, &t4};
  for (const auto* scope : {&all, &some, &reordered}) {
    const LargeVector<std::uint32_t> local = local_index_map(graph, *scope);
    for (const ConnectionTypeKeys* keys : key_lists) {
      SCOPED_TRACE(::testing::Message() << scope->size() << " nodes, keys " << (keys != nullptr));
      const auto read = visited_peers(graph, local, *scope, keys);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, walked_peers(graph, local, scope->size(), keys));
    }
  }
  // Node 1's type-7 peers: e0 and e7 from node 0 (parallel), e2 from node 3.
  {
    const LargeVector<std::uint32_t> local = local_index_map(graph, all);
    const auto read = visited_peers(graph, local, all, &t7);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)[1], (std::vector<std::uint32_t>{0, 0, 3}));
  }
  // The components read from the stored lists, then from the walk (counts unsorted: no
  // narrowing; an edge deleted and brought back: the stored arrays no longer whole).
  std::vector<std::vector<std::vector<std::uint32_t>>> stored_components;
  for (const ConnectionTypeKeys* keys : key_lists) {
    stored_components.push_back(components_of(graph, keys));
  }
  // With keys, the scope holds the nodes the keys' edges touch.
  EXPECT_EQ(stored_components[1], (std::vector<std::vector<std::uint32_t>>{{0, 1, 3}}));
  PeerCountArrays unsorted = whole;
  std::swap(unsorted.types[0], unsorted.types[1]);
  store_counts(disk, unsorted);
  {
    const LargeVector<std::uint32_t> local = local_index_map(graph, all);
    // Peers by type depend on the stored counts and are refused when the types are unsorted.
    // Unfiltered peers need no counts, so the same graph still gives them.
    EXPECT_FALSE(visited_peers(graph, local, all, &t7).has_value());
    EXPECT_TRUE(visited_peers(graph, local, all, nullptr).has_value());
  }
  // Starts at 1 because the unfiltered lists still qualify here.
  for (std::size_t k = 1; k < key_lists.size(); ++k) {
    EXPECT_EQ(components_of(graph, key_lists[k]), stored_components[k]);
  }
  store_counts(disk, whole);
  disk.deleted_edges.insert(4);
  {
    const LargeVector<std::uint32_t> local = local_index_map(graph, all);
    EXPECT_FALSE(visited_peers(graph, local, all, nullptr).has_value());
  }
  disk.deleted_edges.clear();
  // Type 11 is in none of the key lists, and e1 already joins nodes 1 and 2, so the new edge stops
  // the stored read without changing any component. That is why all the recorded results, the
  // unfiltered one included, must still hold.
  testing::append_edge(disk, 2, 1, 11);
  const LargeVector<std::uint32_t> local = local_index_map(graph, all);
  EXPECT_FALSE(visited_peers(graph, local, all, nullptr).has_value());
  for (std::size_t k = 0; k < key_lists.size(); ++k) {
    EXPECT_EQ(components_of(graph, key_lists[k]), stored_components[k]);
  }
}

// Each node's scan-order neighbours, sorted: the sets the walk's sorted lists hold.
void expect_neighbour_sets_of_the_walk(const DirGraph& graph, std::span<const std::uint32_t> nodes,
                                       const ConnectionTypeKeys* keys) {
  const LargeVector<std::uint32_t> scoped(nodes.begin(), nodes.end());
  const auto scan = kept_scan_order_adjacency(graph, scoped, keys, CallDeadline{});
  const auto sorted = build_scoped_adjacency(graph, scoped, keys, CallDeadline{});
  ASSERT_TRUE(scan.has_value());
  ASSERT_TRUE(sorted.has_value());
  // Here v is a local index, the position in the given node list, and the neighbours are compared
  // in that numbering.
  for (std::uint32_t v = 0; v < nodes.size(); ++v) {
    const std::span<const std::uint32_t> at = (*scan)->neighbours(v);
    std::vector<std::uint32_t> set(at.begin(), at.end());
    // Only the order may differ. Repeats survive the sort, so a neighbour listed twice on one side
    // alone would fail.
    std::ranges::sort(set);
    const std::span<const std::uint32_t> want = sorted->neighbours(v);
    EXPECT_EQ(set, std::vector<std::uint32_t>(want.begin(), want.end())) << "node " << v;
  }
}

std::map<std::uint32_t, std::uint64_t> cores_of(const DirGraph& graph,
                                                const ConnectionTypeKeys* keys) {
  TypeScope scope;
  if (keys != nullptr) scope.connection_types = *keys;
  const auto cores = graph_k_core(graph, scope, CallDeadline{});
  EXPECT_TRUE(cores.has_value());
  // Keyed by node, so two results compare equal whatever order the cores were listed in.
  std::map<std::uint32_t, std::uint64_t> out;
  if (cores) {
    for (const NodeCount& c : *cores) out[c.node] = c.value;
  }
  return out;
}

TEST(StoredInPeers, ScanOrderNeighboursAndCoresFromStoredListsAreTheWalks) {
  CountedDisk counted;
  DirGraph& graph = counted.graph;
  DiskGraph& disk = counted.disk();
  store_counts(disk, counts_by_target(kCountedEdges));
  const std::vector<std::uint32_t> all = {0, 1, 2, 3};
  const std::vector<std::uint32_t> some = {0, 1, 3};
  const std::vector<std::uint32_t> reordered = {3, 1, 0, 2};
  const ConnectionTypeKeys t7 = {InternedKey(7)};
  const ConnectionTypeKeys t5_and_9 = {InternedKey(9), InternedKey(5)};
  const std::vector<const ConnectionTypeKeys*> key_lists = {nullptr, &t7, &t5_and_9};
  for (const auto* scope : {&all, &some, &reordered}) {
    for (const ConnectionTypeKeys* keys : key_lists) {
      SCOPED_TRACE(::testing::Message() << scope->size() << " nodes, keys " << (keys != nullptr));
      const LargeVector<std::uint32_t> local = local_index_map(graph, *scope);
      // Makes sure the stored lists can be read for this scope and filter before the neighbour
      // sets are compared; otherwise the comparison could pass without them.
      ASSERT_TRUE(visited_peers(graph, local, *scope, keys).has_value());
      expect_neighbour_sets_of_the_walk(graph, *scope, keys);
    }
  }
  // Node 1 (local 1 of `all`) with type 7: nodes 0 and 3, the parallel edges and the edge both
  // ways once, the self-loop of type 5 not at all.
  {
    const LargeVector<std::uint32_t> scoped(all.begin(), all.end());
    const auto scan = kept_scan_order_adjacency(graph, scoped, &t7, CallDeadline{});
    ASSERT_TRUE(scan.has_value());
    const std::span<const std::uint32_t> list = (*scan)->neighbours(1);
    std::vector<std::uint32_t> at_1(list.begin(), list.end());
    std::ranges::sort(at_1);
    EXPECT_EQ(at_1, (std::vector<std::uint32_t>{0, 3}));
  }
  std::vector<std::map<std::uint32_t, std::uint64_t>> stored_cores;
  for (const ConnectionTypeKeys* keys : key_lists) stored_cores.push_back(cores_of(graph, keys));
  // Taken without direction, the edges join all six pairs of the four nodes, so each node has
  // three distinct neighbours and the whole graph is its own 3-core. Parallel edges and the
  // self-loop at node 1 add nothing.
  EXPECT_EQ(stored_cores[0],
            (std::map<std::uint32_t, std::uint64_t>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // An edge appended: the walk, with the same lists and cores.
  testing::append_edge(disk, 2, 2, 11);
  const LargeVector<std::uint32_t> local = local_index_map(graph, all);
  // Confirms that the stored read is now refused, so the comparisons below run without it.
  EXPECT_FALSE(stored_in_lists(graph, local, all, nullptr, false).has_value());
  for (std::size_t k = 0; k < key_lists.size(); ++k) {
    expect_neighbour_sets_of_the_walk(graph, all, key_lists[k]);
    EXPECT_EQ(cores_of(graph, key_lists[k]), stored_cores[k]);
  }
}

}  // namespace
}  // namespace stored_in_lists_tests
}  // namespace tarnel::engine::algorithms
