/*
 * Checks how declared index keys become filled indexes. Key lists set on a graph are normalized,
 * which marks a rebuild as pending, and the rebuild then reads the nodes of each declared type
 * through the type index to fill the property, range, composite and unique maps. Most rebuild
 * tests therefore need the backend and the type index in place before they call it. The last test
 * compares range placement with a plain scan over random values, because mixed types make the
 * resulting order depend on insertion order.
 */
#include "engine/graph/io/index_rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/base/engine_error.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/property_names.h"
#include "tests/engine/graph/io/graph_builder.h"

namespace tarnel::engine {
namespace index_rebuild_tests {
namespace {

using io_test::index_node_types;
using io_test::memory_backend;
using io_test::TestNode;

using NodeLists = std::vector<std::pair<Value, NodeList>>;

// Entries ordered by value, so that hash-map contents compare whatever the map's order.
NodeLists by_value(NodeLists entries) {
  // The expected and the actual list both pass through this sort, so where it places Null relative
  // to numbers does not affect a comparison.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return value_cmp(a.first, b.first) < 0; });
  return entries;
}

NodeLists sorted_entries(const PropertyIndexSegment& segment) {
  return by_value(NodeLists(segment.begin(), segment.end()));
}

// Whether two (value, nodes) lists agree entry by entry under `value_eq`.
bool same_entries(const NodeLists& a, const NodeLists& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Node lists are compared in order, so {1, 0} does not match {0, 1}; this also checks that
    // nodes were added in ascending order.
    if (!value_eq(a[i].first, b[i].first) || a[i].second != b[i].second) return false;
  }
  return true;
}

TEST(NormalizeIndexKeyLists, SortsDeduplicatesAndMarksPending) {
  DirGraph graph = new_graph();
  graph.property_index_keys = {{"B", "x"}, {"A", "y"}, {"B", "x"}};
  graph.range_index_keys = {{"T", "b"}, {"T", "a"}, {"T", "b"}};
  // Composite names are sorted within their list, so (b, a) and (a, b) become the same key and one
  // of them is dropped. The unique constraints below keep their declared name order, so there only
  // the exact repeat of (b, a) goes.
  graph.composite_index_keys = {{"T", {"b", "a"}}, {"T", {"a", "b"}}, {"S", {"z"}}};
  graph.unique_constraint_keys = {{"T", {"b", "a"}}, {"T", {"a", "b"}}, {"T", {"b", "a"}}};
  normalize_index_key_lists(graph);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  using Lists = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(graph.property_index_keys, (Pairs{{"A", "y"}, {"B", "x"}}));
  EXPECT_EQ(graph.range_index_keys, (Pairs{{"T", "a"}, {"T", "b"}}));
  EXPECT_EQ(graph.composite_index_keys, (Lists{{"S", {"z"}}, {"T", {"a", "b"}}}));
  EXPECT_EQ(graph.unique_constraint_keys, (Lists{{"T", {"a", "b"}}, {"T", {"b", "a"}}}));
  EXPECT_TRUE(graph.indexes.index_rebuild_pending);
}

TEST(NormalizeIndexKeyLists, OrdersTextsByTheirBytes) {
  DirGraph graph = new_graph();
  // The first text starts with byte 0xC3, which is 195 when read as unsigned and so sorts after
  // 'z' at 122. Read as a signed char it would be negative and come first.
  graph.property_index_keys = {{"\xc3\xa9", "p"}, {"z", "p"}, {"Z", "p"}, {"zz", "p"}};
  normalize_index_key_lists(graph);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(graph.property_index_keys,
            (Pairs{{"Z", "p"}, {"z", "p"}, {"zz", "p"}, {"\xc3\xa9", "p"}}));
}

// Nodes 0 to 5 cover the cases the rebuild has to tell apart: both values present, a repeated k
// without j, an explicit Null j, a Null k, neither property, and a node of another type.
std::vector<TestNode> k_nodes() {
  return {
      {"T", {{"k", Value::int64(1)}, {"j", Value::string("x")}}},
      {"T", {{"k", Value::int64(1)}}},
      {"T", {{"k", Value::int64(2)}, {"j", Value::null()}}},
      {"T", {{"k", Value::null()}, {"j", Value::string("y")}}},
      {"T", {}},
      {"U", {{"k", Value::int64(1)}}},
  };
}

TEST(RebuildIndexes, BuildsEveryDeclaredIndexFromTheTypesNodes) {
  auto nodes = k_nodes();
  DirGraph graph = new_graph_for_load(memory_backend(nodes));
  index_node_types(graph, nodes);
  graph.property_index_keys = {{"T", "k"}};
  graph.range_index_keys = {{"T", "k"}};
  graph.composite_index_keys = {{"T", {"k", "j"}}};
  graph.unique_constraint_keys = {{"T", {"k"}}, {"T", {"k", "j"}}};
  normalize_index_key_lists(graph);
  // Clearing the flag by hand shows that a direct call builds everything whether or not a rebuild
  // is pending.
  graph.indexes.index_rebuild_pending = false;
  ASSERT_TRUE(rebuild_indexes(graph));

  const auto& property = graph.indexes.property.at({"T", "k"});
  ASSERT_EQ(property.size(), 1u);
  // An explicit Null is indexed like a value, so node 3 appears, while node 4 has no k at all and
  // is left out. Node 5 has k = 1 but belongs to type U.
  EXPECT_TRUE(same_entries(
      sorted_entries(*property[0]),
      by_value({{Value::int64(1), {0, 1}}, {Value::int64(2), {2}}, {Value::null(), {3}}})));

  const auto& range = graph.indexes.range.at({"T", "k"});
  ASSERT_EQ(range.size(), 1u);
  std::vector<std::pair<Value, NodeList>> range_entries;
  // The entries are taken in stored order and not sorted first, since their order is part of what
  // is checked.
  for (const auto& entry : range[0]->entries()) range_entries.emplace_back(entry.key, entry.nodes);
  // Null is incomparable with 1, so it went before the key it met.
  EXPECT_TRUE(same_entries(
      range_entries,
      NodeLists{{Value::null(), {3}}, {Value::int64(1), {0, 1}}, {Value::int64(2), {2}}}));

  // The composite index declared as (k, j) is stored under its sorted list (j, k).
  const auto& composite = graph.indexes.composite.at({"T", {"j", "k"}});
  ASSERT_EQ(composite.size(), 1u);
  const CompositeIndexSegment& segment = *composite[0];
  EXPECT_EQ(segment.size(), 4u);  // node 4 has neither value and is skipped
  // Key parts follow the sorted names (j, k), so node 0 is ("x", 1). A missing j on node 1 and a
  // Null j on node 2 both give a Null part.
  EXPECT_EQ(segment.at({Value::string("x"), Value::int64(1)}), NodeList{0});
  EXPECT_EQ(segment.at({Value::null(), Value::int64(1)}), NodeList{1});
  EXPECT_EQ(segment.at({Value::null(), Value::int64(2)}), NodeList{2});
  EXPECT_EQ(segment.at({Value::string("y"), Value::null()}), NodeList{3});

  // Unlike the property index, this map leaves out node 3 with its Null k. That leaves the values
  // 1 and 2.
  const UniqueKeyMap& unique = graph.indexes.unique_keys.at({"T", {"k"}});
  EXPECT_EQ(unique.size(), 2u);
  EXPECT_EQ(unique.at({Value::int64(1)}), 0u);  // the duplicate keeps the first node
  EXPECT_EQ(unique.at({Value::int64(2)}), 2u);
  const UniqueKeyMap& pair = graph.indexes.unique_keys.at({"T", {"k", "j"}});
  EXPECT_EQ(pair.size(), 1u);  // Null or missing parts skip nodes 1 to 4
  // The parts stand in declared order (k, j), the reverse of the composite key above.
  EXPECT_EQ(pair.at({Value::int64(1), Value::string("x")}), 0u);

  using Lists = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(graph.composite_index_keys, (Lists{{"T", {"j", "k"}}}));
  EXPECT_FALSE(graph.indexes.index_rebuild_pending);
}

TEST(RebuildIndexes, InstallsEmptyIndexesForTypesWithoutNodes) {
  DirGraph graph = new_graph();
  graph.property_index_keys = {{"Missing", "p"}};
  graph.composite_index_keys = {{"Missing", {"p", "q"}}};
  graph.range_index_keys = {{"Missing", "p"}};
  graph.unique_constraint_keys = {{"Missing", {"p"}}};
  // The live list holds one entry, node 0, while the removed set names the same type. The index
  // for it must still come out empty.
  graph.type_index.live["Removed"] = {std::make_shared<const std::vector<std::uint32_t>>(1, 0)};
  graph.type_index.removed.insert("Removed");
  graph.property_index_keys.push_back({"Removed", "p"});
  ASSERT_TRUE(rebuild_indexes(graph));
  EXPECT_TRUE(graph.indexes.property.at({"Missing", "p"})[0]->empty());
  EXPECT_TRUE(graph.indexes.property.at({"Removed", "p"})[0]->empty());
  EXPECT_TRUE(graph.indexes.composite.at({"Missing", {"p", "q"}})[0]->empty());
  EXPECT_TRUE(graph.indexes.range.at({"Missing", "p"})[0]->entries().empty());
  EXPECT_TRUE(graph.indexes.unique_keys.at({"Missing", {"p"}}).empty());
}

// Node 0 has its own code = 9 and name = "n", but the aliases point these names at the id and
// title, so 7 and "first" are indexed instead. Node 1 has neither property and is still indexed,
// under 8 and "second".
TEST(RebuildIndexes, ReadsIdAndTitleThroughTheTypesFieldAliases) {
  std::vector<TestNode> nodes = {
      {"T",
       {{"code", Value::int64(9)}, {"name", Value::string("n")}},
       Value::int64(7),
       Value::string("first")},
      {"T", {}, Value::int64(8), Value::string("second")},
  };
  DirGraph graph = new_graph_for_load(memory_backend(nodes));
  index_node_types(graph, nodes);
  (*graph.id_field_aliases)["T"] = "code";
  (*graph.title_field_aliases)["T"] = "name";
  graph.property_index_keys = {{"T", "code"}, {"T", "name"}};
  ASSERT_TRUE(rebuild_indexes(graph));
  EXPECT_TRUE(same_entries(sorted_entries(*graph.indexes.property.at({"T", "code"})[0]),
                           NodeLists{{Value::int64(7), {0}}, {Value::int64(8), {1}}}));
  EXPECT_TRUE(
      same_entries(sorted_entries(*graph.indexes.property.at({"T", "name"})[0]),
                   NodeLists{{Value::string("first"), {0}}, {Value::string("second"), {1}}}));
  // Aliases apply per type: "code" means the id for T and stays an ordinary name for U.
  EXPECT_EQ(canonical_property_name(graph, "T", "code"), "id");
  EXPECT_EQ(canonical_property_name(graph, "T", "name"), "title");
  EXPECT_EQ(canonical_property_name(graph, "U", "code"), "code");
  // A name without an alias resolves to itself and its key, and resolving it also registers the
  // name in the interner.
  auto resolved = resolve_index_property(graph, "T", "other");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->first, "other");
  EXPECT_EQ(resolved->second, InternedKey::of("other"));
  EXPECT_TRUE(graph.interner.contains(InternedKey::of("other")));
}

TEST(BuildPropertyIndex, RunsThePendingRebuildFirst) {
  auto nodes = k_nodes();
  DirGraph graph = new_graph_for_load(memory_backend(nodes));
  index_node_types(graph, nodes);
  // The declared constraint concerns T while the build below asks for U, so finding the
  // constraint's map afterwards proves that the whole pending rebuild ran, not just the requested
  // index.
  graph.unique_constraint_keys = {{"T", {"k"}}};
  normalize_index_key_lists(graph);
  ASSERT_TRUE(build_property_index(graph, "U", "k"));
  EXPECT_FALSE(graph.indexes.index_rebuild_pending);
  EXPECT_EQ(graph.indexes.unique_keys.count({"T", {"k"}}), 1u);
  EXPECT_TRUE(same_entries(sorted_entries(*graph.indexes.property.at({"U", "k"})[0]),
                           NodeLists{{Value::int64(1), {5}}}));
  EXPECT_TRUE(graph.property_index_keys.empty());  // builds never add to the key lists
}

TEST(RebuildIndexes, StopsAtAnInternerCollision) {
  DirGraph graph = new_graph();
  // Registers another text under the key of "k" beforehand, so the rebuild meets a conflict when
  // it interns the real name.
  ASSERT_TRUE(graph.interner.try_intern(InternedKey::of("k"), "impostor"));
  graph.property_index_keys = {{"T", "k"}};
  auto failed = rebuild_indexes(graph);
  ASSERT_FALSE(failed);
  EXPECT_EQ(fmt_engine_error(failed.error()), "InternedKey hash collision at " +
                                                  std::to_string(InternedKey::of("k").value()) +
                                                  ": 'k' conflicts with 'impostor'");
  // The failure comes before the property index is installed, so no partly built entry is left
  // behind.
  EXPECT_TRUE(graph.indexes.property.empty());
}

// The range placement rule applied by a plain scan, as the reference for the segment.
std::vector<std::pair<Value, NodeList>> linear_range(const std::vector<Value>& values) {
  // A value moves past entries it compares greater than and stops at the first other one, joining
  // it if equal and otherwise going in front. Incomparable values also stop the walk, so the
  // result need not be sorted: 1, Null, 2 ends as 2, Null, 1, because 2 already stops at Null.
  std::vector<std::pair<Value, NodeList>> out;
  for (std::uint32_t node = 0; node < values.size(); ++node) {
    std::size_t i = 0;
    while (i < out.size() && value_compare(values[node], out[i].first) > 0) ++i;
    if (i < out.size() && value_compare(values[node], out[i].first) == 0) {
      out[i].second.push_back(node);
    } else {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), {values[node], {node}});
    }
  }
  return out;
}

