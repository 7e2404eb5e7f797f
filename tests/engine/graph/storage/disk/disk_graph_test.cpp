/*
 * Checks reads of a disk graph whose edges lie in compressed sparse row arrays, with later changes
 * kept beside them: overrides and appended slots for nodes, an overflow list for added edges and
 * deleted_edges for removed ones. Walks take the stored range of a node first and then its
 * overflow list, and skip holes. When the stored lists are sorted by type, a range can be narrowed
 * to one type, and results have to agree with those from unsorted lists. Counts can also stop on a
 * deadline.
 */
#include "engine/graph/storage/disk/disk_graph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace disk_graph_tests {
namespace {

using testing::append_edge;
using testing::kTypeA;
using testing::kTypeB;
using testing::open_disk;
using testing::small_csr;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Nodes = std::vector<std::uint32_t>;

// A deadline one second in the past, so a check of it finds the time used up.
Deadline expired() { return Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)); }

TEST(DiskGraph, NodeSlotsComeFromArraysOverridesAndAppendedSlots) {
  fixtures::FixtureDir dir;
  // The results in these tests show six edges here, given as source, target and type: e0 is 0 to 1
  // type 5, e1 is 0 to 2 type 7, e2 is 0 to 1 type 5, e3 is 1 to 0 type 7, e4 is 2 to 2 type 5,
  // and e5 is 3 to 0 type 9.
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  // An override wins over the stored slot of the same node. An appended slot takes the next id
  // after the five stored, here 5, so 6 is the first id with no slot at all.
  g->node_slot_overrides[1] = NodeSlot{kTypeB, 9, 1};
  g->appended_node_slots.push_back(NodeSlot{kTypeA, 3, 1});
  struct Case {
    std::string name;
    std::uint32_t node;
    NodeSlot slot;
    std::optional<std::uint64_t> type;
  };
  const std::vector<Case> cases = {
      {"stored", 2, {kTypeB, 0, 1}, kTypeB},         {"override", 1, {kTypeB, 9, 1}, kTypeB},
      {"not live", 4, {kTypeA, 2, 0}, std::nullopt}, {"appended", 5, {kTypeA, 3, 1}, kTypeA},
      {"at the bound", 6, {}, std::nullopt},         {"far past", kNoIndex, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(disk_node_slot(*g, c.node), c.slot);
    // A node that is not live keeps a type in its slot but reports none, as node 4 shows with
    // kTypeA.
    const auto type = disk_node_type(*g, c.node);
    EXPECT_EQ(type.has_value(), c.type.has_value());
    if (type && c.type) {
      EXPECT_EQ(type->value(), *c.type);
    }
  }
}

TEST(DiskGraph, DeletedAndOutOfRangeEdgesReadAsDeleted) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  g->deleted_edges.insert(3);
  EXPECT_EQ(disk_edge_endpoint(*g, 1), (EdgeEndpoint{0, 2, 7}));
  EXPECT_EQ(disk_edge_endpoint(*g, 3), EdgeEndpoint::deleted());
  // Id 6 is past the six stored edges here; the append below then hands out that same id, so the
  // order of these two steps matters.
  EXPECT_EQ(disk_edge_endpoint(*g, 6), EdgeEndpoint::deleted());
  const auto e = append_edge(*g, 3, 1, 5);
  EXPECT_EQ(disk_edge_endpoint(*g, e), (EdgeEndpoint{3, 1, 5}));
}

TEST(DiskGraph, CollectsNeighboursFromArraysThenOverflow) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    fixtures::FixtureDir dir;
    auto g = open_disk(dir, small_csr(sorted), sorted, true);
    ASSERT_TRUE(g);
    const auto e6 = append_edge(*g, 0, 3, 7);
    const auto e7 = append_edge(*g, 0, 3, 9);
    const Pairs all = disk_edges_collect(*g, 0, Direction::Outgoing, std::nullopt);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3], (std::pair<std::uint32_t, std::uint32_t>{3, e6}));
    EXPECT_EQ(all[4], (std::pair<std::uint32_t, std::uint32_t>{3, e7}));
    EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Outgoing, 7), (Pairs{{2, 1}, {3, e6}}));
    EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Outgoing, 8), Pairs{});
    EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Incoming, 7), (Pairs{{1, 3}}));
    EXPECT_EQ(disk_neighbors(*g, 3, Direction::Incoming), (Nodes{0, 0}));
    // Self-loops appear once per direction; duplicates remain. Sorted, e4 (type 5) precedes e1.
    EXPECT_EQ(disk_neighbors_undirected(*g, 2), sorted ? (Nodes{2, 2, 0}) : (Nodes{2, 0, 2}));
  }
}

