/*
 * Checks the insert path of a graph backend: nodes, edges and column stores go in through
 * backend_add_node, backend_add_edge and backend_column_store_set and are read back through the
 * backend read functions. The tests build a backend over memory, mapped, forked, disk or recording
 * storage, insert, then compare indexes, caches and journals. Where a side effect does not show
 * through a read function, the test takes the concrete graph out of backend.handle with std::get
 * and inspects it. Refused inserts are expected as error values with an exact message, not as
 * exceptions.
 */
#include "engine/graph/storage/backend/backend_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "engine/graph/storage/backend/property_index_lookup.h"
#include "engine/graph/storage/growth_guard.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/disk/disk_write_test_graph.h"

namespace tarnel::engine {
namespace backend_writes_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;
constexpr InternedKey kPerson = InternedKey::of("Person");
constexpr InternedKey kKnows = InternedKey::of("KNOWS");

// Builds a Person record that carries its properties in its own map or, with own_map false, refers
// to row 0 instead. The recording test depends on the difference: only the record with its own map
// gets an identity entry in the journal.
NodeRecord named(std::string_view id, bool own_map = true) {
  NodeRecord r;
  r.set_id(Value::string(std::string(id)));
  r.node_type = kPerson;
  if (own_map) {
    r.set_own_properties(OwnProperties{});
  } else {
    r.set_row(0);
  }
  return r;
}

// Gives "none" for a node without an id value, so a comparison fails with readable text instead of
// dereferencing an empty optional.
std::string id_text(const GraphBackend& backend, std::uint32_t node) {
  const auto v = backend_node_id_value(backend, node);
  return v ? std::string(v->as_string()) : "none";
}

// Nodes "a" and "b" take indexes 0 and 1 and there are no edges, so the next insert gets index 2.
// The caller is the only holder of the returned handle unless it copies it.
MemoryGraphHandle two_nodes() {
  StableGraph g;
  g.add_node(named("a"));
  g.add_node(named("b"));
  return std::make_shared<MemoryGraph>(memory_graph_from_stable_graph(std::move(g)));
}

TEST(BackendWrites, AddingToASharedMemoryGraphCopiesItFirst) {
  MemoryGraphHandle shared = two_nodes();
  // Copying the handle instead of moving it gives the graph a second holder, which is what forces
  // the copy on the first write.
  GraphBackend backend{shared};
  const auto node = backend_add_node(backend, named("c"));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(*node, 2u);
  EXPECT_EQ(id_text(backend, 2), "c");
  // The outside holder still sees only "a" and "b"; node "c" exists in the backend's copy alone.
  EXPECT_EQ(shared->graph.node_count(), 2u);
  EXPECT_NE(std::get<MemoryGraphHandle>(backend.handle), shared);
  // Now the backend is the only holder: later writes change its graph in place.
  const MemoryGraph* own = std::get<MemoryGraphHandle>(backend.handle).get();
  ASSERT_TRUE(backend_add_node(backend, named("d")).has_value());
  EXPECT_EQ(std::get<MemoryGraphHandle>(backend.handle).get(), own);
}

TEST(BackendWrites, NodeInsertsReuseTheFreeListHeadAndTrimTheIndexList) {
  MemoryGraphHandle g = two_nodes();
  // Leaves slot 0 vacant while slot 1 stays occupied, so the free list has one entry and the next
  // fresh index is still 2.
  g->graph.remove_node(0);
  g->compact = true;
  // These entries match no node of the graph; they only make it visible that an insert empties the
  // list.
  g->node_index_list = {7, 8};
  GraphBackend backend{std::move(g)};
  // "x" fills vacant slot 0. That uses up the free list, so "y" is appended at 2.
  EXPECT_EQ(*backend_add_node(backend, named("x")), 0u);
  EXPECT_EQ(*backend_add_node(backend, named("y")), 2u);
  EXPECT_TRUE(std::get<MemoryGraphHandle>(backend.handle)->node_index_list.empty());
}

TEST(BackendWrites, EdgeInsertsEmptyThePeerCountCache) {
  GraphBackend backend{two_nodes()};
  ASSERT_TRUE(backend_add_edge(backend, 0, 1, EdgeRecord{{}, kKnows}).has_value());
  // This read fills the cache. The map is keyed by target node: the edge 0→1 gives node 1 a count
  // of 1.
  EXPECT_EQ(backend_peer_counts(backend, kKnows.value())->at(1), 1u);
  // The self-loop also arrives at node 1, which raises its count to 2, but only if the insert
  // dropped the cached map.
  ASSERT_TRUE(backend_add_edge(backend, 1, 1, EdgeRecord{{}, kKnows}).has_value());
  // A cached count would still say 1.
  EXPECT_EQ(backend_peer_counts(backend, kKnows.value())->at(1), 2u);
}

TEST(BackendWrites, MappedInsertsEmptyTheirCaches) {
  MappedGraph m;
  m.graph.add_node(named("a"));
  m.graph.add_node(named("b"));
  GraphBackend backend = GraphBackend::mapped(std::move(m));
  ASSERT_TRUE(backend_add_edge(backend, 0, 1, EdgeRecord{{}, kKnows}).has_value());
  EXPECT_EQ(backend_peer_counts(backend, kKnows.value())->at(1), 1u);
  // The reference is read again after further inserts, so the test also relies on the backend
  // changing this graph object in place. A replaced object would leave the reference pointing at
  // the wrong graph.
  const MappedGraph& mapped = *std::get<MappedGraphHandle>(backend.handle);
  // The peer count request above left one connection index behind, for KNOWS.
  EXPECT_EQ(mapped.connection_indexes.size(), 1u);
  // A second edge between the same two nodes is a separate edge and not a duplicate to be merged,
  // hence the count of 2 below.
  ASSERT_TRUE(backend_add_edge(backend, 0, 1, EdgeRecord{{}, kKnows}).has_value());
  EXPECT_EQ(mapped.connection_indexes.size(), 0u);
  EXPECT_EQ(backend_peer_counts(backend, kKnows.value())->at(1), 2u);

  // Empty indexes are enough here, because only the number of cached entries is checked. They are
  // put in by hand so that the node insert has something to drop.
  mapped.property_string_indexes.insert("id", std::make_shared<const StringIndex>());
  mapped.pair_string_indexes.insert("Person/id", std::make_shared<const StringIndex>());
  EXPECT_EQ(mapped.property_string_indexes.size(), 1u);
  ASSERT_TRUE(backend_add_node(backend, named("c")).has_value());
  EXPECT_EQ(mapped.property_string_indexes.size(), 0u);
  EXPECT_EQ(mapped.pair_string_indexes.size(), 0u);
}

TEST(BackendWrites, RefusesEdgesBetweenNodesThatAreNotLive) {
  struct Case {
    std::string name;
    std::uint32_t source, target;
    std::string expected;
  };
  // Each case pairs one live endpoint with one that is not, on alternating sides, so a check of
  // only the source or only the target would let one case through.
  const std::vector<Case> cases = {
      {"unknown target", 0, 5,
       "cannot add an edge from node 0 to node 5: both endpoints must be live nodes"},
      {"vacant source", 2, 1,
       "cannot add an edge from node 2 to node 1: both endpoints must be live nodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryGraphHandle g = two_nodes();
    // Slot 2 is occupied and then vacated, which differs from index 5, which was never in use. A
    // plain bounds check would accept the vacant slot.
    g->graph.add_node(named("gone"));
    g->graph.remove_node(2);
    GraphBackend backend{std::move(g)};
    const auto edge = backend_add_edge(backend, c.source, c.target, EdgeRecord{{}, kKnows});
    ASSERT_FALSE(edge.has_value());
    EXPECT_EQ(edge.error().message, c.expected);
    EXPECT_EQ(edge.error().kind, IoErrorKind::InvalidInput);
  }
}

TEST(BackendWrites, InsertsAreJournaledWhenTheGraphKeepsAJournal) {
  MemoryGraphHandle g = two_nodes();
  // The journal is optional and belongs to the graph, so it is installed before the handle moves
  // into the backend. With a single holder the inserts write in place and the journal stays with
  // the graph.
  g->journal = JournalSlot(std::make_unique<ChangeJournal>());
  GraphBackend backend{std::move(g)};
  const auto node = *backend_add_node(backend, named("c"));
  const auto edge = *backend_add_edge(backend, 0, node, EdgeRecord{{}, kKnows});
  const ChangeJournal& journal = *std::get<MemoryGraphHandle>(backend.handle)->journal.get();
  // One event per insert, in the order of the calls: the node first, then the edge that uses it.
  ASSERT_EQ(journal.events.size(), 2u);
  EXPECT_EQ(journal_event_kind(journal.events[0]), JournalEventKind::NodeAdded);
  EXPECT_EQ(std::get<NodeAddedEvent>(journal.events[0]).node, node);
  EXPECT_EQ(std::get<NodeAddedEvent>(journal.events[0]).node_type, kPerson);
  EXPECT_EQ(journal_event_kind(journal.events[1]), JournalEventKind::EdgeAdded);
  EXPECT_EQ(std::get<EdgeAddedEvent>(journal.events[1]).edge, edge);
  EXPECT_TRUE(journal.touched_nodes.contains(node));
  EXPECT_TRUE(journal.touched_edges.contains(edge));
  // Pins the numeric value, so that reordering the enumerators fails here.
  EXPECT_EQ(static_cast<std::uint32_t>(JournalEventKind::EdgeAdded), 3u);
}

TEST(BackendWrites, ACopyForWritingStartsWithoutTheJournal) {
  MemoryGraphHandle shared = two_nodes();
  shared->journal = JournalSlot(std::make_unique<ChangeJournal>());
  GraphBackend backend{shared};
  ASSERT_TRUE(backend_add_node(backend, named("c")).has_value());
  // The insert went to a copy whose journal slot is empty, so "c" is recorded nowhere; the outside
  // holder keeps its journal, still without events.
  EXPECT_FALSE(std::get<MemoryGraphHandle>(backend.handle)->journal);
  EXPECT_TRUE(shared->journal.get()->events.empty());
}

TEST(BackendWrites, InstallingAColumnStoreTwiceKeepsTheSecond) {
  fixtures::FixtureDir dir;
  std::vector<std::pair<std::string, GraphBackend>> backends;
  backends.emplace_back("memory", GraphBackend{two_nodes()});
  backends.emplace_back("mapped", GraphBackend::mapped(MappedGraph{}));
  backends.emplace_back("forked", GraphBackend::forked(fork_memory_graph(two_nodes())));
  backends.emplace_back(
      "disk", GraphBackend::disk(testing::open_disk(dir, testing::small_csr(false), false, true)));
  // The wrapper has to pass the store on to its inner memory backend, as the lookup below reads it
  // back through the wrapper.
  backends.emplace_back("recording", GraphBackend::recording(GraphBackend{two_nodes()}));
  for (auto& [name, backend] : backends) {
    SCOPED_TRACE(name);
    auto first = std::make_shared<ColumnStore>();
    auto second = std::make_shared<ColumnStore>();
    ASSERT_TRUE(backend_column_store_set(backend, 42, first).has_value());
    ASSERT_TRUE(backend_column_store_set(backend, 42, second).has_value());
    EXPECT_EQ(backend_type_columns(backend, 42), second.get());
    // Only the local pointer is left, so the backend released its reference to the first store
    // when the second took its place under key 42.
    EXPECT_EQ(first.use_count(), 1);
  }
}

TEST(BackendWrites, DiskInsertsGoToTheDiskGraph) {
  fixtures::FixtureDir dir;
  GraphBackend backend = GraphBackend::disk(testing::open_people(dir));
  NodeRecord record = named("x");
  // Replaces the type set by named() with the key the disk fixture uses for its people.
  record.node_type = InternedKey(testing::kPerson);
  const auto node = backend_add_node(backend, std::move(record));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(backend_node_type(backend, *node), InternedKey(testing::kPerson));
  const auto first = backend_add_edge(backend, 0, *node, EdgeRecord{{}, InternedKey(5)});
  const auto second = backend_add_edge(backend, *node, 1, EdgeRecord{{}, InternedKey(5)});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, 2u);  // the two stored edges come first
  EXPECT_EQ(*second, 3u);
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // The pairs hold the peer node and the edge index: the new node is reached from 0 by the first
  // edge and leads to 1 by the second.
  EXPECT_EQ(storage_edges_boxed_iter(backend, *node, Direction::Incoming, std::nullopt),
            (Pairs{{0, *first}}));
  EXPECT_EQ(storage_edges_boxed_iter(backend, *node, Direction::Outgoing, std::nullopt),
            (Pairs{{1, *second}}));
  const auto refused = backend_add_edge(backend, 9, 0, EdgeRecord{{}, InternedKey(5)});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "cannot add an edge from node 9 to node 0: both endpoints must be live nodes");
}

