/*
 * Exercises node and edge inserts on a disk graph that already holds stored data, checking both
 * the returned index and the state each insert leaves behind. Nodes take a free index if one is
 * usable, otherwise the next one past the node bound. Edge indexes are dense: an edge goes into
 * the in-memory side tables, or, while deferred_bulk is set, into a pending file that a later
 * ordinary insert folds in. Tests open their own graph in a FixtureDir and often edit its fields
 * directly to set up a state. The last test refuses memory allocations one at a time and expects
 * an unchanged graph after an error.
 */
#include "engine/graph/storage/disk/disk_inserts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/storage/column_reads.h"
#include "engine/graph/storage/disk/disk_changes.h"
#include "engine/graph/storage/disk/disk_peer_counts.h"
#include "engine/graph/storage/disk/disk_records.h"
#include "tests/engine/graph/storage/disk/disk_write_test_graph.h"
#include "tests/fixtures/allocation_probe.h"

namespace tarnel::engine {
namespace disk_inserts_tests {
namespace {

using testing::kAge;
using testing::kKnows;
using testing::kPerson;
using testing::kPlace;
using testing::kVisits;
using testing::kWeight;
using testing::open_people;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint64_t kLikes = 9;

// Points TARNEL_TMPDIR at `dir` for the scope, restoring the previous value after.
class TempRootScope {
 public:
  explicit TempRootScope(const std::filesystem::path& dir) {
    // The value is copied into a string because the pointer from getenv may stop being valid once
    // setenv replaces the variable.
    if (const char* old = ::getenv("TARNEL_TMPDIR")) old_ = old;
    ::setenv("TARNEL_TMPDIR", dir.c_str(), 1);
  }
  ~TempRootScope() {
    // Unset and set-but-empty are different states: a variable that did not exist is removed
    // again, while one holding an empty string is put back as empty.
    if (old_) {
      ::setenv("TARNEL_TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TARNEL_TMPDIR");
    }
  }

 private:
  // Holds no value when the variable was not set at construction.
  std::optional<std::string> old_;
};

// A record that names a row of its type's columns instead of carrying values. The insert stores
// the row number as given; tests pass kPlace rows even though that type has no column store in
// this graph.
NodeRecord columnar(std::uint64_t type, std::uint32_t row) {
  NodeRecord r;
  r.node_type = InternedKey(type);
  r.set_row(row);
  return r;
}

// A record that carries its id, title and properties itself, so the insert has to write them into
// a new row of the type's column store and turn the record into a type and row pair.
NodeRecord own(std::uint64_t type, Value id, Value title, OwnProperties props) {
  NodeRecord r;
  r.set_id(std::move(id));
  r.set_title(std::move(title));
  r.node_type = InternedKey(type);
  r.set_own_properties(std::move(props));
  return r;
}

TEST(DiskInsertNode, ReusesTheLastFreeIndexThroughAnOverride) {
  fixtures::FixtureDir fx;
  auto dir = testing::people_dir();
  // Index 3 is the vacant one of the four stored node indexes, so the graph opens with three live
  // nodes and a node bound of 4.
  dir.meta.free_node_slots = {3};
  auto g = open_people(fx, dir);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->node_count, 3u);
  auto index = disk_insert_node(*g, columnar(kPerson, 2));
  ASSERT_TRUE(index) << index.error().message;
  EXPECT_EQ(*index, 3u);
  EXPECT_EQ(g->node_count, 4u);
  EXPECT_TRUE(g->free_node_slots.empty());
  // A stored slot is not rewritten in place: the new type, row and live flag go into the override
  // map, and appended_node_slots stays empty.
  EXPECT_EQ(g->node_slot_overrides.at(3), (NodeSlot{kPerson, 2, 1}));
  EXPECT_TRUE(g->appended_node_slots.empty());
  // The title comes from row 2 of the stored person columns, which shows that the insert linked
  // the node to that existing row.
  EXPECT_TRUE(value_eq(decode_node_record(*g, 3)->title(), Value::string("gone")));
  // The reused index lies below the bound the stored indexes cover: they stop being served.
  EXPECT_TRUE(g->property_indexes->tracker->changed.contains(3));
  // With no free index left the next node goes past the node bound.
  auto next = disk_insert_node(*g, columnar(kPlace, 1));
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 4u);
  // Appended slots are numbered from the stored node bound, so node 4 is element 0 here.
  EXPECT_EQ(g->appended_node_slots, (std::vector<NodeSlot>{{kPlace, 1, 1}}));
  EXPECT_EQ(disk_node_type(*g, 4), InternedKey(kPlace));
}

TEST(DiskInsertNode, AppendsPastTheNodeBoundAndReusesFreedAppendedSlots) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  EXPECT_EQ(*disk_insert_node(*g, columnar(kPlace, 1)), 4u);
  EXPECT_EQ(*disk_insert_node(*g, columnar(kPlace, 2)), 5u);
  // Clearing the flags by hand marks the slot as not live, which the insert requires before it
  // will reuse index 4.
  g->appended_node_slots[0].flags = 0;  // node 4 removed
  g->free_node_slots.push_back(4);
  EXPECT_EQ(*disk_insert_node(*g, columnar(kPlace, 3)), 4u);
  // Index 4 is past the stored slots, so reuse overwrites its appended entry. A second entry would
  // shift the numbering of later nodes.
  EXPECT_EQ(g->appended_node_slots[0], (NodeSlot{kPlace, 3, 1}));
  // Three live nodes plus three inserts. The removal above edited only the slot and the free list,
  // so node_count was never lowered to 5.
  EXPECT_EQ(g->node_count, 6u);
}