TEST(DiskGraph, HolesAreSkippedButDeletedEdgesStillNeighbour) {
  fixtures::FixtureDir dir;
  auto arrays = small_csr(false);
  arrays.out_edges[0].edge = kNoIndex;  // node 0's first outgoing entry becomes a hole
  auto g = open_disk(dir, arrays, false, true);
  ASSERT_TRUE(g);
  g->deleted_edges.insert(1);
  // Neighbour lists skip holes but do not look up whether an edge was deleted, so e1 still brings
  // in node 2. The count does look, and of e0, e1 and e2 just e2 is left.
  EXPECT_EQ(disk_neighbors(*g, 0, Direction::Outgoing), (Nodes{2, 1}));
  EXPECT_EQ(disk_count_node_edges(*g, 0, Direction::Outgoing, std::nullopt, std::nullopt, false,
                                  Deadline::none()),
            1u);
}

TEST(DiskGraph, SortedRangesNarrowToOneType) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(true), true, true);
  ASSERT_TRUE(g);
  // Sorted by type, node 0 has entries of type 5, 5 and 7. Narrowing gives 2 entries for type 5, 1
  // for type 7 and none for type 6, which would fall between them.
  const CsrRange all = disk_csr_range(*g, 0, Direction::Outgoing);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(narrow_csr_range(*g, Direction::Outgoing, all, 5).size(), 2u);
  EXPECT_EQ(narrow_csr_range(*g, Direction::Outgoing, all, 7).size(), 1u);
  EXPECT_TRUE(narrow_csr_range(*g, Direction::Outgoing, all, 6).empty());
  // A deleted edge sorts after every real type.
  g->deleted_edges.insert(0);
  // The entry keeps its place at the front of the range while its type now reads as the greatest
  // value, so a range with deleted edges can be out of type order.
  EXPECT_EQ(csr_entry_connection_type(*g, Direction::Outgoing, all.begin), ~std::uint64_t{0});
}

TEST(DiskGraph, NodeAtTheEndOfTheOffsetsHasNoEntries) {
  fixtures::FixtureDir dir;
  auto arrays = small_csr(false);
  arrays.out_offsets.resize(4);  // covers nodes 0..2 only
  auto g = open_disk(dir, arrays, false, true);
  ASSERT_TRUE(g);
  // The last offset kept is where node 3 would start, but the one for its end is gone, so the
  // range is empty instead of being read past the array.
  EXPECT_TRUE(disk_csr_range(*g, 3, Direction::Outgoing).empty());
  EXPECT_EQ(disk_neighbors(*g, 2, Direction::Outgoing), (Nodes{2}));
  EXPECT_TRUE(disk_neighbors(*g, 3, Direction::Outgoing).empty());
}