TEST(BackendWrites, ReplacingADiskStoreRetiresTheStoredIndexesOfItsNodes) {
  fixtures::FixtureDir dir;
  auto graph = testing::open_people(dir);
  ASSERT_NE(graph, nullptr);
  ASSERT_NE(graph->property_indexes, nullptr);
  // Taken before the graph moves into the backend. Moving the owning pointer does not move the
  // tracker, so the reference stays valid while the backend lives.
  const ChangeTracker& tracker = *graph->property_indexes->tracker;
  GraphBackend backend = GraphBackend::disk(std::move(graph));
  // The first store of a type sets up what the directory holds.
  ASSERT_TRUE(backend_column_store_set(backend, testing::kPlace, testing::person_store()));
  EXPECT_TRUE(tracker.changed.empty());
  ASSERT_TRUE(backend_column_store_set(backend, testing::kPerson, testing::person_store()));
  std::vector<std::uint32_t> changed(tracker.changed.begin(), tracker.changed.end());
  // Sorted so that the comparison does not depend on the iteration order of the tracked set. Nodes
  // 0 and 1 are the people whose store was replaced.
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (Nodes{0, 1}));
}

TEST(BackendWrites, ABackendWithoutStorageRefusesInserts) {
  // A null disk handle gives a backend with no graph behind it; inserts must report this instead
  // of dereferencing it.
  GraphBackend backend{std::unique_ptr<DiskGraph>{}};
  const auto node = backend_add_node(backend, named("x"));
  ASSERT_FALSE(node.has_value());
  EXPECT_EQ(node.error().message, "the graph has no storage to add a node to");
  const auto edge = backend_add_edge(backend, 0, 1, EdgeRecord{{}, kKnows});
  ASSERT_FALSE(edge.has_value());
  EXPECT_EQ(edge.error().message, "the graph has no storage to add an edge to");
}

