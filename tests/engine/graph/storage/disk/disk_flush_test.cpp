/*
 * Checks what disk_flush_pending_records does with pending node and edge records. The usual course
 * is to open a small graph, change it through disk_set_node_property or a materialized record,
 * flush, and look at the column store the graph holds afterwards. A flush can change a column's
 * kind, add columns, put a new store in place of the old one and mark indexes stale. The last test
 * makes allocations inside the flush fail one after another to show that pending records survive
 * an error.
 */
#include "engine/graph/storage/disk/disk_flush.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/disk/disk_changes.h"
#include "engine/graph/storage/disk/disk_records.h"
#include "tests/engine/graph/storage/disk/disk_write_test_graph.h"
#include "tests/fixtures/allocation_probe.h"

namespace tarnel::engine {
namespace disk_flush_tests {
namespace {

using testing::kAge;
using testing::kPerson;
using testing::kPlace;
using testing::open_people;

// Gives null when the schema has no slot for the key or when the slot lies past the columns
// present. The store owns the column, and a flush may replace the store, so look it up again after
// flushing.
const TypedColumn* column_of(const ColumnStore& store, InternedKey key) {
  const auto slot = store.schema->slot_of(key);
  if (!slot || *slot >= store.columns.size()) return nullptr;
  return store.columns[*slot].get();
}

TEST(DiskFlush, AStringWrittenIntoAnInt64ColumnTurnsItMixed) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  ASSERT_EQ(column_of(*g->column_stores.at(kPerson), kAge)->kind(), ColumnKind::Int64);
  ASSERT_TRUE(disk_set_node_property(*g, 1, kAge, Value::string("forty")));
  ASSERT_TRUE(disk_flush_pending_records(*g));
  const ColumnStore& store = *g->column_stores.at(kPerson);
  // An int64 column cannot hold text, so the whole column becomes mixed, and row 0 keeps its 30 as
  // an int64.
  ASSERT_EQ(column_of(store, kAge)->kind(), ColumnKind::Mixed);
  EXPECT_TRUE(value_eq(*column_store_property_value(store, 1, kAge), Value::string("forty")));
  EXPECT_TRUE(value_eq(*column_store_property_value(store, 0, kAge), Value::int64(30)));
}

TEST(DiskFlush, ANewKeyGetsAColumnOfTheKindItsValueNames) {
  struct Case {
    std::string name;
    Value value;
    ColumnKind kind;
  };
  const std::vector<Case> cases = {
      {"uniqueid", Value::unique_id(7), ColumnKind::UniqueId},
      {"int64", Value::int64(7), ColumnKind::Int64},
      {"float64", Value::float64(7.5), ColumnKind::Float64},
      {"string", Value::string("seven"), ColumnKind::String},
      {"bool", Value::boolean(true), ColumnKind::Bool},
      {"date", Value::date_time(Date{19000}), ColumnKind::Date},
      {"point", Value::point(55.6, 12.5), ColumnKind::Mixed},
      {"list", Value::list({Value::int64(1)}), ColumnKind::Mixed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::FixtureDir fx;
    auto g = open_people(fx);
    ASSERT_TRUE(g);
    const InternedKey key = InternedKey::of("new_" + c.name);
    ASSERT_TRUE(disk_set_node_property(*g, 0, key, c.value));
    ASSERT_TRUE(disk_flush_pending_records(*g));
    const ColumnStore& store = *g->column_stores.at(kPerson);
    const TypedColumn* column = column_of(store, key);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->kind(), c.kind);
    EXPECT_TRUE(value_eq(*column_store_property_value(store, 0, key), c.value));
    // The new column covers the rows that were there before, and a row not written reads as no
    // value.
    EXPECT_FALSE(column_store_property_value(store, 1, key).has_value());
  }
}

TEST(DiskFlush, AnUnchangedRecordCostsNoStoreCopy) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  const auto before = g->column_stores.at(kPerson);
  auto record = disk_materialize_node(*g, 0);
  ASSERT_TRUE(record && *record);
  ASSERT_TRUE(disk_flush_pending_records(*g));
  // Asking for a record is enough to make it pending, but with nothing changed the flush keeps the
  // very same store and reports no changed node.
  EXPECT_EQ(g->column_stores.at(kPerson), before);
  EXPECT_TRUE(g->dirty_nodes.empty());
  EXPECT_TRUE(g->property_indexes->tracker->changed.empty());
}

TEST(DiskFlush, ATitleChangeIsWrittenAndTheIdIsNot) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  auto record = disk_materialize_node(*g, 1);
  ASSERT_TRUE(record && *record);
  (*record)->set_title(Value::string("robert"));
  (*record)->set_id(Value::int64(99));
  ASSERT_TRUE(disk_flush_pending_records(*g));
  auto decoded = decode_node_record(*g, 1);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(value_eq(decoded->title(), Value::string("robert")));
  EXPECT_TRUE(value_eq(decoded->id(), Value::int64(2)));
}

TEST(DiskFlush, ATitleIsWrittenIntoAStoreWithoutATitleColumn) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  // A store with one row, no columns and no title column. The graph shares it with the test, so
  // the flush has to add the title column to a copy, and place stays as it was.
  auto place = std::make_shared<ColumnStore>();
  place->schema = std::make_shared<TypeSchema>();
  place->row_count = 1;
  g->column_stores[kPlace] = place;
  auto record = disk_materialize_node(*g, 2);
  ASSERT_TRUE(record && *record);
  EXPECT_TRUE((*record)->title().is_null());
  (*record)->set_title(Value::string("harbour"));
  ASSERT_TRUE(disk_flush_pending_records(*g));
  EXPECT_TRUE(value_eq(decode_node_record(*g, 2)->title(), Value::string("harbour")));
  EXPECT_EQ(place->title_column, nullptr);
}