TEST(RangeIndexSegment, PlacesValuesAsTheLinearScanDoes) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(42);
  for (int mix = 0; mix < 4; ++mix) {
    SCOPED_TRACE(mix);
    std::vector<Value> values;
    for (int i = 0; i < 400; ++i) {
      int pick = static_cast<int>(random() % 10);
      std::int64_t n = static_cast<std::int64_t>(random() % 50);
      // Mix 0 holds integers alone and mix 1 adds floats. Mix 2 turns picks 8 and 9 into
      // one-letter strings, and mix 3 turns them into Null and NaN. With n below 50, 400 draws are
      // bound to repeat values, which exercises the joining of equal keys.
      if (mix == 0 || pick < 5) {
        values.push_back(Value::int64(n));
      } else if (mix == 1 || pick < 8) {
        // Halving gives fractions such as 2.5 as well as whole floats such as 3.0 that land beside
        // the integer 3.
        values.push_back(Value::float64(static_cast<double>(n) / 2));
      } else if (mix == 2) {
        values.push_back(Value::string(std::string(1, static_cast<char>('a' + n % 26))));
      } else {
        values.push_back(pick == 8 ? Value::null() : Value::float64(std::nan("")));
      }
    }
    RangeIndexSegment segment;
    for (std::uint32_t node = 0; node < values.size(); ++node) segment.insert(values[node], node);
    std::vector<std::pair<Value, NodeList>> got;
    for (const auto& entry : segment.entries()) got.emplace_back(entry.key, entry.nodes);
    auto expected = linear_range(values);
    // This must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // NaN keys reach this check in mix 3, so it relies on value_eq treating NaN as equal to
      // itself.
      EXPECT_TRUE(value_eq(got[i].first, expected[i].first)) << i;
      EXPECT_EQ(got[i].second, expected[i].second) << i;
    }
  }
}

}  // namespace
}  // namespace index_rebuild_tests
}  // namespace tarnel::engine
