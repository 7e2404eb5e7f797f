/*
 * Reads node and edge records from a small disk graph and checks where each part comes from. Ids
 * and titles come from the column store of the node's type, and edge properties come from
 * in-memory overrides before the stored part. Each test opens its own graph and then sets column
 * stores, stored properties or deletions directly on it before reading. Retained records are
 * counted through the graph's arena.
 */
#include "engine/graph/storage/disk/disk_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/datatypes/value_compare.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace disk_records_tests {
namespace {

using testing::kTypeA;
using testing::kTypeB;
using testing::open_disk;
using testing::small_csr;

// A mapped base of `ids.size()` rows with Int64 ids and no title column.
MappedColumnStoreHandle mapped_ids(const std::vector<std::int64_t>& ids) {
  // Nine bytes a row: eight for the id and one in a second region that stays zero. For two rows
  // the ids fill bytes 0 to 15 and the second region bytes 16 and 17.
  std::vector<std::uint8_t> bytes(ids.size() * 9, 0);
  std::memcpy(bytes.data(), ids.data(), ids.size() * 8);
  auto store = std::make_shared<MappedColumnStore>();
  store->file = std::make_shared<const MmapBytes>(std::move(bytes));
  store->typed_ids = FixedColumnRegions{{0, ids.size() * 8}, {ids.size() * 8, ids.size()}, 0};
  store->row_count = static_cast<std::uint32_t>(ids.size());
  return store;
}

TypedColumnHandle mixed(std::vector<Value> values) {
  return std::make_shared<TypedColumn>(MixedColumn{std::move(values)});
}

TEST(DiskRecords, NodeRecordsTakeIdAndTitleFromTheChosenColumns) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  // Type A: a mapped base with ids and a typed title column; the typed id column is never read.
  auto a = std::make_shared<ColumnStore>(column_store_over_mapped(mapped_ids({100, 101})));
  a->title_column = mixed({Value::string("first"), Value::string("second")});
  a->id_column = mixed({Value::string("ignored"), Value::string("ignored")});
  g->column_stores[kTypeA] = a;

  auto one = decode_node_record(*g, 1);  // type A, row 1
  ASSERT_TRUE(one.has_value());
  EXPECT_TRUE(value_eq(one->id(), Value::int64(101)));
  EXPECT_TRUE(value_eq(one->title(), Value::string("second")));
  EXPECT_EQ(one->node_type.value(), kTypeA);
  EXPECT_EQ(one->row(), 1u);

  // Type B has no column store: Null id and title, an own empty map.
  auto two = decode_node_record(*g, 2);
  ASSERT_TRUE(two.has_value());
  EXPECT_TRUE(two->id().is_null());
  EXPECT_TRUE(two->title().is_null());
  ASSERT_NE(two->own_properties(), nullptr);
  EXPECT_TRUE(two->own_properties()->empty());
  EXPECT_EQ(two->node_type.value(), kTypeB);
}

TEST(DiskRecords, RowsTheColumnsDoNotHoldReadAsNull) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  auto b = std::make_shared<ColumnStore>();
  // The column holds one row and node 3 sits at row 1, so the read falls past its end. No title
  // column is set at all. Both must give Null, not a failure or a missing record.
  b->id_column = mixed({Value::string("only row 0")});
  g->column_stores[kTypeB] = b;
  auto three = decode_node_record(*g, 3);  // type B, row 1
  ASSERT_TRUE(three.has_value());
  EXPECT_TRUE(three->id().is_null());
  EXPECT_TRUE(three->title().is_null());
  // With a store present the record stays columnar even though both reads missed. A type without a
  // store gets its own empty map instead, as the test above shows.
  EXPECT_TRUE(three->is_columnar());
}