TEST(DiskInsertNode, SkipsFreeIndexesThatNameLiveOrMissingNodes) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  g->free_node_slots = {3, 1, 77};  // 77 is past the bound, 1 is live: both are passed over
  // Candidates are taken from the back of the list: 77, then 1, then 3. Those passed over are
  // dropped too, which is why a single insert empties the list.
  EXPECT_EQ(*disk_insert_node(*g, columnar(kPerson, 2)), 3u);
  EXPECT_TRUE(g->free_node_slots.empty());
  EXPECT_TRUE(value_eq(decode_node_record(*g, 1)->title(), Value::string("bob")));
}

TEST(DiskInsertNode, StoresTheOwnPropertyMapInANewRowOfTheTypeStore) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  // Keeps the store as it was before the insert, for the check at the end of the test.
  const auto before = g->column_stores.at(kPerson);
  OwnProperties props;
  // The stored ages are integers, so a string here makes one column hold mixed types; "city" is a
  // column the store does not have yet. Both must be handled without altering the rows already
  // there.
  props.emplace(kAge, Value::string("unknown"));
  props.emplace(InternedKey::of("city"), Value::string("oslo"));
  auto index =
      disk_insert_node(*g, own(kPerson, Value::int64(4), Value::string("cat"), std::move(props)));
  ASSERT_TRUE(index) << index.error().message;
  EXPECT_EQ(*index, 4u);
  // The person store had rows 0 to 2, so the new row is 3. The row number and the node index 4 are
  // unrelated.
  EXPECT_EQ(disk_node_slot(*g, 4), (NodeSlot{kPerson, 3, 1}));
  auto record = decode_node_record(*g, 4);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->row(), 3u);
  EXPECT_TRUE(value_eq(record->id(), Value::int64(4)));
  EXPECT_TRUE(value_eq(record->title(), Value::string("cat")));
  const ColumnStore& store = *g->column_stores.at(kPerson);
  EXPECT_EQ(store.row_count, 4u);
  EXPECT_TRUE(value_eq(*column_store_property_value(store, 3, kAge), Value::string("unknown")));
  EXPECT_TRUE(value_eq(*column_store_property_value(store, 3, InternedKey::of("city")),
                       Value::string("oslo")));
  EXPECT_TRUE(value_eq(*column_store_property_value(store, 0, kAge), Value::int64(30)));
  // Adding a column for one row leaves the earlier rows without a value, not with a null or a
  // default.
  EXPECT_FALSE(column_store_property_value(store, 0, InternedKey::of("city")).has_value());
  // Later property writes reach the new row.
  ASSERT_TRUE(disk_set_node_property(*g, 4, kAge, Value::int64(3)));
  auto other = disk_insert_node(*g, columnar(kPlace, 1));  // flushes
  ASSERT_TRUE(other);
  // The store is looked up in the map again, as a flush can put a different store there than the
  // one `store` refers to.
  EXPECT_TRUE(value_eq(*column_store_property_value(*g->column_stores.at(kPerson), 3, kAge),
                       Value::int64(3)));
  // Growing the type's store did not touch the object held since before the insert, so a holder of
  // the earlier store keeps seeing three rows.
  EXPECT_EQ(before->row_count, 3u);
}

