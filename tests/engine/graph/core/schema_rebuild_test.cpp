/*
 * Rebuilds the per-type key schemas and node lists of small graphs and checks them against lists
 * worked out by hand. The tests fill a graph in memory or on disk, add declared metadata or
 * removal marks where they matter, call rebuild_type_schemas, and read the result back through two
 * helpers as plain numbers. Order matters in these comparisons, because declared names come before
 * keys seen on nodes. Failed rebuilds are checked by the text of the error they return.
 */
#include "engine/graph/core/schema_rebuild.h"

#include <gtest/gtest.h>

#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace schema_rebuild_tests {
namespace {

using namespace node_test;

// Computes the type's key without interning the name, so the name must also be passed to
// fill_memory_graph or the rebuild cannot resolve it. The property keys are raw numbers with no
// text behind them.
NodeRecord keyed(std::string_view type, std::vector<std::uint64_t> keys) {
  NodeRecord r;
  r.node_type = InternedKey::of(type);
  OwnProperties own;
  for (std::uint64_t k : keys) own.emplace(InternedKey(k), Value::int64(1));
  r.set_own_properties(std::move(own));
  return r;
}

std::vector<std::uint64_t> schema_keys(const DirGraph& g, const std::string& type) {
  const auto it = g.type_schemas->find(type);
  // No test uses 999 as a key, so a type without a schema cannot be mistaken for one whose schema
  // is empty.
  if (it == g.type_schemas->end()) return {999};
  std::vector<std::uint64_t> out;
  for (InternedKey k : it->second->keys()) out.push_back(k.value());
  return out;
}

std::vector<std::uint32_t> listed(const DirGraph& g, const std::string& type) {
  // No graph here reaches slot 999, so a missing list stays distinct from an empty one.
  const auto list = type_index_lookup(g.type_index, type);
  return list ? node_list_to_vec(*list) : std::vector<std::uint32_t>{999};
}

TEST(SchemaRebuild, DeclaredNamesThenObservedKeys) {
  DirGraph graph = new_graph();
  // Slots follow the list order: Seen gets 0, 2 and 3, Free gets 1 and 4. The columnar record in
  // slot 3 adds no key to the schema but is still listed.
  fill_memory_graph(graph,
                    {keyed("Seen", {5}), keyed("Free", {7, 3}), keyed("Seen", {2, 5}),
                     columnar_record("Seen", 0), keyed("Free", {1})},
                    {}, {"Seen", "Free"});
  (*graph.node_type_metadata)["Declared"] = {{"b", "string"}, {"a", "int64"}};
  (*graph.node_type_metadata)["Seen"] = {{"zz", "string"}};
  graph.type_index.removed.insert("Old");
  ASSERT_TRUE(rebuild_type_schemas(graph).has_value());

  struct Case {
    std::string name;
    std::string type;
    std::vector<std::uint64_t> schema;
    std::vector<std::uint32_t> nodes;
  };
  const std::uint64_t a = InternedKey::of("a").value();
  const std::uint64_t b = InternedKey::of("b").value();
  const std::uint64_t zz = InternedKey::of("zz").value();
  // For Seen, the declared zz leads, slot 0 adds 5, and slot 2 adds only 2 because 5 is already
  // there. For Free, slot 1 has {7, 3}, taken as 3, 7, and slot 4 then appends 1, so keys are
  // sorted within a node and not across the whole schema.
  const std::vector<Case> cases = {
      {"declared names in byte order, no nodes", "Declared", {a, b}, {999}},
      {"declared first, then the first node's keys, then new keys of later nodes",
       "Seen",
       {zz, 5, 2},
       {0, 2, 3}},
      {"undeclared type with keys sorted per node", "Free", {3, 7, 1}, {1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(schema_keys(graph, c.type), c.schema);
    EXPECT_EQ(listed(graph, c.type), c.nodes);
  }
  // Declared has a schema but no node list, hence three schemas and two live types.
  EXPECT_EQ(graph.type_schemas->size(), 3u);
  EXPECT_EQ(graph.type_index.live.size(), 2u);
  EXPECT_TRUE(graph.type_index.removed.empty());
  // The test only computed the keys of these names, so resolving them shows that the rebuild
  // interned the declared names.
  EXPECT_EQ(graph.interner.resolve(InternedKey(a)).value(), "a");
  EXPECT_EQ(graph.interner.resolve(InternedKey(zz)).value(), "zz");
}

TEST(SchemaRebuild, NodeListsArePresizedFromTheNodeBound) {
  struct Case {
    std::string name;
    std::size_t nodes;
    std::size_t capacity;
  };
  // Two types, so the divisor is max(4, 2) = 4; the "One" list holds a single node.
  for (const auto& c : std::vector<Case>{{"bound 10", 10, 2}, {"bound 3", 3, 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<NodeRecord> records{keyed("One", {})};
    for (std::size_t i = 1; i < c.nodes; ++i) records.push_back(keyed("Many", {}));
    DirGraph graph = new_graph();
    fill_memory_graph(graph, std::move(records), {}, {"One", "Many"});
    ASSERT_TRUE(rebuild_type_schemas(graph).has_value());
    const auto& chunks = graph.type_index.live.at("One");
    ASSERT_EQ(chunks.size(), 1u);
    // Bound 10 gives 10 / 4 = 2, so there is room for two although the list holds one node. Bound
    // 3 gives 3 / 4 = 0, and the single node still needs room for one.
    EXPECT_EQ(chunks[0]->capacity(), c.capacity);
    EXPECT_EQ(listed(graph, "Many").size(), c.nodes - 1);
  }
}

TEST(SchemaRebuild, FailuresComeBackAsErrors) {
  DirGraph unknown = new_graph();
  // Only "x" is interned, so Ghost cannot be resolved and the message counts one entry.
  fill_memory_graph(unknown, {keyed("Ghost", {1})}, {}, {"x"});
  const auto missing = rebuild_type_schemas(unknown);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(fmt_engine_error(missing.error()),
            fmt::format("Internal error at StringInterner::resolve: InternedKey {} not found in "
                        "StringInterner (1 entries)",
                        InternedKey::of("Ghost").value()));

  DirGraph collide = new_graph();
  // Another text already holds the key of the declared name "a".
  ASSERT_TRUE(collide.interner.try_intern(InternedKey::of("a"), "other").has_value());
  (*collide.node_type_metadata)["T"] = {{"a", "string"}};
  const auto collision = rebuild_type_schemas(collide);
  ASSERT_FALSE(collision.has_value());
  EXPECT_EQ(fmt_engine_error(collision.error()),
            fmt::format("InternedKey hash collision at {}: 'a' conflicts with 'other'",
                        InternedKey::of("a").value()));
}

}  // namespace
}  // namespace schema_rebuild_tests
}  // namespace tarnel::engine

namespace tarnel::engine {
namespace schema_rebuild_tests {
namespace {

TEST(SchemaRebuild, DiskNodesAreListedWithoutKeys) {
  fixtures::FixtureDir dir;
  DirGraph graph = new_graph();
  graph.backend =
      GraphBackend::disk(testing::open_disk(dir, testing::small_csr(false), false, true));
  // The fixture's raw type keys stand for these names.
  ASSERT_TRUE(graph.interner.try_intern(InternedKey(testing::kTypeA), "A").has_value());
  ASSERT_TRUE(graph.interner.try_intern(InternedKey(testing::kTypeB), "B").has_value());
  // A has nodes on disk, so a removal mark left from before must not outlive the rebuild.
  graph.type_index.removed.insert("A");
  ASSERT_TRUE(rebuild_type_schemas(graph).has_value());
  EXPECT_EQ(listed(graph, "A"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(listed(graph, "B"), (std::vector<std::uint32_t>{2, 3}));
  // Empty and not {999}: both types get a schema entry even though no keys are gathered from disk
  // nodes.
  EXPECT_TRUE(schema_keys(graph, "A").empty());
  EXPECT_TRUE(schema_keys(graph, "B").empty());
  EXPECT_TRUE(graph.type_index.removed.empty());
  EXPECT_EQ(graph.type_index.mapped, nullptr);
}

}  // namespace
}  // namespace schema_rebuild_tests
}  // namespace tarnel::engine
