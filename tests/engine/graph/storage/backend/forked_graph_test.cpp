/*
 * Checks a fork: an overlay of changed and appended node records on top of a base memory graph
 * that others may still hold. Reads look in the overlay first and then in the base, and appended
 * nodes are numbered from just past the last occupied base slot. flatten_fork folds the overlay
 * into a plain memory backend, taking the base over in place if the fork is its only holder and
 * copying it otherwise; adding an edge to a fork has the same result. Many tests therefore keep or
 * reset their own base handle on purpose, to choose between the two paths.
 */
#include "engine/graph/storage/backend/forked_graph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/backend/backend_writes.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace forked_graph_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;
constexpr InternedKey kPerson = InternedKey::of("Person");
constexpr InternedKey kCity = InternedKey::of("City");
constexpr InternedKey kKnows = InternedKey::of("KNOWS");

// The id doubles as the title, and the record has its own property map, so it does not depend on a
// column store row.
NodeRecord named(std::string_view id, InternedKey type = kPerson) {
  NodeRecord r;
  r.set_id(Value::string(std::string(id)));
  r.set_title(Value::string(std::string(id)));
  r.node_type = type;
  r.set_own_properties(OwnProperties{});
  return r;
}

std::string id_text(const GraphBackend& backend, std::uint32_t node) {
  const auto v = backend_node_id_value(backend, node);
  return v ? std::string(v->as_string()) : "none";
}

// A Memory graph of `count` nodes n0.. with edges 0→1, 1→2, ... (one fewer than the nodes).
MemoryGraphHandle chain(std::uint32_t count) {
  StableGraph g;
  for (std::uint32_t i = 0; i < count; ++i) g.add_node(named("n" + std::to_string(i)));
  // Comparing i + 1 with count, rather than i with count - 1, keeps a count of 0 from wrapping
  // around to a huge bound.
  for (std::uint32_t i = 0; i + 1 < count; ++i) (void)g.add_edge(i, i + 1, EdgeRecord{{}, kKnows});
  return std::make_shared<MemoryGraph>(memory_graph_from_stable_graph(std::move(g)));
}

// Looks through recording wrappers first. std::get throws if the resolved backend is not a memory
// one, so this is for use after flattening.
const MemoryGraph& memory_of(const GraphBackend& backend) {
  return *std::get<MemoryGraphHandle>(resolve(backend).handle);
}

TEST(ForkedGraph, AppendsFollowTheBaseAndKeepTheirIndexesWhenFlattened) {
  MemoryGraphHandle base = chain(10);
  // The test keeps its own handle, so the base has two holders and flattening must leave it
  // untouched.
  GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
  EXPECT_EQ(backend.kind(), BackendKind::Forked);
  Nodes added;
  for (const char* id : {"x", "y", "z"}) added.push_back(*backend_add_node(backend, named(id)));
  // The base occupies slots 0 to 9, so numbering continues at 10.
  EXPECT_EQ(added, (Nodes{10, 11, 12}));
  EXPECT_EQ(id_text(backend, 11), "y");
  EXPECT_EQ(collect_node_indices(backend_node_iter(backend)).size(), 13u);
  // The other holder of the base sees no change.
  EXPECT_EQ(base->graph.node_count(), 10u);

  ASSERT_TRUE(flatten_fork(backend).has_value());
  EXPECT_EQ(backend.kind(), BackendKind::Memory);
  const MemoryGraph& flat = memory_of(backend);
  EXPECT_NE(&flat, base.get());  // shared base: copied, not taken
  EXPECT_EQ(flat.graph.node_count(), 13u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Picks the i-th letter: index 11 is i = 1 and must still be "y", since callers may have kept
    // the indexes handed out before flattening.
    EXPECT_EQ(id_text(backend, 10 + i), std::string(1, "xyz"[i]));
  }
  // Ten chained nodes have nine edges, and appended nodes bring none.
  EXPECT_EQ(flat.graph.edge_count(), 9u);
  EXPECT_EQ(base->graph.node_count(), 10u);
  EXPECT_EQ(id_text(GraphBackend{base}, 10), "none");
}