TEST(BackendWrites, RecordingJournalsInsertsThroughTheInnerBackend) {
  GraphBackend backend = GraphBackend::recording(GraphBackend{two_nodes()});
  auto& wrapper = *std::get<std::unique_ptr<RecordingBackend>>(backend.handle);
  wrapper.detail = true;
  wrapper.index_flag = true;
  // The first part of the key separates nodes (0) from edges (1) and the second is the index. The
  // inserts below will create node 2 and edge 0, so the first two seeded entries are hit and the
  // one for node 7 is not.
  wrapper.index[recording_index_key(0, 2)] = {1, 99};
  wrapper.index[recording_index_key(1, 0)] = {kRetiredTagSkip, 5};
  wrapper.index[recording_index_key(0, 7)] = {1, 7};

  const auto own = backend_add_node(backend, named("c"));
  // Stored by row, this node has no identity entry: it adds just the second of the two consecutive
  // NodeAdded entries. It takes index 3.
  const auto columnar = backend_add_node(backend, named("d", false));
  const auto edge = backend_add_edge(backend, 0, *own, EdgeRecord{{}, kKnows});
  ASSERT_TRUE(own && columnar && edge);
  EXPECT_EQ(id_text(backend, *own), "c");

  std::vector<RecordingEntryKind> kinds;
  for (const auto& entry : wrapper.journal) kinds.push_back(recording_entry_kind(entry));
  EXPECT_EQ(kinds, (std::vector<RecordingEntryKind>{
                       RecordingEntryKind::NodeIdentity, RecordingEntryKind::NodeAdded,
                       RecordingEntryKind::NodeAdded, RecordingEntryKind::EdgeIdentity,
                       RecordingEntryKind::EdgeAdded}));
  const auto& identity = std::get<RecordedNodeIdentity>(wrapper.journal[0]);
  EXPECT_EQ(identity.node, *own);
  EXPECT_EQ(identity.id.as_string(), "c");
  const auto& edge_identity = std::get<RecordedEdgeIdentity>(wrapper.journal[3]);
  EXPECT_EQ(edge_identity.source_id.as_string(), "a");
  EXPECT_EQ(edge_identity.target_id.as_string(), "c");
  EXPECT_EQ(edge_identity.connection_type, kKnows);
  // Node 2's entry is retired with the journal length before its insertion entry; edge 0's tag
  // says it needs no undo; node 7 was not added.
  EXPECT_EQ(wrapper.retired, (std::vector<RetiredIndexEntry>{{0, 2, 1, {1, 99}}}));
  // Of the three seeded entries, node 2's moved to the retired list and edge 0's was dropped
  // without a trace there.
  EXPECT_EQ(wrapper.index.size(), 1u);
  EXPECT_TRUE(wrapper.index.contains(recording_index_key(0, 7)));
}