TEST(DiskGraph, DamagedInteriorOffsetsReadAsEmptyRanges) {
  struct Case {
    std::string name;
    std::vector<std::uint64_t> out_offsets;
  };
  // Node 1 runs from 3 back to 1 in the first case, and from 3 to 99 with just six entries in the
  // second. Node 0 ends at 3 in both and has to stay readable.
  const std::vector<Case> cases = {
      {"backwards", {0, 3, 1, 5, 6, 6}},
      {"past the entries", {0, 3, 99, 5, 6, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    auto arrays = small_csr(false);
    arrays.out_offsets = c.out_offsets;
    auto g = open_disk(dir, arrays, false, true);
    ASSERT_TRUE(g);
    EXPECT_TRUE(disk_neighbors(*g, 1, Direction::Outgoing).empty());
    EXPECT_TRUE(disk_edges_collect(*g, 1, Direction::Outgoing, 7).empty());
    EXPECT_EQ(disk_count_node_edges(*g, 1, Direction::Outgoing, std::nullopt, std::nullopt, false,
                                    Deadline::none()),
              0u);
    auto cursor = disk_edge_cursor(*g, 1, Direction::Outgoing, std::nullopt);
    EXPECT_FALSE(disk_edge_cursor_next(cursor).has_value());
    EXPECT_EQ(disk_neighbors(*g, 0, Direction::Outgoing), (Nodes{1, 2, 1}));
  }
}

TEST(DiskGraph, EntriesNamingEdgesPastTheBoundAreNotCounted) {
  fixtures::FixtureDir dir;
  auto arrays = small_csr(false);
  // Replaces e1, the one edge of type 7 in this list, by an id past the bound of 6. So 2 of the 3
  // entries count, and none with type 7.
  arrays.out_edges[1].edge = 400;
  auto g = open_disk(dir, arrays, false, true);
  ASSERT_TRUE(g);
  EXPECT_EQ(disk_count_node_edges(*g, 0, Direction::Outgoing, std::nullopt, std::nullopt, false,
                                  Deadline::none()),
            2u);
  EXPECT_EQ(
      disk_count_node_edges(*g, 0, Direction::Outgoing, 7, std::nullopt, false, Deadline::none()),
      0u);
  auto cursor = disk_edge_cursor(*g, 0, Direction::Outgoing, std::nullopt);
  int steps = 0;
  while (disk_edge_cursor_next(cursor)) ++steps;
  EXPECT_EQ(steps, 2);
}

TEST(DiskGraph, CountsWithFilters) {
  struct Case {
    std::string name;
    bool sorted, tombstones;
    std::uint32_t node;
    Direction dir;
    std::optional<std::uint64_t> type, peer_type;
    bool exclude_self;
    std::uint64_t expected;
  };
  const auto out = Direction::Outgoing;
  const auto in = Direction::Incoming;
  // An empty {} for a type means no filter. Each graph also gets one appended edge from 0 to 3 of
  // type 7, so type 7 gives 2: e1 and that edge. Peer type A gives 2 because e0 and e2 both lead
  // to node 1, and edges are counted, not peers. Into node 2 come e1 and the loop e4, so leaving
  // out the loop gives 1.
  const std::vector<Case> cases = {
      {"all out of 0", false, false, 0, out, {}, {}, false, 4},  // 3 stored + 1 overflow
      {"type 5 unsorted", false, true, 0, out, 5, {}, false, 2},
      {"type 5 sorted fast", true, false, 0, out, 5, {}, false, 2},
      {"type 7 sorted with overflow", true, false, 0, out, 7, {}, false, 2},
      {"peer type B", false, true, 0, out, {}, kTypeB, false, 2},  // node 2 and overflow node 3
      {"peer type A", true, true, 0, out, {}, kTypeA, false, 2},
      {"self loop counted", false, true, 2, in, {}, {}, false, 2},
      {"self loop excluded", false, true, 2, in, {}, {}, true, 1},
      {"unknown node", false, true, 99, out, {}, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    auto g = open_disk(dir, small_csr(c.sorted), c.sorted, c.tombstones);
    ASSERT_TRUE(g);
    append_edge(*g, 0, 3, 7);
    auto n = disk_count_node_edges(*g, c.node, c.dir, c.type, c.peer_type, c.exclude_self,
                                   Deadline::none());
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, c.expected);
  }
}

TEST(DiskGraph, ExpiredDeadlineStopsEntryWalksButNotTheFastPath) {
  fixtures::FixtureDir dir;
  // Opened without tombstones, so an unfiltered count can be taken from list lengths, 3 + 1,
  // without visiting entries. The peer type filter has to look at the entries and runs into the
  // expired deadline.
  auto g = open_disk(dir, small_csr(false), false, false);
  ASSERT_TRUE(g);
  append_edge(*g, 0, 3, 7);
  auto walked =
      disk_count_node_edges(*g, 0, Direction::Outgoing, std::nullopt, kTypeB, false, expired());
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error(), "Query timed out");
  auto fast = disk_count_node_edges(*g, 0, Direction::Outgoing, std::nullopt, std::nullopt, false,
                                    expired());
  ASSERT_TRUE(fast.has_value());
  EXPECT_EQ(*fast, 4u);  // range length plus overflow length
  // A list with nothing to examine reads no clock.
  auto empty =
      disk_count_node_edges(*g, 4, Direction::Outgoing, std::nullopt, kTypeB, false, expired());
  EXPECT_EQ(empty, 0u);
}

TEST(DiskGraph, VisitsStoredEdgesOfOneTypeUntilTheVisitorStops) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    fixtures::FixtureDir dir;
    auto g = open_disk(dir, small_csr(sorted), sorted, true);
    ASSERT_TRUE(g);
    append_edge(*g, 0, 3, 5);  // overflow edges are not part of the walk
    Nodes edges;
    EXPECT_TRUE(
        csr_visit_edges_of_type(*g, 0, 5, [&](std::uint32_t n, std::uint32_t, std::uint32_t e) {
          EXPECT_EQ(n, 0u);
          edges.push_back(e);
          return true;
        }));
    EXPECT_EQ(edges, (Nodes{0, 2}));
    int calls = 0;
    // The result tells whether the walk ran to its end: false after the visitor stops it at the
    // first call, true for node 4, which has no edge to show to a visitor that would stop.
    EXPECT_FALSE(csr_visit_edges_of_type(*g, 0, 5, [&](auto, auto, auto) {
      ++calls;
      return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(csr_visit_edges_of_type(*g, 4, 5, [](auto, auto, auto) { return false; }));
  }
}

TEST(DiskGraph, TypeSourceNodesHonourTheLimitAndAddOverflowSources) {
  fixtures::FixtureDir dir;
  std::vector<fixtures::SlotRecord> slots(8, fixtures::SlotRecord{kTypeA, 0, 1});
  auto arrays = fixtures::build_csr(
      slots, {{6, 0, 3}, {1, 0, 3}, {4, 0, 3}, {2, 0, 3}, {5, 0, 3}, {1, 2, 4}}, false);
  auto g = open_disk(dir, arrays, false, true);
  ASSERT_TRUE(g);
  EXPECT_EQ(disk_type_source_nodes(*g, 3, std::nullopt), (Nodes{1, 2, 4, 5, 6}));
  append_edge(*g, 7, 0, 3);
  append_edge(*g, 1, 0, 3);
  append_edge(*g, 0, 1, 4);
  // The limit of 2 applies to the stored sources, 1 and 2; the appended source 7 is added on top.
  // Node 1 is not repeated for its appended edge, and node 0 is left out as its edge has type 4.
  EXPECT_EQ(disk_type_source_nodes(*g, 3, 2), (Nodes{1, 2, 7}));
  // An unknown type is an empty list, while the graph built without edges below gives no value: no
  // sources and no answer are different results.
  EXPECT_EQ(disk_type_source_nodes(*g, 99, std::nullopt), Nodes{});

  fixtures::FixtureDir bare_dir;
  auto bare = open_disk(bare_dir, fixtures::build_csr(slots, {}, false), false, true);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(disk_type_source_nodes(*bare, 3, std::nullopt).has_value());
}

TEST(DiskGraph, CursorWalksLiveEdgesThenOverflowWithTheTypeFilter) {
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "unsorted");
    fixtures::FixtureDir dir;
    auto g = open_disk(dir, small_csr(sorted), sorted, true);
    ASSERT_TRUE(g);
    const auto e6 = append_edge(*g, 3, 0, 9);
    append_edge(*g, 1, 0, 5);
    g->deleted_edges.insert(3);
    auto cursor = disk_edge_cursor(*g, 0, Direction::Incoming, 9);
    std::vector<EdgeStep> steps;
    while (auto s = disk_edge_cursor_next(cursor)) steps.push_back(*s);
    // A step is edge, source, target, type. Node 0 is the target because the walk is over incoming
    // edges, and the appended edge of type 5 is filtered out of the overflow list.
    EXPECT_EQ(steps, (std::vector<EdgeStep>{{5, 3, 0, 9}, {e6, 3, 0, 9}}));
    auto all = disk_edge_cursor(*g, 0, Direction::Incoming, std::nullopt);
    steps.clear();
    while (auto s = disk_edge_cursor_next(all)) steps.push_back(*s);
    EXPECT_EQ(steps.size(), 3u);  // e5, e6, e7; e3 is deleted
  }
}

