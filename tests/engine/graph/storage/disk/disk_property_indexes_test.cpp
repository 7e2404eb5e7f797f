/*
 * Asks the disk graph for property indexes, first with no caches attached and then with caches
 * made for five nodes. Both states answer that there is no index, but the second remembers the
 * misses. The node bounds come from the graph's slots, so a node appended after opening raises
 * `now`.
 */
#include "engine/graph/storage/disk/disk_property_indexes.h"

#include <gtest/gtest.h>

#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace disk_property_indexes_tests {
namespace {

TEST(DiskPropertyIndexes, AnsweredThroughTheDiskGraph) {
  fixtures::FixtureDir dir;
  auto g = testing::open_disk(dir, testing::small_csr(false), false, true);
  ASSERT_NE(g, nullptr);
  // Without caches (not opened from a directory) there is no stored index.
  g->property_indexes.reset();
  EXPECT_FALSE(has_property_index(*g, "A", "name"));
  EXPECT_EQ(open_property_index(*g, "A", "name"), nullptr);
  EXPECT_EQ(open_global_property_index(*g, "name"), nullptr);

  g->property_indexes = property_index_caches_new(5);
  const NodeBounds bounds = disk_node_bounds(*g);
  EXPECT_EQ(bounds.now, 5u);
  EXPECT_EQ(bounds.stored, 5u);
  EXPECT_FALSE(has_property_index(*g, "A", "name"));
  EXPECT_EQ(open_property_index(*g, "A", "name"), nullptr);
  EXPECT_EQ(open_global_property_index(*g, "name"), nullptr);
  // A null answer is cached too: each open above left its key behind.
  EXPECT_EQ(g->property_indexes->typed_indexes.count({"A", "name"}), 1u);
  EXPECT_EQ(g->property_indexes->global_indexes.count("name"), 1u);
  // Bounds count slots, not live nodes: five slots, one of them dead, plus this one give 6.
  g->appended_node_slots.push_back({testing::kTypeA, 0, 1});
  EXPECT_EQ(disk_node_bounds(*g).now, 6u);
}

}  // namespace
}  // namespace disk_property_indexes_tests
}  // namespace tarnel::engine