TEST(DiskInsertNode, MakesAStoreForATypeThatHasNone) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  OwnProperties props;
  props.emplace(InternedKey::of("depth"), Value::float64(4.5));
  auto index =
      disk_insert_node(*g, own(kPlace, Value::string("p1"), Value::null(), std::move(props)));
  ASSERT_TRUE(index);
  // With no previous store for the type, the insert creates one whose first row is 0. The id
  // column holds a string here, and a null title reads back as null.
  const ColumnStore& store = *g->column_stores.at(kPlace);
  EXPECT_EQ(store.row_count, 1u);
  auto record = decode_node_record(*g, *index);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->row(), 0u);
  EXPECT_TRUE(value_eq(record->id(), Value::string("p1")));
  EXPECT_TRUE(record->title().is_null());
  EXPECT_TRUE(value_eq(*column_store_property_value(store, 0, InternedKey::of("depth")),
                       Value::float64(4.5)));
}

TEST(DiskInsertEdge, GivesConsecutiveIndexesSeenInBothDirections) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->next_edge_idx, 2u);
  // The edge data lists the properties first and the edge type second. This edge runs 2 to 0 and
  // the next one 0 to 2, so each node gains one outgoing and one incoming edge.
  auto e2 = disk_insert_edge(*g, 2, 0, {{{kWeight, Value::int64(8)}}, kLikes});
  auto e3 = disk_insert_edge(*g, 0, 2, {{}, kVisits});
  ASSERT_TRUE(e2 && e3);
  EXPECT_EQ(*e2, 2u);
  EXPECT_EQ(*e3, 3u);
  EXPECT_EQ(g->next_edge_idx, 4u);
  EXPECT_EQ(g->edge_count, 4u);
  // Pairs hold the peer node and the edge index. Stored edges come before inserted ones: {1, 0} is
  // stored edge 0, {2, 3} is the new edge 3.
  EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Outgoing, std::nullopt), (Pairs{{1, 0}, {2, 3}}));
  EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Incoming, std::nullopt), (Pairs{{2, 2}}));
  EXPECT_EQ(disk_edges_collect(*g, 2, Direction::Outgoing, std::nullopt), (Pairs{{0, 2}}));
  // The type filter applies to both sources of edges: stored edge 1 from node 1 and inserted edge
  // 3 from node 0 are both kVisits.
  EXPECT_EQ(disk_edges_collect(*g, 2, Direction::Incoming, kVisits), (Pairs{{1, 1}, {0, 3}}));
  EXPECT_EQ(disk_edge_endpoint(*g, 2), (EdgeEndpoint{2, 0, kLikes}));
  const EdgeRecord& weight = disk_edge_weight(*g, 2);
  ASSERT_EQ(weight.properties.size(), 1u);
  EXPECT_TRUE(value_eq(weight.properties[0].second, Value::int64(8)));
  EXPECT_TRUE(disk_edge_weight(*g, 3).properties.empty());
}

TEST(DiskInsertEdge, FlushesDirtyRecordsFirst) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  // Leaves node 0 with a change that has not reached the column store, so the insert has something
  // to flush.
  ASSERT_TRUE(disk_set_node_property(*g, 0, kAge, Value::int64(31)));
  ASSERT_TRUE(disk_insert_edge(*g, 0, 1, {{}, kKnows}));
  EXPECT_TRUE(g->dirty_nodes.empty());
  EXPECT_TRUE(value_eq(*column_store_property_value(*g->column_stores.at(kPerson), 0, kAge),
                       Value::int64(31)));
}