// What a cursor yields when every entry's endpoint is read: the live entries of the type, stored
// ones first, then the overflow list.
std::vector<EdgeStep> steps_reading_every_endpoint(const DiskGraph& g, std::uint32_t node,
                                                   Direction dir,
                                                   std::optional<std::uint64_t> type) {
  // Works without any order by type, so the result does not depend on the shortcuts a cursor may
  // take on sorted lists.
  std::vector<CsrEntry> entries;
  const CsrRange range = disk_csr_range(g, node, dir);
  for (std::uint64_t p = range.begin; p < range.end; ++p) {
    entries.push_back(disk_csr_entry(g, dir, p));
  }
  if (const auto* overflow = disk_overflow_list(g, node, dir)) {
    entries.insert(entries.end(), overflow->begin(), overflow->end());
  }
  std::vector<EdgeStep> steps;
  for (const CsrEntry& entry : entries) {
    if (entry.is_hole() || entry.edge >= g.edge_bound()) continue;
    const EdgeEndpoint ends = disk_edge_endpoint(g, entry.edge);
    if (ends.is_deleted() || (type && ends.connection_type != *type)) continue;
    // An entry stores the far end alone. Treating node as the source is right for outgoing lists;
    // for incoming ones the two ends change places.
    EdgeStep step{entry.edge, node, entry.peer, ends.connection_type};
    if (dir == Direction::Incoming) std::swap(step.source, step.target);
    steps.push_back(step);
  }
  return steps;
}

