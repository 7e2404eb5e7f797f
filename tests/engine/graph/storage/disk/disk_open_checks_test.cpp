/*
 * Checks that opening a disk graph directory validates the free node slots and the next edge index
 * in its metadata, before any insert relies on them. Each case writes a small directory with
 * altered metadata and opens it, expecting either a graph or an InvalidData error with an exact
 * message. The last test inserts into an opened graph to show that the accepted values lead to the
 * expected indexes.
 */
#include "engine/graph/storage/disk/disk_open_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/graph/storage/disk/disk_inserts.h"
#include "engine/graph/storage/disk/open_disk_graph.h"
#include "tests/fixtures/fixture_dir.h"
#include "tools/graph_writer/disk_graph_writer.h"

namespace tarnel::engine {
namespace disk_open_checks_tests {
namespace {

constexpr std::uint64_t kType = 0x77;

// Nodes 0, 1 and 3 live; node 2 vacant. Edges e0 0→1, e1 1→3.
fixtures::DiskGraphDir graph_dir() {
  fixtures::DiskGraphDir dir;
  // Each node entry ends in its live flag, so node 2 is the single index a free list may name. The
  // node bound is 4 and the stored edge count is 2, the numbers that appear in the messages below.
  dir.arrays = fixtures::build_csr({{kType, 0, 1}, {kType, 1, 1}, {kType, 2, 0}, {kType, 3, 1}},
                                   {{0, 1, 5}, {1, 3, 5}}, false);
  return dir;
}

TEST(DiskOpenChecks, RefusesFreeSlotsAndEdgeIndexesInsertsCouldNotUse) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> free_node_slots;
    // No value means the metadata gives no next edge index, which is accepted.
    std::optional<std::uint64_t> next_edge_idx;
    std::string error;  // empty: opens
  };
  // The bound is exclusive: in {2, 4} slot 2 is fine and 4 is refused. For edges just the stored
  // count, 2, fits; a lower value is reported against the metadata file, a higher one against the
  // arrays.
  const std::vector<Case> cases = {
      {"vacant slot", {2}, std::nullopt, ""},
      {"no free slots", {}, std::nullopt, ""},
      {"slot at the bound",
       {2, 4},
       std::nullopt,
       "invalid disk_graph_meta.json: free node slot 4 is at or past the node bound 4"},
      {"slot far past the bound",
       {4294967295u},
       std::nullopt,
       "invalid disk_graph_meta.json: free node slot 4294967295 is at or past the node bound 4"},
      {"live node",
       {1},
       std::nullopt,
       "invalid disk_graph_meta.json: free node slot 1 holds a live node"},
      {"listed twice",
       {2, 2},
       std::nullopt,
       "invalid disk_graph_meta.json: free node slot 2 is listed twice"},
      {"next edge below the stored edges",
       {},
       1,
       "invalid disk_graph_meta.json: next_edge_idx 1 is below the 2 stored edges"},
      {"next edge zero",
       {},
       0,
       "invalid disk_graph_meta.json: next_edge_idx 0 is below the 2 stored edges"},
      {"next edge past the stored edges",
       {},
       3,
       "invalid disk graph arrays: next_edge_idx 3 is past the 2 stored edges"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir fx;
    auto dir = graph_dir();
    dir.meta.free_node_slots = c.free_node_slots;
    dir.meta.next_edge_idx = c.next_edge_idx;
    fixtures::write_disk_graph_dir(fx.path() / "g", dir);
    auto opened = open_disk_graph(fx.path() / "g");
    if (c.error.empty()) {
      ASSERT_TRUE(opened) << opened.error().message;
      EXPECT_EQ(opened->graph.free_node_slots, c.free_node_slots);
      continue;
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(opened.error().message, c.error);
  }
}

TEST(DiskOpenChecks, AnOpenedGraphInsertsAtItsCheckedIndexes) {
  fixtures::FixtureDir fx;
  auto dir = graph_dir();
  dir.meta.free_node_slots = {2};
  fixtures::write_disk_graph_dir(fx.path() / "g", dir);
  auto opened = open_disk_graph(fx.path() / "g");
  ASSERT_TRUE(opened) << opened.error().message;
  // The graph belongs to `opened`, which has to outlive this reference.
  DiskGraph& g = opened->graph;
  NodeRecord record;
  record.node_type = InternedKey(kType);
  record.set_row(2);
  // The record is passed as a copy so it can be inserted twice. The first insert takes free index
  // 2; the list is then empty, so the second gets the node bound, 4.
  EXPECT_EQ(disk_insert_node(g, record).value(), 2u);
  EXPECT_EQ(disk_insert_node(g, record).value(), 4u);
  // Joins the reused node and the appended one. With two stored edges the new edge gets index 2,
  // and stored edge 1 still resolves as before.
  EXPECT_EQ(disk_insert_edge(g, 2, 4, {{}, 5}).value(), 2u);
  EXPECT_EQ(disk_edge_endpoint(g, 2), (EdgeEndpoint{2, 4, 5}));
  EXPECT_EQ(disk_edge_endpoint(g, 1), (EdgeEndpoint{1, 3, 5}));
}

}  // namespace
}  // namespace disk_open_checks_tests
}  // namespace tarnel::engine