TEST(DiskInsertEdge, DeferredBulkEdgesResolveThroughThePendingFile) {
  fixtures::FixtureDir fx;
  // Declared after the fixture and before the graph, so the graph is destroyed first and can
  // remove its pending directory before the variable is restored and the fixture directory goes.
  TempRootScope root(fx.path() / "tmp");
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  g->deferred_bulk = true;
  ASSERT_TRUE(disk_set_node_property(*g, 0, kAge, Value::int64(31)));
  auto e2 = disk_insert_edge(*g, 1, 0, {{{kWeight, Value::int64(1)}}, kKnows});
  auto e3 = disk_insert_edge(*g, 2, 0, {{}, kKnows});
  ASSERT_TRUE(e2 && e3) << (e2 ? "" : e2.error().message);
  EXPECT_EQ(*e2, 2u);
  EXPECT_EQ(*e3, 3u);
  EXPECT_EQ(g->next_edge_idx, 4u);
  EXPECT_EQ(g->edge_count, 4u);
  // next_edge_idx counts the pending edges but the edge bound does not: 2 stored plus 2 pending
  // gives a next index of 4 with the bound still at 2.
  EXPECT_EQ(g->edge_bound(), 2u);
  EXPECT_EQ(g->dirty_nodes.size(), 1u);  // no flush in this mode

  // The pending file lives in a private directory under the temp root, not in the graph's.
  const auto pending_dir = g->pending_edges.directory();
  ASSERT_FALSE(pending_dir.empty());
  EXPECT_EQ(pending_dir.parent_path(), fx.path() / "tmp");
  EXPECT_TRUE(std::filesystem::exists(pending_dir / "pending_edges.bin"));
  EXPECT_FALSE(std::filesystem::exists(fx.path() / "g" / "pending_edges.bin"));

  // Indexes past the edge bound resolve through the pending edges; beyond them, as deleted.
  EXPECT_EQ(disk_edge_endpoint(*g, 2), (EdgeEndpoint{1, 0, kKnows}));
  EXPECT_EQ(disk_edge_endpoint(*g, 3), (EdgeEndpoint{2, 0, kKnows}));
  EXPECT_TRUE(disk_edge_endpoint(*g, 4).is_deleted());
  EXPECT_EQ(disk_edge_weight_if_live(*g, 2)->properties.size(), 1u);
  // The scan covers pending edges as well. Counting kKnows by target, node 0 gets the two pending
  // edges and node 1 gets stored edge 0.
  auto counts = disk_peer_count_scan(*g, kKnows, false, Deadline::none());
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->at(0), 2u);
  EXPECT_EQ(counts->at(1), 1u);
  // They join no adjacency.
  EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Incoming, std::nullopt), Pairs{});

  // An ordinary insert folds them into the side tables first, so indexes stay dense.
  g->deferred_bulk = false;
  // The pending edges keep the indexes 2 and 3 they were given, so this edge gets 4 and the bound
  // becomes 5. Folding also empties the pending list, deletes its directory and makes the edges
  // visible in the adjacency.
  auto e4 = disk_insert_edge(*g, 0, 2, {{}, kVisits});
  ASSERT_TRUE(e4) << e4.error().message;
  EXPECT_EQ(*e4, 4u);
  EXPECT_EQ(g->edge_bound(), 5u);
  EXPECT_TRUE(g->pending_edges.empty());
  EXPECT_FALSE(std::filesystem::exists(pending_dir));
  EXPECT_EQ(disk_edges_collect(*g, 0, Direction::Incoming, std::nullopt), (Pairs{{1, 2}, {2, 3}}));
  EXPECT_EQ(disk_edge_endpoint(*g, 3), (EdgeEndpoint{2, 0, kKnows}));
}