TEST(DiskFlush, ARemovedNodeMarksItsRowEmptyAndWritesNothingElse) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  g->column_stores.at(kPerson)->cleared.assign(3, 0);
  // Had this write reached the store, the column would have turned mixed; the last check uses that
  // to show that the write was skipped.
  ASSERT_TRUE(disk_set_node_property(*g, 1, kAge, Value::string("forty")));
  g->node_slot_overrides[1] = NodeSlot{kPerson, 1, 0};  // removed before the flush
  ASSERT_TRUE(disk_flush_pending_records(*g));
  const ColumnStore& store = *g->column_stores.at(kPerson);
  EXPECT_EQ(store.cleared, (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_FALSE(column_store_property_value(store, 1, kAge).has_value());
  EXPECT_EQ(column_of(store, kAge)->kind(), ColumnKind::Int64);
}

TEST(DiskFlush, RecordsOfATypeWithoutAStoreAreDropped) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  ASSERT_TRUE(disk_set_node_property(*g, 2, kAge, Value::int64(1)));  // Place has no store
  ASSERT_TRUE(disk_flush_pending_records(*g));
  EXPECT_TRUE(g->dirty_nodes.empty());
  EXPECT_FALSE(g->column_stores.contains(kPlace));
}

TEST(DiskFlush, EmptiesTheKeepAliveArena) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  ASSERT_NE(disk_node_weight_retained(*g, 0), nullptr);
  (void)disk_edge_weight(*g, 0);
  EXPECT_EQ(g->arena->retained_node_count(), 1u);
  EXPECT_EQ(g->arena->retained_edge_count(), 1u);
  ASSERT_TRUE(disk_flush_pending_records(*g));
  // Weights handed out earlier are no longer kept alive from here on, so a pointer from
  // disk_node_weight_retained is not to be used across a flush.
  EXPECT_EQ(g->arena->retained_node_count(), 0u);
  EXPECT_EQ(g->arena->retained_edge_count(), 0u);
}

TEST(DiskFlush, ChangedNodesMakeStoredIndexSnapshotsStale) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  auto& caches = *g->property_indexes;
  {
    auto snapshot = std::make_shared<TrackerSnapshot>();
    // The lock ends with this block. Kept longer, it would still be owned by this thread when the
    // shared lock on the same mutex is taken below.
    std::unique_lock lock(caches.global_snapshot_lock);
    caches.global_snapshots.emplace("age", std::move(snapshot));
  }
  ASSERT_TRUE(disk_set_node_property(*g, 0, kAge, Value::int64(31)));
  EXPECT_TRUE(caches.tracker->changed.empty());  // nothing reached the stores yet
  ASSERT_TRUE(disk_flush_pending_records(*g));
  EXPECT_TRUE(caches.tracker->changed.contains(0));
  std::shared_lock lock(caches.global_snapshot_lock);
  EXPECT_TRUE(caches.global_snapshots.empty());
}

// Fails the flush at each of its allocations in turn: a failure is an error value (or absorbed
// where a fallback exists), the records not yet written stay dirty, and a later flush writes them.
TEST(DiskFlush, AGrowthFailureIsAnErrorAndKeepsTheRecords) {
  std::size_t errors = 0;
  // Round n lets n allocations pass and refuses the next, so the failure moves one step further
  // each time. The first round in which nothing was refused has gone past the last allocation and
  // ends the loop.
  for (std::size_t allowed = 0;; ++allowed) {
    SCOPED_TRACE(allowed);
    fixtures::FixtureDir fx;
    auto g = open_people(fx);
    ASSERT_TRUE(g);
    // Three kinds of work in one flush: an int64 column that turns mixed, a new column for city,
    // and a property for an edge that had none.
    ASSERT_TRUE(disk_set_node_property(*g, 0, kAge, Value::string("thirty")));
    ASSERT_TRUE(disk_set_node_property(*g, 0, InternedKey::of("city"), Value::string("oslo")));
    auto edge = disk_materialize_edge(*g, 1);
    ASSERT_TRUE(edge && *edge);
    PropertyList list = (*edge)->properties.to_list();
    list.emplace_back(InternedKey::of("since"), Value::int64(2020));
    (*edge)->properties = std::move(list);
    Status<IoError> status;
    bool refused = false;
    {
      // The failure is limited to this block, so the setup before it and the retry and checks
      // after it allocate as usual; refused() must be read before the object is gone.
      fixtures::FailOneAllocation fail(allowed);
      status = disk_flush_pending_records(*g);
      refused = fail.refused();
    }
    if (!status) {
      ++errors;
      EXPECT_FALSE(status.error().message.empty());
      ASSERT_TRUE(disk_flush_pending_records(*g));
    }
    EXPECT_TRUE(g->dirty_nodes.empty());
    EXPECT_TRUE(g->dirty_edges.empty());
    const ColumnStore& store = *g->column_stores.at(kPerson);
    EXPECT_TRUE(value_eq(*column_store_property_value(store, 0, kAge), Value::string("thirty")));
    EXPECT_TRUE(value_eq(*column_store_property_value(store, 0, InternedKey::of("city")),
                         Value::string("oslo")));
    EXPECT_EQ(disk_edge_weight(*g, 1).properties.size(), 1u);
    if (!refused) break;
    ASSERT_LT(allowed, 1000u);
  }
  // Without one reported error the retry would not have run, and the test would say nothing about
  // records kept after a failure.
  EXPECT_GT(errors, 0u);
}

}  // namespace
}  // namespace disk_flush_tests
}  // namespace tarnel::engine