TEST(ForkedGraph, ChangedBaseNodesStayInTheOverlayUntilFlattened) {
  MemoryGraphHandle base = chain(3);
  GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
  // This pointer is only good until flatten_fork replaces the handle; it is not used after that.
  auto* fork = std::get<std::unique_ptr<ForkedGraph>>(backend.handle).get();
  // Copies base record 1 into the overlay and returns a pointer to the copy. Writing through it
  // changes what the fork reads and leaves the base record alone.
  NodeRecord* changed = *overlay_clone_node(*fork, 1);
  ASSERT_NE(changed, nullptr);
  changed->set_id(Value::string("changed"));
  // The same overlay record on the second request.
  EXPECT_EQ(*overlay_clone_node(*fork, 1), changed);
  // A node found in neither place is a successful result holding a null pointer, so callers must
  // check both the result and the pointer.
  EXPECT_EQ(*overlay_clone_node(*fork, 7), nullptr);
  EXPECT_EQ(id_text(backend, 1), "changed");
  EXPECT_EQ(id_text(GraphBackend{base}, 1), "n1");

  ASSERT_TRUE(flatten_fork(backend).has_value());
  EXPECT_EQ(id_text(backend, 1), "changed");
  EXPECT_EQ(id_text(GraphBackend{base}, 1), "n1");
}

TEST(ForkedGraph, ASoleHolderHandsItsBaseOverInPlace) {
  struct Case {
    std::string name;
    bool keep_other_holder;
    std::size_t cached_types;  // a copy starts with an empty cache; a take-over keeps it
  };
  for (const Case& c : std::vector<Case>{{"sole holder", false, 1}, {"shared", true, 0}}) {
    SCOPED_TRACE(c.name);
    MemoryGraphHandle base = chain(4);
    (void)memory_peer_counts_target(*base, kKnows.value());
    // The peer counts requested just before put one entry in the base's cache. It serves as a
    // marker: the entry survives a take-over and is absent from a copy.
    GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
    // Must come after the fork is made. Until then this handle is the only owner, and resetting it
    // would destroy the graph.
    if (!c.keep_other_holder) base.reset();
    ASSERT_TRUE(backend_add_node(backend, named("x")).has_value());
    ASSERT_TRUE(flatten_fork(backend).has_value());
    const MemoryGraph& flat = memory_of(backend);
    EXPECT_EQ(flat.peer_counts.size(), c.cached_types);
    EXPECT_EQ(flat.graph.node_count(), 5u);
    EXPECT_EQ(id_text(backend, 4), "x");
    EXPECT_EQ(flat.graph.edge_count(), 3u);
    if (base) {
      EXPECT_EQ(base->graph.node_count(), 4u);
    }
  }
}

TEST(ForkedGraph, AForkOverNoBaseFlattensToItsAppendedNodes) {
  // Without a base the first free index is 0, and flattening has to start from an empty graph.
  GraphBackend backend = GraphBackend::forked(fork_memory_graph(nullptr));
  EXPECT_EQ(*backend_add_node(backend, named("x")), 0u);
  ASSERT_TRUE(flatten_fork(backend).has_value());
  const MemoryGraph& flat = memory_of(backend);
  EXPECT_EQ(flat.graph.node_count(), 1u);
  EXPECT_EQ(id_text(backend, 0), "x");
}