TEST(DiskGraph, CursorYieldsTheLiveEdgesOfATypeWhetherItReadsTypeRunsOrEveryEndpoint) {
  // Node 0 holds several edges of each type both ways, so its lists have runs longer than one.
  const std::vector<fixtures::CsrEdge> edges = {
      {0, 1, 5}, {0, 2, 7}, {0, 1, 5}, {1, 0, 7}, {2, 2, 5}, {3, 0, 9}, {0, 3, 9},
      {2, 0, 7}, {1, 0, 5}, {0, 0, 7}, {3, 0, 7}, {0, 2, 5}, {2, 0, 9}, {1, 0, 7}};
  const std::vector<fixtures::SlotRecord> slots = {
      {kTypeA, 0, 1}, {kTypeA, 1, 1}, {kTypeB, 0, 1}, {kTypeB, 1, 1}, {kTypeA, 2, 0}};
  struct Case {
    std::string name;
    bool tombstones;
    // A stored endpoint written as deleted (the live count one less), a hole in node 0's
    // incoming entries, an edge deleted since opening.
    std::optional<std::uint32_t> stored_tombstone;
    bool hole;
    std::optional<std::uint32_t> deleted;
    bool appended;
    bool all_live;
  };
  const std::vector<Case> cases = {
      {"no tombstones", false, std::nullopt, false, std::nullopt, false, true},
      {"tombstones allowed, none stored", true, std::nullopt, false, std::nullopt, false, true},
      {"a hole", true, std::nullopt, true, std::nullopt, false, true},
      {"edges added since opening", true, std::nullopt, false, std::nullopt, true, true},
      {"a stored tombstone", true, 8u, false, std::nullopt, false, false},
      // The last of its type in both its lists: a deleted edge reads as the greatest type there.
      {"deleted since opening", false, std::nullopt, false, 12u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir dir;
    auto arrays = fixtures::build_csr(slots, edges, true);
    if (c.stored_tombstone) {
      arrays.edge_endpoints[*c.stored_tombstone] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    }
    // Node 0 has one incoming edge of type 5, e8, so its second entry opens the run of type 7, and
    // the hole lies at the start of a run.
    if (c.hole) arrays.in_edges[arrays.in_offsets[0] + 1].edge = 0xFFFFFFFFu;
    auto g = open_disk(dir, arrays, true, c.tombstones);
    ASSERT_TRUE(g);
    if (c.stored_tombstone) --g->edge_count;
    // Edge 12, from 2 to 0 with type 9, ends both node 2's outgoing and node 0's incoming list, so
    // reading as the greatest type leaves those lists in order.
    if (c.deleted) g->deleted_edges.insert(*c.deleted);
    if (c.appended) {
      append_edge(*g, 3, 0, 7);
      append_edge(*g, 0, 1, 5);
    }
    EXPECT_EQ(disk_edges_all_live(*g), c.all_live);
    for (std::uint32_t node = 0; node < 5; ++node) {
      for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
        // Type 4 belongs to no edge and node 4 has no edges, so empty results are compared as
        // well.
        for (const auto type : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(5),
                                std::optional<std::uint64_t>(7), std::optional<std::uint64_t>(9),
                                std::optional<std::uint64_t>(4)}) {
          SCOPED_TRACE(node);
          SCOPED_TRACE(dir == Direction::Outgoing ? "out" : "in");
          SCOPED_TRACE(type ? static_cast<std::int64_t>(*type) : -1);
          auto cursor = disk_edge_cursor(*g, node, dir, type);
          std::vector<EdgeStep> steps;
          while (auto s = disk_edge_cursor_next(cursor)) steps.push_back(*s);
          // The vectors are compared whole, so the order of the steps has to agree, not just the
          // set of edges.
          EXPECT_EQ(steps, steps_reading_every_endpoint(*g, node, dir, type));
        }
      }
    }
  }
}

}  // namespace
}  // namespace disk_graph_tests
}  // namespace tarnel::engine
