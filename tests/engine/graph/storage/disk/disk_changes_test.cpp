/*
 * Checks how edits to a disk graph wait in memory before they reach the stored data.
 * disk_materialize_edge and disk_materialize_node hand out one changeable record per edge or node,
 * kept in dirty_edges or dirty_nodes, and disk_flush_pending_records writes those records out and
 * empties both. Until then the ordinary reads give the stored values. The materialize calls have
 * two levels of result: the outer one reports an error, and a null pointer inside a good result
 * means there is nothing to edit.
 */
#include "engine/graph/storage/disk/disk_changes.h"

#include <gtest/gtest.h>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/disk/disk_flush.h"
#include "engine/graph/storage/disk/disk_records.h"
#include "tests/engine/graph/storage/disk/disk_write_test_graph.h"

namespace tarnel::engine {
namespace disk_changes_tests {
namespace {

using testing::kAge;
using testing::kKnows;
using testing::kPerson;
using testing::kWeight;
using testing::open_people;

TEST(DiskMaterializeEdge, ReturnsTheSameRecordUntilTheFlush) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  auto first = disk_materialize_edge(*g, 0);
  ASSERT_TRUE(first.has_value());
  ASSERT_NE(*first, nullptr);
  EXPECT_EQ((*first)->connection_type.value(), kKnows);
  ASSERT_EQ((*first)->properties.size(), 1u);
  EXPECT_TRUE(value_eq((*first)->properties[0].second, Value::int64(5)));
  (*first)->properties = PropertyList{{(*first)->properties[0].first, Value::int64(6)}};

  auto second = disk_materialize_edge(*g, 0);
  ASSERT_TRUE(second.has_value());
  // The same pointer comes back, so edits made through either copy land in one pending record; a
  // fresh record here would lose the 6.
  EXPECT_EQ(*second, *first);
  EXPECT_TRUE(value_eq((*second)->properties[0].second, Value::int64(6)));
  // Other readers see the stored value until the flush.
  EXPECT_TRUE(value_eq(disk_edge_weight(*g, 0).properties[0].second, Value::int64(5)));
  ASSERT_TRUE(disk_flush_pending_records(*g));
  EXPECT_TRUE(g->dirty_edges.empty());
  EXPECT_TRUE(value_eq(disk_edge_weight(*g, 0).properties[0].second, Value::int64(6)));
}

TEST(DiskMaterializeEdge, MissingAndDeletedEdgesHaveNoRecord) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  g->deleted_edges.insert(1);
  // Edge 1 is deleted, 2 is one past the last and 0xFFFFFFFF is the greatest id. None is an error,
  // and none leaves an entry for the flush to write.
  for (const std::uint32_t edge : {1u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(edge);
    auto record = disk_materialize_edge(*g, edge);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, nullptr);
  }
  EXPECT_TRUE(g->dirty_edges.empty());
}

// One property read by key follows the edge's record: a live edge's stored value, none for a
// deleted edge (whose entry still holds the value), a missing key or an edge past the last.
TEST(DiskEdgeProperty, ReadsOneLiveEdgesValueByKey) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  const auto live = disk_edge_property_if_live(*g, 0, kWeight);
  ASSERT_TRUE(live.has_value());
  EXPECT_TRUE(value_eq(*live, Value::int64(5)));
  EXPECT_FALSE(disk_edge_property_if_live(*g, 0, kAge).has_value());
  // Edge 1 is live but has no such property, and edge 7 does not exist; both read as no value.
  EXPECT_FALSE(disk_edge_property_if_live(*g, 1, kWeight).has_value());
  EXPECT_FALSE(disk_edge_property_if_live(*g, 7, kWeight).has_value());
  g->deleted_edges.insert(0);
  EXPECT_FALSE(disk_edge_property_if_live(*g, 0, kWeight).has_value());
  EXPECT_EQ(disk_edge_weight_if_live(*g, 0), nullptr);
}

TEST(DiskFlush, AnEmptiedEdgeListClearsTheStoredProperties) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  auto record = disk_materialize_edge(*g, 0);
  ASSERT_TRUE(record && *record);
  (*record)->properties = EdgeProperties();
  ASSERT_TRUE(disk_flush_pending_records(*g));
  EXPECT_TRUE(disk_edge_weight(*g, 0).properties.empty());
  // An emptied list is a change, not the lack of one: the stored entry goes away altogether, where
  // an entry left empty could still pass the check above.
  EXPECT_FALSE(edge_property_lookup(g->edge_properties, 0).has_value());
}

TEST(DiskMaterializeNode, StartsFromTheStoredIdAndTitleWithAnEmptyOwnMap) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  auto record = disk_materialize_node(*g, 1);
  ASSERT_TRUE(record && *record);
  EXPECT_TRUE(value_eq((*record)->id(), Value::int64(2)));
  EXPECT_TRUE(value_eq((*record)->title(), Value::string("bob")));
  EXPECT_EQ((*record)->node_type.value(), kPerson);
  // The map starts empty instead of holding the stored properties, so it gathers just the keys set
  // before the flush.
  ASSERT_NE((*record)->own_properties(), nullptr);
  EXPECT_TRUE((*record)->own_properties()->empty());
  auto again = disk_materialize_node(*g, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *record);

  // Vacant and out-of-range nodes have no record.
  for (const std::uint32_t node : {3u, 4u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(node);
    auto none = disk_materialize_node(*g, node);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr);
  }
}

TEST(DiskSetNodeProperty, ReachesTheColumnStoreAtTheFlush) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  // This second owner keeps the old store alive, so the pointer comparison below cannot be fooled
  // by a reused address.
  const auto before = g->column_stores.at(kPerson);
  ASSERT_TRUE(disk_set_node_property(*g, 0, kAge, Value::int64(31)));
  ASSERT_TRUE(disk_set_node_property(*g, 3, kAge, Value::int64(99)));  // vacant: dropped
  EXPECT_EQ(g->dirty_nodes.size(), 1u);
  EXPECT_TRUE(value_eq(*column_store_property_value(*g->column_stores.at(kPerson), 0, kAge),
                       Value::int64(30)));
  ASSERT_TRUE(disk_flush_pending_records(*g));
  const auto& after = g->column_stores.at(kPerson);
  // The flush edits a copy and puts it in the graph, so a pointer to a store taken before the
  // flush does not lead to the new 31.
  EXPECT_NE(after, before);
  EXPECT_TRUE(value_eq(*column_store_property_value(*after, 0, kAge), Value::int64(31)));
  // The old store is untouched for its other holders.
  EXPECT_TRUE(value_eq(*column_store_property_value(*before, 0, kAge), Value::int64(30)));
}

}  // namespace
}  // namespace disk_changes_tests
}  // namespace tarnel::engine