TEST(ForkedGraph, AppendsStartAfterTheLastOccupiedBaseSlot) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> removed;  // of base nodes 0..5
    Nodes expected_added;
    Nodes expected_after_flatten;
  };
  // Worked through for base nodes 0 to 5: with 4 and 5 removed the last occupied slot is 3, so
  // appends start at 4. With only 2 removed the last is 5, so they start at 6 and slot 2 stays
  // vacant.
  const std::vector<Case> cases = {
      {"trailing vacant slots", {4, 5}, {4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}},
      // A hole below the bound is not reused: appended nodes keep their overlay indexes.
      {"hole below the bound", {2}, {6, 7, 8}, {0, 1, 3, 4, 5, 6, 7, 8}},
      {"holes both sides", {1, 5, 4}, {4, 5, 6}, {0, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryGraphHandle base = chain(6);
    // The slots are vacated before the fork is made, so the fork takes its start index from the
    // base as it then stands.
    for (const std::uint32_t n : c.removed) base->graph.remove_node(n);
    GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
    Nodes added;
    for (const char* id : {"x", "y", "z"}) added.push_back(*backend_add_node(backend, named(id)));
    EXPECT_EQ(added, c.expected_added);
    EXPECT_EQ(collect_node_indices(backend_node_iter(backend)), c.expected_after_flatten);
    base.reset();  // the fork is now the only holder: taken over in place
    ASSERT_TRUE(flatten_fork(backend).has_value());
    // Folding must give the same node list as reading through the overlay did, with no index
    // shifted to fill a hole.
    EXPECT_EQ(collect_node_indices(backend_node_iter(backend)), c.expected_after_flatten);
    EXPECT_EQ(id_text(backend, added[2]), "z");
    // The hole stays free for later inserts into the Memory graph.
    const auto next = backend_add_node(backend, named("w"));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(id_text(backend, *next), "w");
  }
}

TEST(ForkedGraph, ReadsGoToTheOverlayThenTheBaseAndEdgesToTheBase) {
  MemoryGraphHandle base = chain(3);
  auto store = std::make_shared<ColumnStore>();
  // The store is placed in the base before forking; the fork finds it there when asked for the
  // type's columns.
  base->column_stores[kCity.value()] = store;
  GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
  const auto added = backend_add_node(backend, named("c", kCity));
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(backend_node_type(backend, *added), kCity);
  EXPECT_EQ(backend_node_type(backend, 0), kPerson);
  EXPECT_EQ(backend_node_type(backend, 9), std::nullopt);
  EXPECT_EQ(backend_type_columns(backend, kCity.value()), store.get());
  EXPECT_EQ(storage_neighbors(backend, 1, Direction::Outgoing), Nodes{2});
  // An appended node has no edges while the fork stands, so the answer is an empty list and not a
  // failure.
  EXPECT_TRUE(storage_neighbors(backend, *added, Direction::Outgoing).empty());
  EXPECT_EQ(*storage_count_node_edges(backend, 1, Direction::Incoming, std::nullopt, std::nullopt,
                                      Deadline::none()),
            1u);
  // A fork offers no ready counts and says so with nullopt. The scan below is the way to get them.
  EXPECT_EQ(backend_peer_counts(backend, kKnows.value()), std::nullopt);
  // With false the scan counts by target: node 2 gets 1 from the edge 1→2. By source it would have
  // no count.
  const auto scanned = backend_peer_counts_scan(backend, kKnows.value(), false, Deadline::none());
  ASSERT_TRUE(scanned.has_value());
  EXPECT_EQ(scanned->at(2), 1u);
  EXPECT_NE(backend_edge_record(backend, 0), nullptr);
}

TEST(ForkedGraph, AddingAnEdgeCollapsesTheForkIntoAMemoryBackend) {
  MemoryGraphHandle base = chain(2);
  GraphBackend backend = GraphBackend::forked(fork_memory_graph(base));
  const auto x = *backend_add_node(backend, named("x"));
  const auto edge = backend_add_edge(backend, 0, x, EdgeRecord{{}, kKnows});
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(backend.kind(), BackendKind::Memory);
  // The edge added last is listed first, so x comes before node 1 from the base's own edge.
  EXPECT_EQ(storage_neighbors(backend, 0, Direction::Outgoing), (Nodes{x, 1}));
  EXPECT_NE(backend_edge_record(backend, *edge), nullptr);
  // The test still holds the base, so the fork collapsed into a copy and the new edge exists only
  // there.
  EXPECT_EQ(base->graph.edge_count(), 1u);
}

TEST(ForkedGraph, FlattenLeavesOtherKindsAndUnwrapsRecording) {
  fixtures::FixtureDir dir;
  std::vector<std::pair<std::string, GraphBackend>> others;
  others.emplace_back("memory", GraphBackend{chain(2)});
  others.emplace_back("mapped", GraphBackend::mapped(MappedGraph{}));
  others.emplace_back(
      "disk", GraphBackend::disk(testing::open_disk(dir, testing::small_csr(false), false, true)));
  for (auto& [name, backend] : others) {
    SCOPED_TRACE(name);
    const BackendKind kind = backend.kind();
    ASSERT_TRUE(flatten_fork(backend).has_value());
    EXPECT_EQ(backend.kind(), kind);
  }
  // Only the inner fork is flattened; the recording wrapper has to stay around the resulting
  // memory backend.
  GraphBackend wrapped = GraphBackend::recording(GraphBackend::forked(fork_memory_graph(chain(2))));
  EXPECT_EQ(resolve(wrapped).kind(), BackendKind::Forked);
  ASSERT_TRUE(flatten_fork(wrapped).has_value());
  EXPECT_EQ(wrapped.kind(), BackendKind::Recording);
  EXPECT_EQ(resolve(wrapped).kind(), BackendKind::Memory);
  EXPECT_EQ(id_text(wrapped, 1), "n1");
}

TEST(ForkedGraph, FoldDropsOverlayRecordsOfNodesTheTargetNoLongerHas) {
  MemoryGraphHandle base = chain(3);
  ForkedGraph fork = fork_memory_graph(base);
  (*overlay_clone_node(fork, 0))->set_id(Value::string("zero"));
  (*overlay_clone_node(fork, 2))->set_id(Value::string("two"));
  // The target is a separate copy that loses node 0 before the fold, while the overlay holds new
  // records for nodes 0 and 2. Only the record for 2 still has a slot to go to.
  MemoryGraph target(*base);
  target.graph.remove_node(0);
  auto folded = fold_fork_into(fork, std::move(target));
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(folded->graph.node_weight(0), nullptr);
  EXPECT_EQ(folded->graph.node_weight(2)->id().as_string(), "two");
  // The overlay is used up by the fold, including the record for node 0 that was dropped.
  EXPECT_TRUE(fork.overlay.empty());
}

TEST(ForkedGraph, FoldMovesTheJournalAndRefusesAMissingAppendedRecord) {
  ForkedGraph fork = fork_memory_graph(chain(1));
  // The journal is installed on the fork itself. After flattening, the memory graph must hold it
  // with the append already recorded at index 1.
  fork.journal = JournalSlot(std::make_unique<ChangeJournal>());
  GraphBackend backend = GraphBackend::forked(std::move(fork));
  ASSERT_TRUE(backend_add_node(backend, named("x")).has_value());
  ASSERT_TRUE(flatten_fork(backend).has_value());
  const ChangeJournal* journal = memory_of(backend).journal.get();
  ASSERT_NE(journal, nullptr);
  ASSERT_EQ(journal->events.size(), 1u);
  EXPECT_EQ(journal_event_kind(journal->events[0]), JournalEventKind::NodeAdded);
  EXPECT_TRUE(journal->touched_nodes.contains(1));

  ForkedGraph broken = fork_memory_graph(chain(1));
  // The count promises a node that the overlay does not have. Folding must stop with an error
  // instead of producing a graph that lacks a promised node.
  broken.appended_count = 1;  // no overlay record at index 1
  auto folded = fold_fork_into(broken, MemoryGraph(*broken.base));
  ASSERT_FALSE(folded.has_value());
  EXPECT_EQ(folded.error().message,
            "internal error: an appended overlay index must carry its node weight");
}

TEST(ForkedGraph, RefusesAnAppendPastTheIndexSpace) {
  ForkedGraph fork = fork_memory_graph(chain(1));
  // Setting the count directly reaches the limit without billions of appends: 1 + 0xFFFFFFFE is
  // 0xFFFFFFFF, which is refused as an index.
  fork.appended_count = 0xFFFFFFFEu;  // base bound 1: the next index would be all ones
  GraphBackend backend = GraphBackend::forked(std::move(fork));
  const auto added = backend_add_node(backend, named("x"));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().message, "the graph has no node index left: every u32 index is in use");
}

}  // namespace
}  // namespace forked_graph_tests
}  // namespace tarnel::engine