TEST(BackendWrites, ReadsLookThroughNestedRecordingWrappers) {
  GraphBackend backend =
      GraphBackend::recording(GraphBackend::recording(GraphBackend{two_nodes()}));
  // kind() reports the outermost wrapper, while resolve() passes through both wrappers to the
  // memory backend.
  EXPECT_EQ(backend.kind(), BackendKind::Recording);
  EXPECT_EQ(resolve(backend).kind(), BackendKind::Memory);
  EXPECT_EQ(id_text(backend, 1), "b");
  EXPECT_EQ(collect_node_indices(backend_node_iter(backend)), (Nodes{0, 1}));
  const auto node = backend_add_node(backend, named("c"));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(id_text(backend, *node), "c");
}

TEST(BackendWrites, AFailedAllocationIsAnErrorValue) {
  struct Case {
    std::string name;
    bool length_error;
  };
  for (const Case& c : std::vector<Case>{{"bad_alloc", false}, {"length_error", true}}) {
    SCOPED_TRACE(c.name);
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void and give guard_growth no Result to return.
    const auto result = guard_growth([&]() -> Result<int, IoError> {
      // A standard container throws length_error when asked to grow past its maximum size, so it
      // must be reported like a failed allocation.
      if (c.length_error) throw std::length_error("vector");
      throw std::bad_alloc();
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, IoErrorKind::OutOfMemory);
    EXPECT_EQ(result.error().message, "out of memory while growing the graph");
  }
}

}  // namespace
}  // namespace backend_writes_tests
}  // namespace tarnel::engine
