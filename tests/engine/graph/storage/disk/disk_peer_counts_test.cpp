/*
 * Tests the three ways of getting per-node edge counts for an edge type. A build reads counts from
 * the stored peer-count arrays, a scan derives them from the edges under a deadline, and a merge
 * combines the arrays of several segments into one set. Stored counts use a flat layout: a list of
 * types, offsets with one more element than types, and entries of alternating node and count.
 * Offsets count pairs, not single values.
 */
#include "engine/graph/storage/disk/disk_peer_counts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace disk_peer_counts_tests {
namespace {

using testing::open_disk;
using testing::small_csr;

// Copies the counts into a sorted map, so comparisons do not depend on the iteration order of
// PeerCounts.
std::map<std::uint32_t, std::uint64_t> ordered(const PeerCounts& counts) {
  return {counts.begin(), counts.end()};
}

TEST(DiskPeerCounts, BuildReadsTheStoredArrays) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  struct Case {
    std::string name;
    std::uint64_t type;
    // No value stands for a type the arrays do not list, as opposed to a listed type with no
    // entries.
    std::optional<std::map<std::uint32_t, std::uint64_t>> expected;
  };
  const std::vector<Case> cases = {
      {"type 5", 5, std::map<std::uint32_t, std::uint64_t>{{1, 2}, {2, 1}}},
      {"type 9", 9, std::map<std::uint32_t, std::uint64_t>{{0, 1}}},
      {"absent type", 6, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto counts = disk_peer_count_build(*g, c.type);
    ASSERT_EQ(counts.has_value(), c.expected.has_value());
    if (counts) {
      EXPECT_EQ(ordered(*counts), *c.expected);
    }
  }
}

TEST(DiskPeerCounts, PresentTypeWithEmptyRangeGivesAnEmptyMap) {
  fixtures::FixtureDir dir;
  auto arrays = small_csr(false);
  arrays.peer_count_types = {4};
  // Equal start and end offsets give type 4 an empty range, which yields an empty map and not a
  // missing result.
  arrays.peer_count_offsets = {0, 0};
  arrays.peer_count_entries = {};
  auto g = open_disk(dir, arrays, false, true);
  ASSERT_TRUE(g);
  auto counts = disk_peer_count_build(*g, 4);
  ASSERT_TRUE(counts.has_value());
  EXPECT_TRUE(counts->empty());
  // The graph still has edges of type 5, but the build looks just at the peer-count arrays, which
  // now list type 4 alone.
  EXPECT_FALSE(disk_peer_count_build(*g, 5).has_value());
}

TEST(DiskPeerCounts, ScanCountsLiveEdgesOfTheTypeBySide) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  testing::append_edge(*g, 0, 3, 5);
  // Edge 2 is one of the two type 5 edges that point at node 1. Deleting it lowers that count from
  // 2 to 1, while the appended edge 0 to 3 adds node 3.
  g->deleted_edges.insert(2);
  auto by_target = disk_peer_count_scan(*g, 5, false, Deadline::none());
  ASSERT_TRUE(by_target.has_value());
  EXPECT_EQ(ordered(*by_target), (std::map<std::uint32_t, std::uint64_t>{{1, 1}, {2, 1}, {3, 1}}));
  // The flag selects which end is counted: true counts by source, where node 0 has one stored edge
  // and the appended one.
  auto by_source = disk_peer_count_scan(*g, 5, true, Deadline::none());
  ASSERT_TRUE(by_source.has_value());
  EXPECT_EQ(ordered(*by_source), (std::map<std::uint32_t, std::uint64_t>{{0, 2}, {2, 1}}));
}

TEST(DiskPeerCounts, ScanStopsAtAnExpiredDeadlineUnlessThereIsNothingToScan) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  const auto past = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  auto timed_out = disk_peer_count_scan(*g, 5, false, past);
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error(), "Query timed out");
  // The scan takes its range from next_edge_idx. At zero there is no edge to visit, so it succeeds
  // with an empty map even though the deadline has passed.
  g->next_edge_idx = 0;
  auto empty = disk_peer_count_scan(*g, 5, false, past);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

// Fills in the three peer-count arrays and leaves the others at their defaults, as the merge is
// tested on these alone.
DiskArrays peer_segment(std::vector<std::uint64_t> types, std::vector<std::uint64_t> offsets,
                        std::vector<std::uint32_t> entries) {
  DiskArrays a;
  a.peer_count_types = MmapOrVec<std::uint64_t>(std::move(types));
  a.peer_count_offsets = MmapOrVec<std::uint64_t>(std::move(offsets));
  a.peer_count_entries = MmapOrVec<std::uint32_t>(std::move(entries));
  return a;
}

template <class T>
std::vector<T> values(const MmapOrVec<T>& v) {
  const auto s = v.as_slice();
  return {s.begin(), s.end()};
}

TEST(DiskPeerCounts, MergeSumsPerTypeAndNodeAndSaturates) {
  struct Case {
    std::string name;
    std::vector<DiskArrays> segments;
    std::vector<std::uint64_t> types, offsets;
    std::vector<std::uint32_t> entries;
  };
  // Cases are built one by one and moved in, because an initializer list would have to copy the
  // DiskArrays they hold.
  std::vector<Case> cases;
  {
    Case c{"node in both segments", {}, {3}, {0, 1}, {7, 7}};
    c.segments.push_back(peer_segment({3}, {0, 1}, {7, 2}));
    c.segments.push_back(peer_segment({3}, {0, 1}, {7, 5}));
    cases.push_back(std::move(c));
  }
  {
    Case c{"saturating sum", {}, {3}, {0, 1}, {7, 0xFFFFFFFFu}};
    c.segments.push_back(peer_segment({3}, {0, 1}, {7, 0xFFFFFFFFu}));
    // The true sum does not fit in 32 bits and would wrap to 5; the merge stores the maximum,
    // 0xFFFFFFFF, instead.
    c.segments.push_back(peer_segment({3}, {0, 1}, {7, 6}));  // 2^32 + 5
    cases.push_back(std::move(c));
  }
  {
    Case c{"types of one segment only", {}, {2, 3, 8}, {0, 1, 3, 4}, {1, 1, 4, 2, 9, 1, 5, 6}};
    // Type 3 owns pairs 0 and 1, (9, 1) and (4, 2), and type 8 owns pair 2, (5, 6). The result is
    // sorted by type and then by node, so type 2 comes first and node 4 moves ahead of node 9.
    c.segments.push_back(peer_segment({3, 8}, {0, 2, 3}, {9, 1, 4, 2, 5, 6}));
    c.segments.push_back(peer_segment({2}, {0, 1}, {1, 1}));
    cases.push_back(std::move(c));
  }
  // Even with no types the offsets keep their closing element, a single 0.
  cases.push_back(Case{"no segments", {}, {}, {0}, {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<const DiskArrays*> ptrs;
    // The merge takes pointers, so they refer to the segments inside the case, which stays
    // unchanged during the call.
    for (const auto& s : c.segments) ptrs.push_back(&s);
    auto merged = merge_segment_peer_counts(ptrs);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(values(merged->types), c.types);
    EXPECT_EQ(values(merged->offsets), c.offsets);
    EXPECT_EQ(values(merged->entries), c.entries);
  }
}

}  // namespace
}  // namespace disk_peer_counts_tests
}  // namespace tarnel::engine
