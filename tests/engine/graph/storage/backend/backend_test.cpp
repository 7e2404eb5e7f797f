/*
 * Runs the same reads against a memory, a mapped and a disk backend that hold one small topology,
 * and pins where the answers agree and where they differ. Node reads draw on the record itself or
 * on a column store for its type, and the fixture gives stores only to some types and backends so
 * that both paths and their gaps are seen. Edge reads cover neighbour lists, counts, cursors and
 * peer counts. Tests loop over the backends and state the differences as conditions on which one
 * is being read.
 */
#include "engine/graph/storage/backend/backend.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/datatypes/value_compare.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"

namespace tarnel::engine {
namespace backend_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;
using testing::kTypeA;
using testing::kTypeB;

// Makes a record that carries its id and its properties itself, so reading it needs no column
// store.
NodeRecord own_node(std::uint64_t type, Value id) {
  NodeRecord r;
  r.set_id(std::move(id));
  r.node_type = InternedKey(type);
  r.set_own_properties(OwnProperties{{InternedKey::of("w"), Value::int64(3)}});
  return r;
}
// Makes a record that only points to a row in the column store of its type. The default Null id is
// a placeholder that lets the id column answer; a real id takes precedence on the memory backend.
NodeRecord columnar_node(std::uint64_t type, std::uint32_t row, Value id = Value::null()) {
  NodeRecord r;
  r.set_id(std::move(id));
  r.node_type = InternedKey(type);
  r.set_row(row);
  return r;
}

// The same topology as the disk test graph: nodes 0..3 (A, A, B, B), a vacant slot 4, and
// e0: 0→1 t5  e1: 0→2 t7  e2: 0→1 t5  e3: 1→0 t7  e4: 2→2 t5  e5: 3→0 t9.
StableGraph slot_sample() {
  StableGraph g;
  g.add_node(columnar_node(kTypeA, 0));
  g.add_node(columnar_node(kTypeA, 1, Value::string("own id")));
  g.add_node(columnar_node(kTypeB, 0));
  g.add_node(own_node(kTypeB, Value::string("n3")));
  g.add_node(own_node(kTypeB, Value::string("gone")));
  // No edge touches node 4, and it was added last, so removing it leaves nodes 0 to 3 and the edge
  // list below as they are.
  g.remove_node(4);
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>> edges = {
      {0, 1, 5}, {0, 2, 7}, {0, 1, 5}, {1, 0, 7}, {2, 2, 5}, {3, 0, 9}};
  for (const auto& [s, t, type] : edges) (void)g.add_edge(s, t, EdgeRecord{{}, InternedKey(type)});
  return g;
}

// A value's position in the vector is its row, so "a1" answers for a record with row 1. Without
// titles the title column stays unset, which differs from a column with no rows.
ColumnStoreHandle ids_store(std::vector<Value> ids, std::vector<Value> titles = {}) {
  auto store = std::make_shared<ColumnStore>();
  store->id_column = std::make_shared<TypedColumn>(MixedColumn{std::move(ids)});
  if (!titles.empty()) store->title_column = std::make_shared<TypedColumn>(MixedColumn{titles});
  return store;
}

// Holds the three backends under test. The directory is declared first and so destroyed last,
// after the disk graph that was opened on it.
struct Backends {
  fixtures::FixtureDir dir;
  GraphBackend memory;
  GraphBackend mapped;
  GraphBackend disk;

