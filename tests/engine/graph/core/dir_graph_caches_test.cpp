/*
 * Checks how many distinct values cached_property_stats reports for a property of a type, and what
 * it leaves behind in the graph's property_stats. Most graphs come from people(), which fills the
 * nodes and the type index by hand; the disk case puts together its own from rows, a column store
 * and a type-index entry. The tests also read and overwrite property_stats->entries directly, to
 * tell a cached answer from a computed one, so the order of calls inside a test matters.
 */
#include "engine/graph/core/dir_graph_caches.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graph/storage/backend/memory_graph.h"
#include "tests/engine/graph/storage/disk/disk_test_graph.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine {
namespace dir_graph_caches_tests {
namespace {

const InternedKey kPerson = InternedKey::of("Person");
const InternedKey kCity = InternedKey::of("city");

// Id and title both differ for each number, so counting either gives the number of nodes. Without
// a city the property is absent altogether, not stored as Null.
NodeRecord person(std::int64_t id, std::optional<std::string> city) {
  NodeRecord r;
  r.set_id(Value::int64(id));
  r.set_title(Value::string("p" + std::to_string(id)));
  r.node_type = kPerson;
  OwnProperties own;
  if (city) own.emplace(kCity, Value::string(*city));
  r.set_own_properties(std::move(own));
  return r;
}

// `n` people, the city of person i being "c{i % cities}" (none when cities is 0), type-indexed.
std::unique_ptr<DirGraph> people(std::uint32_t n, std::uint32_t cities) {
  StableGraph g;
  auto nodes = std::make_shared<std::vector<std::uint32_t>>();
  nodes->reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::optional<std::string> city;
    // With n = 10 and cities = 3 the remainders are 0, 1 and 2, so three distinct cities arise.
    // The test for 0 above also keeps the modulo from dividing by zero.
    if (cities > 0) city = "c" + std::to_string(i % cities);
    nodes->push_back(g.add_node(person(i, city)));
  }
  auto graph = std::make_unique<DirGraph>(
      GraphBackend::memory(memory_graph_from_stable_graph(std::move(g))), "", 0);
  // The nodes were added to a bare StableGraph, which has no type index, so they are listed under
  // their type here.
  graph->type_index.live["Person"].push_back(nodes);
  return graph;
}

TEST(CachedPropertyStats, CountsDistinctValues) {
  auto graph_ptr = people(10, 3);
  DirGraph& graph = *graph_ptr;
  // Makes pid a second name for the id of Person. No node stores a property pid, so the count of
  // 10 below has to come from the ids.
  graph.id_field_aliases->emplace("Person", "pid");
  struct Case {
    const char* name;
    std::string type;
    std::string property;
    std::optional<std::uint64_t> want;
  };
  const std::vector<Case> cases = {
      {"property", "Person", "city", 3},
      {"id", "Person", "id", 10},
      {"declared id alias", "Person", "pid", 10},
      {"title", "Person", "title", 10},
      {"absent property", "Person", "age", std::nullopt},
      {"unknown type", "Robot", "city", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cached_property_stats(graph, c.type, c.property), c.want);
    EXPECT_EQ(cached_property_stats(graph, c.type, c.property), c.want);  // from the cache
  }
  // The alias is resolved before the cache is keyed: asking for pid uses the entry of id and adds
  // none of its own.
  EXPECT_EQ(graph.property_stats->entries.count({"Person", "id"}), 1u);
  EXPECT_EQ(graph.property_stats->entries.count({"Person", "pid"}), 0u);
}

TEST(CachedPropertyStats, AbsentPropertyCachesZero) {
  auto graph_ptr = people(5, 0);
  DirGraph& graph = *graph_ptr;
  // The caller gets no value while the cache holds 0, so a property known to be absent differs
  // from one not yet asked for.
  EXPECT_EQ(cached_property_stats(graph, "Person", "city"), std::nullopt);
  ASSERT_EQ(graph.property_stats->entries.count({"Person", "city"}), 1u);
  EXPECT_EQ(graph.property_stats->entries.at({"Person", "city"}), 0u);
}

TEST(CachedPropertyStats, DiskNodesReadTheirTypeStoreAndSkipDeadSlots) {
  const std::uint64_t person = InternedKey::of("Person").value();
  // Rows 0..3 hold cities x, y, x, z; the node of row 3 is not live.
  const auto csr = fixtures::build_csr(
      {{person, 0, 1}, {person, 1, 1}, {person, 2, 1}, {person, 3, 0}}, {}, false);
  fixtures::FixtureDir dir;
  auto disk = testing::open_disk(dir, csr, false, true);
  ASSERT_NE(disk, nullptr);
  disk->column_stores[person] = node_test::typed_store(
      4, {{"city",
           "string",
           {Value::string("x"), Value::string("y"), Value::string("x"), Value::string("z")}}});
  DirGraph graph(GraphBackend::disk(std::move(disk)), "", 0);
  ASSERT_TRUE(graph.interner.intern("Person").has_value());
  // Lists all four nodes, the dead one too, so leaving out row 3 depends on its slot. The live
  // cities x, y, x make 2; counting z as well would make 3.
  graph.type_index.live["Person"] = {
      std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2, 3})};
  EXPECT_EQ(cached_property_stats(graph, "Person", "city"), 2u);
  EXPECT_EQ(cached_property_stats(graph, "Person", "country"), std::nullopt);
}

TEST(CachedPropertyStats, EmptyTypeGivesNone) {
  auto graph_ptr = people(0, 0);
  DirGraph& graph = *graph_ptr;
  EXPECT_EQ(cached_property_stats(graph, "Person", "id"), std::nullopt);
}

TEST(CachedPropertyStats, GenerationChangeDropsEntries) {
  auto graph_ptr = people(4, 2);
  DirGraph& graph = *graph_ptr;
  EXPECT_EQ(cached_property_stats(graph, "Person", "city"), 2u);
  // The nodes hold two cities, so an answer of 7 can only come from this entry.
  graph.property_stats->entries[{"Person", "city"}] = 7;  // a stale count
  EXPECT_EQ(cached_property_stats(graph, "Person", "city"), 7u);
  // The cache remembers the generation it was filled for. Once the graph's number moves on, the
  // next call drops the entries, counts again and takes over the new number.
  graph.generation += 1;
  EXPECT_EQ(cached_property_stats(graph, "Person", "city"), 2u);
  EXPECT_EQ(graph.property_stats->generation, graph.generation);
}

TEST(CachedPropertyStats, NodeLimit) {
  auto at_limit_ptr = people(200'000, 0);
  DirGraph& at_limit = *at_limit_ptr;
  EXPECT_EQ(cached_property_stats(at_limit, "Person", "id"), 200'000u);
  // One node above the limit there is no answer, and nothing is cached, unlike an absent property,
  // which leaves a 0.
  auto over_ptr = people(200'001, 0);
  DirGraph& over = *over_ptr;
  EXPECT_EQ(cached_property_stats(over, "Person", "id"), std::nullopt);
  EXPECT_TRUE(over.property_stats->entries.empty());
}

}  // namespace
}  // namespace dir_graph_caches_tests
}  // namespace tarnel::engine