TEST(DiskRecords, MissingNodesHaveNoRecord) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  // Node 4 has a slot that is not live, and 5 is the first index past the slots.
  for (const std::uint32_t node : {4u, 5u, kNoIndex}) {
    SCOPED_TRACE(node);
    EXPECT_FALSE(decode_node_record(*g, node).has_value());
    EXPECT_EQ(disk_node_weight_retained(*g, node), nullptr);
  }
  // A read that finds no node must leave nothing behind in the arena.
  EXPECT_EQ(g->arena->retained_node_count(), 0u);
}

TEST(DiskRecords, RetainedRecordsLiveInTheArenaUntilTheScopeCloses) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  // The node and edge below are held by the arena for this scope, so they must be read before
  // `scope.close()`.
  auto scope = KeepAliveArena::begin_read(g->arena);
  const NodeRecord* node = disk_node_weight_retained(*g, 0);
  ASSERT_NE(node, nullptr);
  const EdgeRecord& edge = disk_edge_weight(*g, 1);
  EXPECT_EQ(edge.connection_type.value(), 7u);
  EXPECT_EQ(g->arena->retained_node_count(), 1u);
  EXPECT_EQ(g->arena->retained_edge_count(), 1u);
  EXPECT_EQ(node->node_type.value(), kTypeA);
  scope.close();
  EXPECT_EQ(g->arena->retained_node_count(), 0u);
}

// Three offsets delimit two entries, so edges 0 and 1 count as stored and edge 4 does not. Edge 0
// is stored but has no list, which lets a test tell an override from a stored value.
class FixedStoredProperties : public StoredEdgeProperties {
 public:
  std::uint64_t offsets_len() const override { return 3; }  // edges 0 and 1
  std::optional<PropertyList> lookup(std::uint32_t edge) const override {
    if (edge != 1) return std::nullopt;
    return PropertyList{{InternedKey::of("w"), Value::int64(5)}};
  }
};

TEST(DiskRecords, EdgePropertiesComeFromOverridesThenTheStoredPart) {
  fixtures::FixtureDir dir;
  auto g = open_disk(dir, small_csr(false), false, true);
  ASSERT_TRUE(g);
  EXPECT_TRUE(disk_edge_weight(*g, 1).properties.empty());

  // The stored part has to be in place before the edits below, because clearing edge 1 leaves a
  // marker for the reason that the edge is stored.
  g->edge_properties.stored = std::make_shared<FixedStoredProperties>();
  EXPECT_EQ(disk_edge_weight(*g, 1).properties.size(), 1u);
  EXPECT_TRUE(disk_edge_weight(*g, 0).properties.empty());

  // Edge 0 read as empty just before, so the one property seen next must come from the override.
  edge_property_set(g->edge_properties, 0, {{InternedKey::of("x"), Value::boolean(true)}});
  EXPECT_EQ(disk_edge_weight(*g, 0).properties.size(), 1u);
  edge_property_clear(g->edge_properties, 1);  // stored edge: the marker hides the stored list
  EXPECT_TRUE(disk_edge_weight(*g, 1).properties.empty());
  edge_property_set(g->edge_properties, 4, {});  // not stored: no marker is kept
  EXPECT_FALSE(g->edge_properties.overrides.contains(4));

  // Deleted edges read type 0; only live edges below next_edge_idx have a record.
  g->deleted_edges.insert(0);
  // The plain read still returns a record for a deleted edge, with type 0 in place of its 5. The
  // `if_live` form returns null for it.
  EXPECT_EQ(disk_edge_weight(*g, 0).connection_type.value(), 0u);
  EXPECT_EQ(disk_edge_weight_if_live(*g, 0), nullptr);
  // The graph has six edges, so `next_edge_idx` is 6: edge 5 is the last one with a record and 6
  // is the first without.
  EXPECT_NE(disk_edge_weight_if_live(*g, 5), nullptr);
  EXPECT_EQ(disk_edge_weight_if_live(*g, 6), nullptr);
}

}  // namespace
}  // namespace disk_records_tests
}  // namespace tarnel::engine