  Backends() {
    MemoryGraph m = memory_graph_from_stable_graph(slot_sample());
    // Only type A gets a store. Node 2 is also columnar but of type B, so it has a row with no
    // store behind it, the case the id tests use. The mapped graph gets no stores at all.
    m.column_stores[kTypeA] = ids_store({Value::string("a0"), Value::string("a1")});
    memory = GraphBackend::memory(std::move(m));
    MappedGraph mp;
    mp.graph = slot_sample();
    mapped = GraphBackend::mapped(std::move(mp));
    auto d = testing::open_disk(dir, testing::small_csr(false), false, true);
    d->column_stores[kTypeA] = ids_store({Value::string("a0"), Value::string("a1")},
                                         {Value::string("t0"), Value::string("t1")});
    disk = GraphBackend::disk(std::move(d));
  }
  // The pointers lead into this object, so they are valid only while it lives and stays in place.
  std::vector<std::pair<std::string, const GraphBackend*>> all() const {
    return {{"memory", &memory}, {"mapped", &mapped}, {"disk", &disk}};
  }
};

// Keeps apart three outcomes the tests depend on: no value at all, a Null value, and text. Null
// has to be tested before as_string, which is meant for the string case.
std::string text_of(const std::optional<Value>& v) {
  if (!v) return "none";
  if (v->is_null()) return "null";
  return std::string(v->as_string());
}

TEST(Backend, KindsFollowThePersistedTags) {
  Backends b;
  EXPECT_EQ(b.memory.kind(), BackendKind::Memory);
  EXPECT_EQ(b.mapped.kind(), BackendKind::Mapped);
  EXPECT_EQ(b.disk.kind(), BackendKind::Disk);
  // The number itself is pinned, so reordering the enumerators fails here even if their names
  // still match.
  EXPECT_EQ(static_cast<std::uint64_t>(BackendKind::Disk), 3u);
  EXPECT_NE(backend_disk_graph(b.disk), nullptr);
  EXPECT_EQ(backend_disk_graph(b.memory), nullptr);
}

TEST(Backend, IdReadsFollowTheColumnRules) {
  Backends b;
  struct Case {
    std::string name;
    const GraphBackend* backend;
    std::uint32_t node;
    std::string id;
  };
  // Node 1 shows the difference best: its record says "own id" and its column row says "a1".
  // Memory returns the record's id, disk the column's. With no store, node 2 gives Null in memory
  // but no value on disk. Vacant and out-of-range nodes give no value rather than failing.
  const std::vector<Case> cases = {
      {"memory placeholder from the id column", &b.memory, 0, "a0"},
      {"memory real id beats the column", &b.memory, 1, "own id"},
      {"memory columnar without a store keeps Null", &b.memory, 2, "null"},
      {"memory own map", &b.memory, 3, "n3"},
      {"memory vacant", &b.memory, 4, "none"},
      {"mapped without stores keeps Null", &b.mapped, 0, "null"},
      {"disk from the id column", &b.disk, 1, "a1"},
      {"disk without a store has none", &b.disk, 2, "none"},
      {"disk not live", &b.disk, 4, "none"},
      {"disk past the bound", &b.disk, 5, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(backend_node_id_value(*c.backend, c.node)), c.id);
  }
  EXPECT_EQ(text_of(backend_node_title_value(b.disk, 0)), "t0");
  // The memory store was built without titles, so the record's Null title comes back.
  EXPECT_EQ(text_of(backend_node_title_value(b.memory, 0)), "null");
}

TEST(Backend, DiskPropertyReadsFallBackToIdAndTitleColumns) {
  Backends b;
  EXPECT_EQ(text_of(backend_node_property_value(b.disk, 1, InternedKey::of("title"))), "t1");
  EXPECT_EQ(text_of(backend_node_property_value(b.disk, 1, InternedKey::of("id"))), "a1");
  // Only id and title have a column to fall back on; an unknown name such as w gives no value, and
  // so does a title whose type has no store.
  EXPECT_EQ(text_of(backend_node_property_value(b.disk, 1, InternedKey::of("w"))), "none");
  EXPECT_EQ(text_of(backend_node_property_value(b.disk, 2, InternedKey::of("title"))), "none");
  // Slot graphs read the record's own map; no id or title fallback.
  const auto w = backend_node_property_value(b.memory, 3, InternedKey::of("w"));
  ASSERT_TRUE(w.has_value());
  EXPECT_TRUE(value_eq(*w, Value::int64(3)));
  EXPECT_FALSE(backend_node_property_value(b.memory, 3, InternedKey::of("title")).has_value());
}

TEST(Backend, NodeReadsAgreeAcrossBackends) {
  Backends b;
  for (const auto& [name, backend] : b.all()) {
    SCOPED_TRACE(name);
    // Only the disk backend returns a scope. It is kept in a local so that it is still alive
    // during the reads below that return record pointers.
    auto scope = arena_begin_read(*backend);
    EXPECT_EQ(scope.has_value(), backend == &b.disk);
    EXPECT_EQ(collect_node_indices(backend_node_iter(*backend)), (Nodes{0, 1, 2, 3}));
    EXPECT_EQ(backend_node_type(*backend, 2), InternedKey(kTypeB));
    EXPECT_FALSE(backend_node_type(*backend, 4).has_value());
    EXPECT_EQ(backend_node_slot(*backend, 4), nullptr);
    ASSERT_NE(backend_node_slot(*backend, 1), nullptr);
    EXPECT_EQ(backend_node_slot(*backend, 1)->node_type, InternedKey(kTypeA));
    const auto view = storage_resolve_node(*backend, 0);
    ASSERT_TRUE(view.has_value());
    // Node 0 is of type A, so it has a store in memory and on disk but not in the mapped graph.
    EXPECT_EQ(view->store != nullptr, backend != &b.mapped);
    EXPECT_FALSE(storage_resolve_node(*backend, 9).has_value());
  }
}

TEST(Backend, EdgeReadsAgreeAcrossBackends) {
  Backends b;
  for (const auto& [name, backend] : b.all()) {
    SCOPED_TRACE(name);
    const bool disk = backend == &b.disk;
    auto scope = arena_begin_read(*backend);
    ASSERT_NE(backend_edge_record(*backend, 1), nullptr);
    EXPECT_EQ(backend_edge_record(*backend, 1)->connection_type, InternedKey(7));
    // Edge indices run from 0 to 5, so 6 is the first one past the end and gives a null pointer.
    EXPECT_EQ(backend_edge_record(*backend, 6), nullptr);

    auto out = storage_edges_boxed_iter(*backend, 0, Direction::Outgoing, std::nullopt);
    // Pairs hold the neighbour and then the edge: {1, 2} is node 1 reached by e2. They are sorted
    // because the backends list edges in different orders.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {1, 2}, {2, 1}}));
    EXPECT_EQ(storage_edges_boxed_iter(*backend, 0, Direction::Outgoing, 7).size(), 1u);

    // A self-loop: once per direction; undirected, slot graphs list it once.
    EXPECT_EQ(storage_neighbors(*backend, 2, Direction::Incoming).size(), 2u);
    // Node 2 has e1 coming in and the loop e4. The disk graph counts e1, e4 outgoing and e4
    // incoming, 3 in all; slot graphs count the loop once and give 2.
    EXPECT_EQ(storage_neighbors_undirected(*backend, 2).size(), disk ? 3u : 2u);
    for (const Direction dir : {Direction::Outgoing, Direction::Incoming}) {
      EXPECT_EQ(storage_count_node_edges(*backend, 2, dir, 5, std::nullopt, Deadline::none()), 1u);
    }
    // The type B filter applies to the node at the other end: e0 and e2 lead to node 1 of type A,
    // and only e1 reaches node 2 of type B.
    EXPECT_EQ(storage_count_node_edges(*backend, 0, Direction::Outgoing, std::nullopt, kTypeB,
                                       Deadline::none()),
              1u);
    EXPECT_EQ(storage_count_node_edges(*backend, 4, Direction::Outgoing, std::nullopt, std::nullopt,
                                       Deadline::none()),
              0u);

    auto cursor = backend_node_edges(*backend, 0, Direction::Outgoing);
    Nodes edges;
    while (auto step = cursor.next()) {
      EXPECT_EQ(step->edge.source, 0u);
      // Steps from the disk graph carry no record, so code shared by the backends must check the
      // pointer or use the edge's own fields.
      EXPECT_EQ(step->record != nullptr, !disk);
      edges.push_back(step->edge.edge);
    }
    // Slot graphs list newest first; the disk graph in stored order.
    EXPECT_EQ(edges, disk ? (Nodes{0, 1, 2}) : (Nodes{2, 1, 0}));
    auto vacant = backend_node_edges(*backend, 4, Direction::Outgoing);
    EXPECT_FALSE(vacant.next().has_value());
    auto typed = storage_edges_directed_iter(*backend, 0, Direction::Incoming, 9);
    auto first = typed.next();
    ASSERT_TRUE(first.has_value());
    // The fields are edge, source, target and type: e5 runs from node 3 to node 0. Source stays
    // the edge's origin even when the walk is over incoming edges.
    EXPECT_EQ(first->edge, (EdgeStep{5, 3, 0, 9}));
  }
}

TEST(Backend, PeerCountsPerBackend) {
  Backends b;
  for (const auto& [name, backend] : b.all()) {
    SCOPED_TRACE(name);
    auto counts = backend_peer_counts(*backend, 5);
    ASSERT_TRUE(counts.has_value());
    // Type 5 has e0 and e2 ending in node 1, hence 2. The scan with true groups by source instead,
    // and the same two edges both start at node 0.
    EXPECT_EQ(counts->at(1), 2u);
    auto by_source = backend_peer_counts_scan(*backend, 5, true, Deadline::none());
    ASSERT_TRUE(by_source.has_value());
    EXPECT_EQ(by_source->at(0), 2u);
  }
  // No edge has type 6. The disk graph answers with no value and memory with an empty map, so a
  // caller has to handle both.
  EXPECT_FALSE(backend_peer_counts(b.disk, 6).has_value());
  EXPECT_TRUE(backend_peer_counts(b.memory, 6)->empty());
  const auto past = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  // The deadline has already passed when the scan starts, and it must be noticed even with only
  // six edges to read.
  EXPECT_EQ(backend_peer_counts_scan(b.disk, 5, false, past).error(), "Query timed out");
}

TEST(Backend, ColumnStoreTables) {
  Backends b;
  // A type without a store gives a null pointer, and a backend without stores gives an empty list.
  // The disk list has one entry because only type A was filled.
  ASSERT_NE(backend_column_store_get(b.memory, kTypeA), nullptr);
  EXPECT_EQ(backend_column_store_get(b.memory, kTypeB), nullptr);
  EXPECT_EQ(backend_type_columns(b.mapped, kTypeA), nullptr);
  EXPECT_NE(backend_type_columns(b.disk, kTypeA), nullptr);
  EXPECT_EQ(backend_column_stores_iter(b.disk).size(), 1u);
  EXPECT_TRUE(backend_column_stores_iter(b.mapped).empty());
}

}  // namespace
}  // namespace backend_tests
}  // namespace tarnel::engine