TEST(DiskInsertEdge, ThePendingDirectoryGoesWithTheGraph) {
  fixtures::FixtureDir fx;
  TempRootScope root(fx.path() / "tmp");
  // Declared outside the inner block so the path can still be checked after the graph is
  // destroyed.
  std::filesystem::path pending_dir;
  {
    auto g = open_people(fx);
    ASSERT_TRUE(g);
    g->deferred_bulk = true;
    for (std::uint32_t i = 0; i < 100; ++i) {  // past the first file growth
      auto e = disk_insert_edge(*g, i % 3, 0, {{}, kKnows});
      ASSERT_TRUE(e);
      EXPECT_EQ(*e, 2 + i);
    }
    // Index 101 belongs to the last edge, i = 99, since two stored edges come first. Reading it
    // after the file has grown shows that the entry resolves through the enlarged file.
    EXPECT_EQ(disk_edge_endpoint(*g, 101), (EdgeEndpoint{99 % 3, 0, kKnows}));
    pending_dir = g->pending_edges.directory();
    EXPECT_TRUE(g->pending_edges.is_file_backed());
    EXPECT_TRUE(std::filesystem::exists(pending_dir));
  }
  EXPECT_FALSE(std::filesystem::exists(pending_dir));
}

TEST(DiskInsertEdge, AFailedPendingFileIsAnErrorValue) {
  fixtures::FixtureDir fx;
  // The temp root is placed beneath a regular file, so no directory can be created there and the
  // first pending edge has nowhere to go.
  const auto blocker = fx.write("not_a_dir", "x");
  TempRootScope root(blocker / "tmp");
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  g->deferred_bulk = true;
  auto e = disk_insert_edge(*g, 0, 1, {{{kWeight, Value::int64(1)}}, kKnows});
  ASSERT_FALSE(e);
  EXPECT_TRUE(
      e.error().message.starts_with("deferred bulk callers must use try_add_pending_edge: "))
      << e.error().message;
  EXPECT_EQ(g->next_edge_idx, 2u);
  EXPECT_EQ(g->edge_count, 2u);
  EXPECT_TRUE(g->pending_edges.empty());
  // The edge carried a property on purpose: a refused insert must not leave properties behind
  // under index 2, where the next edge would pick them up.
  EXPECT_FALSE(edge_property_lookup(g->edge_properties, 2).has_value());
}

TEST(DiskInsertEdge, RefusesEdgeIndexesOutOfStep) {
  fixtures::FixtureDir fx;
  auto g = open_people(fx);
  ASSERT_TRUE(g);
  g->next_edge_idx = 5;  // as a graph assembled by hand might have it
  // The check holds in both modes. A matching graph has next_edge_idx equal to the bound plus the
  // pending count, here 2 + 0, and not 5; otherwise the returned index would not be the position
  // the edge is stored at.
  for (const bool deferred : {false, true}) {
    SCOPED_TRACE(deferred);
    g->deferred_bulk = deferred;
    auto e = disk_insert_edge(*g, 0, 1, {{}, kKnows});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message,
              "internal error: next_edge_idx 5 does not follow the edge bound 2 and 0 pending "
              "edges");
  }
  g->next_edge_idx = 0xFFFFFFFFu;
  // Emptying the stored and appended endpoints pairs the largest 32-bit next index with no
  // endpoints at all. The graph is still in deferred mode from the loop's last pass.
  g->arrays.edge_endpoints = MmapOrVec<EdgeEndpoint>();
  g->appended_edge_endpoints.clear();
  EXPECT_FALSE(disk_insert_edge(*g, 0, 1, {{}, kKnows}));
}

// Fails each insert at each of its allocations in turn: every failure is an error value and the
// graph reads as before.
TEST(DiskInserts, AGrowthFailureIsAnErrorAndChangesNothing) {
  using Insert = std::function<bool(DiskGraph&)>;
  // The returned callable moves its record into the insert, so it can be called once; this is why
  // each pass below asks the case for a new one.
  const auto node_insert = [](NodeRecord record) -> Insert {
    return [record = std::move(record)](DiskGraph& g) mutable {
      return disk_insert_node(g, std::move(record)).has_value();
    };
  };
  const auto edge_insert = [](DiskEdgeData data) -> Insert {
    return [data = std::move(data)](DiskGraph& g) mutable {
      return disk_insert_edge(g, 2, 3, std::move(data)).has_value();
    };
  };
  struct Case {
    std::string name;
    bool deferred;
    // Builds the insert outside the failing scope, so only the insert itself allocates there.
    std::function<Insert()> make;
  };
  const std::vector<Case> cases = {
      {"node with own map", false,
       [&] {
         OwnProperties props;
         props.emplace(InternedKey::of("city"), Value::string("oslo"));
         return node_insert(own(kPerson, Value::int64(9), Value::string("x"), std::move(props)));
       }},
      {"node in a new type", false,
       [&] {
         OwnProperties props;
         props.emplace(kAge, Value::int64(1));
         return node_insert(own(77, Value::null(), Value::null(), std::move(props)));
       }},
      {"node at a free index", false, [&] { return node_insert(columnar(kPerson, 2)); }},
      {"edge", false,
       [&] {
         return edge_insert({{{kWeight, Value::int64(1)}}, kKnows});
       }},
      {"deferred edge", true,
       [&] {
         return edge_insert({{{kWeight, Value::int64(1)}}, kKnows});
       }},
  };
  for (const auto& c : cases) {
    std::size_t errors = 0;
    // Each pass opens a new graph and lets `allowed` allocations through before one is refused, so
    // the failure point moves through the insert one allocation at a time.
    for (std::size_t allowed = 0;; ++allowed) {
      SCOPED_TRACE(c.name + " after " + std::to_string(allowed));
      fixtures::FixtureDir fx;
      TempRootScope root(fx.path() / "tmp");
      auto g = open_people(fx);
      ASSERT_TRUE(g);
      g->deferred_bulk = c.deferred;
      // Gives the node cases an index to reuse, so a failure must also leave index 3 in the free
      // list.
      g->free_node_slots = {3};
      // A copy of the map, compared after a failure to show that no type gained a store and none
      // had its store replaced.
      const auto stores = g->column_stores;
      Insert insert = c.make();
      bool ok = false;
      bool refused = false;
      {
        // The block ends before the checks below, so their own allocations are not refused.
        fixtures::FailOneAllocation fail(allowed);
        ok = insert(*g);
        refused = fail.refused();
      }
      // Nothing was refused, meaning the insert needs no more than `allowed` allocations. It must
      // have succeeded, and every failure point has been tried.
      if (!refused) {
        ASSERT_TRUE(ok);
        break;
      }
      if (ok) continue;  // the failure was absorbed by a fallback
      ++errors;
      EXPECT_EQ(g->node_count, 3u);
      EXPECT_EQ(g->node_bound(), 4u);
      EXPECT_EQ(g->free_node_slots, std::vector<std::uint32_t>{3});
      EXPECT_TRUE(g->node_slot_overrides.empty());
      EXPECT_EQ(g->edge_count, 2u);
      EXPECT_EQ(g->next_edge_idx, 2u);
      EXPECT_EQ(g->edge_bound(), 2u);
      EXPECT_TRUE(g->pending_edges.empty());
      EXPECT_EQ(g->column_stores, stores);
      // The edge cases insert 2 to 3 as edge 2, so leftovers would show in the outgoing list of 2,
      // the incoming list of 3 or the properties of edge 2.
      EXPECT_FALSE(g->out_overflow.contains(2));
      EXPECT_FALSE(g->in_overflow.contains(3));
      EXPECT_FALSE(g->edge_properties.overrides.contains(2));
      // Stops the loop if an insert keeps failing however many allocations it is granted.
      ASSERT_LT(allowed, 1000u);
    }
    // Without this, a case whose failures were all absorbed by fallbacks would pass with none of
    // the checks above having run.
    EXPECT_GT(errors, 0u) << c.name;
  }
}

}  // namespace
}  // namespace disk_inserts_tests
}  // namespace tarnel::engine
