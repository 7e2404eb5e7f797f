// The declared indexes a container load builds hold what a walk over the type's nodes reading each
// value the general way gives: same keys, same node lists in node-list order, same range order,
// the same first node per unique key. Containers with and without column sections, loaded in
// memory and mapped mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/declared_index_builds.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/index_lookups.h"
#include "engine/graph/core/property_names.h"
#include "engine/graph/io/index_rebuild.h"
#include "engine/graph/io/open_graph.h"
#include "engine/graph/storage/disk/type_index.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine {
namespace declared_index_reads_test {
namespace {

using fixtures::ContainerDescription;
using fixtures::ContainerNode;
using fixtures::PackedRecord;
using Entries = std::vector<std::pair<Value, NodeList>>;

// Sixty items run through the eight cases of mixed_value at least seven times each, so keys gather
// several nodes and the order inside a node list gets tested.
constexpr std::uint32_t kItems = 60;
constexpr std::uint32_t kRanked = 12;

// A value of a mixed-kind key: ints, strings, floats equal to ints, Null, lists, booleans, and
// nodes without it.
std::optional<Value> mixed_value(std::uint32_t i) {
  // Node 0 yields int 0 and node 10 yields float 0.0, so equal numbers of different kinds meet
  // under one property. A stored Null (case 3) and no property at all (case 4) are kept apart.
  // Case 5 is reached by odd numbers only, so all its lists are [1, "x"] and share a key.
  switch (i % 8) {
    case 0:
      return Value::int64(i % 5);
    case 1:
      return Value::string("s" + std::to_string(i % 3));
    case 2:
      return Value::float64(static_cast<double>(i % 5));
    case 3:
      return Value::null();
    case 4:
      return std::nullopt;
    case 5:
      return Value::list({Value::int64(i % 2), Value::string("x")});
    case 6:
      return Value::boolean(i % 3 == 0);
    default:
      return Value::string("");
  }
}

// Items (no column section) with a mixed key, a string key with duplicates and gaps, an int key;
// Ranked nodes held in a column section with an int column, titles and ids; one vacant slot.
ContainerDescription graph(bool with_section) {
  ContainerDescription g;
  for (std::uint32_t i = 0; i < kItems; ++i) {
    std::vector<std::pair<std::string, Value>> props;
    if (auto v = mixed_value(i)) props.emplace_back("k", std::move(*v));
    // Names repeat every eleven nodes, so nodes 0 and 11 both hold "name0", while nodes with i % 7
    // == 3 get none.
    if (i % 7 != 3) props.emplace_back("s", Value::string("name" + std::to_string(i % 11)));
    // The cast comes before the subtraction because i is unsigned: 0 - 4 would wrap to a huge
    // number, whereas this gives values from -4 to 4.
    if (i % 4 != 1) props.emplace_back("n", Value::int64(static_cast<std::int64_t>(i % 9) - 4));
    // 17 % 7 is 3, so this node did not get a string above and its "s" is an explicit Null, not a
    // second value.
    if (i == 17) props.emplace_back("s", Value::null());
    g.nodes.push_back(ContainerNode{Value::int64(i), Value::string("t" + std::to_string(i % 6)),
                                    "Item", std::move(props)});
  }
  // Takes slot 60, so the Ranked nodes occupy 61 to 72 and their slots differ from their row
  // numbers.
  g.nodes.emplace_back();
  std::vector<std::optional<std::int64_t>> ids, ranks;
  std::vector<std::optional<std::string>> titles;
  for (std::uint32_t i = 0; i < kRanked; ++i) {
    std::vector<std::pair<std::string, Value>> props;
    // Without a section the rank lives on the node; with one it is left off here and comes from
    // the column below. Both use the same condition, so nodes 2 and 7 lack a rank in either form
    // and the expected indexes are the same.
    if (!with_section && i % 5 != 2) props.emplace_back("rank", Value::int64(i % 4));
    g.nodes.push_back(ContainerNode{Value::int64(100 + i), Value::string("r" + std::to_string(i)),
                                    "Ranked", std::move(props)});
    ids.push_back(100 + i);
    titles.push_back("r" + std::to_string(i));
    ranks.push_back(i % 5 != 2 ? std::optional<std::int64_t>(i % 4) : std::nullopt);
  }
  if (with_section) {
    g.column_sections.push_back(
        {"Ranked",
         {PackedRecord{"__id__", "int64", fixtures::packed_int64(ids)},
          PackedRecord{"__title__", "string", fixtures::packed_string(titles)},
          PackedRecord{"rank", "int64", fixtures::packed_int64(ranks)}},
         {{"rank", "int64"}},
         {}});
  }
  // kItems + 1 is the first Ranked node, just past the vacant slot.
  g.edges.push_back(fixtures::ContainerEdge{0, kItems + 1, "HAS", {}});
  // The adjacent literals join into one string holding several members, which is why the pieces
  // end in commas. "k" is indexed although the type metadata does not list it, and "title" and
  // "id" are declared like ordinary properties.
  g.extra_metadata.push_back(
      R"("node_type_metadata":{"Item":{"s":"string","n":"int64"},"Ranked":{"rank":"int64"}},)"
      R"("property_index_keys":[["Item","k"],["Item","s"],["Item","n"],["Ranked","rank"],)"
      R"(["Ranked","title"],["Item","id"]],)"
      R"("range_index_keys":[["Item","n"],["Item","k"],["Item","s"],["Ranked","rank"]],)"
      R"("composite_index_keys":[["Item",["s","n"]],["Item",["k","s"]],["Ranked",["rank","title"]]],)"
      R"("unique_constraint_keys":[["Item",["s"]],["Item",["n","s"]],["Ranked",["rank"]]])");
  return g;
}

// Keeps the order of the type's node list, on which the expected node lists and the first node per
// unique key depend. A type that is not in the index gives an empty list.
std::vector<std::uint32_t> type_nodes(const DirGraph& g, std::string_view type) {
  auto nodes = type_index_lookup(g.type_index, type);
  return nodes ? node_list_to_vec(*nodes) : std::vector<std::uint32_t>{};
}

// Resolves the declared name to the stored one first, so names such as "title" and "id" reach the
// right value.
IndexValueRead general_read(const DirGraph& g, std::string_view type, std::string_view property) {
  const std::string_view stored = canonical_property_name(g, type, property);
  return index_value_read(stored, InternedKey::of(stored));
}

// Groups the values read the general way, in node-list order, under `value_eq`.
Entries expected_groups(const DirGraph& g, std::string_view type, std::string_view property) {
  Entries out;
  const IndexValueRead read = general_read(g, type, property);
  // Searches linearly with value_eq instead of hashing, so the expectation does not lean on the
  // hash the index uses. A group keeps the first value seen as its key, and its nodes are appended
  // in walk order.
  for (std::uint32_t node : type_nodes(g, type)) {
    auto value = read_index_value(g, node, read);
    if (!value) continue;
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const auto& e) { return value_eq(e.first, *value); });
    if (it == out.end()) {
      out.emplace_back(std::move(*value), NodeList{node});
    } else {
      it->second.push_back(node);
    }
  }
  return out;
}

// Compares position by position, so the order of the entries counts too. The kind is checked
// separately because values of different kinds can be equal: an int key must not come back as a
// float. The size check is fatal, as b is indexed by a's positions, but it ends this helper and
// not the calling test.
void expect_same_entries(const Entries& a, const Entries& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(value_eq(a[i].first, b[i].first));
    EXPECT_EQ(a[i].first.kind(), b[i].first.kind());
    EXPECT_EQ(a[i].second, b[i].second);
  }
}

void expect_property_index(const DirGraph& g, const std::string& type, const std::string& prop) {
  SCOPED_TRACE(type + "." + prop);
  const auto& segments = g.indexes.property.at({type, prop});
  // A freshly built index is expected as a single segment, so looking into the first one covers
  // all of it.
  ASSERT_EQ(segments.size(), 1u);
  const PropertyIndexSegment& segment = *segments[0];
  const Entries expected = expected_groups(g, type, prop);
  // An empty expectation would make the checks below pass without testing anything.
  ASSERT_FALSE(expected.empty());
  // Equal sizes together with a hit for each expected key rule out surplus keys in the segment.
  EXPECT_EQ(segment.size(), expected.size());
  for (const auto& [value, nodes] : expected) {
    const auto it = segment.find(value);
    ASSERT_NE(it, segment.end());
    EXPECT_EQ(it->first.kind(), value.kind());
    EXPECT_EQ(it->second, nodes);
  }
  // A lookup of a text answers the text's nodes from the segment.
  for (const auto& [value, nodes] : expected) {
    // Limits the lookup check to string keys; for properties that hold just integers, such as "n",
    // the loop does nothing.
    if (value.kind() != ValueKind::String) continue;
    const auto looked_up = index_lookup_for_predicate(g, type, prop, value);
    ASSERT_TRUE(looked_up.has_value());
    EXPECT_EQ(*looked_up, nodes);
  }
}

void expect_range_index(const DirGraph& g, const std::string& type, const std::string& prop) {
  SCOPED_TRACE(type + "." + prop);
  const auto& segments = g.indexes.range.at({type, prop});
  ASSERT_EQ(segments.size(), 1u);
  // The reference is built by inserting one node at a time in node-list order. Its sorting
  // therefore comes from RangeIndexSegment itself, and the test shows that the load's way of
  // building gives the same entries in the same order.
  RangeIndexSegment reference;
  const IndexValueRead read = general_read(g, type, prop);
  for (std::uint32_t node : type_nodes(g, type)) {
    if (auto value = read_index_value(g, node, read)) reference.insert(std::move(*value), node);
  }
  Entries built, expected;
  for (const auto& e : segments[0]->entries()) built.emplace_back(e.key, e.nodes);
  for (const auto& e : reference.entries()) expected.emplace_back(e.key, e.nodes);
  ASSERT_FALSE(expected.empty());
  expect_same_entries(built, expected);
}

// Reads a missing value as Null, so the two look alike inside a tuple. Both flags are reset on
// entry. Node 1 has no "n" (1 % 4 == 1) but has "name1", so for {n, s} the tuple is {Null,
// "name1"}: any_missing_or_null is true and all_null is false.
std::vector<Value> tuple_of(const DirGraph& g, std::uint32_t node, std::string_view type,
                            const std::vector<std::string>& props, bool& any_missing_or_null,
                            bool& all_null) {
  std::vector<Value> tuple;
  any_missing_or_null = false;
  all_null = true;
  for (const auto& prop : props) {
    Value v = read_index_value(g, node, general_read(g, type, prop)).value_or(Value::null());
    any_missing_or_null = any_missing_or_null || v.is_null();
    all_null = all_null && v.is_null();
    tuple.push_back(std::move(v));
  }
  return tuple;
}

void expect_composite_index(const DirGraph& g, const std::string& type,
                            const std::vector<std::string>& props) {
  SCOPED_TRACE(type + " composite");
  const auto& segments = g.indexes.composite.at({type, props});
  ASSERT_EQ(segments.size(), 1u);
  const CompositeIndexSegment& segment = *segments[0];
  std::vector<std::pair<std::vector<Value>, NodeList>> expected;
  for (std::uint32_t node : type_nodes(g, type)) {
    bool partial = false, all_null = false;
    auto tuple = tuple_of(g, node, type, props, partial, all_null);
    // A tuple with some values is kept, and only a wholly Null one is left out. Node 17 has no "n"
    // and a Null "s", so it is absent from the {n, s} index, while node 1 is present with its
    // Null.
    if (all_null) continue;
    auto it = std::find_if(expected.begin(), expected.end(),
                           [&](const auto& e) { return ValueListEq{}(e.first, tuple); });
    if (it == expected.end()) {
      expected.emplace_back(std::move(tuple), NodeList{node});
    } else {
      it->second.push_back(node);
    }
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(segment.size(), expected.size());
  for (const auto& [tuple, nodes] : expected) {
    const auto it = segment.find(tuple);
    ASSERT_NE(it, segment.end());
    EXPECT_EQ(it->second, nodes);
  }
}

// Stricter than the composite check: one missing or Null part keeps the node out, so node 1 has no
// entry under {n, s}.
void expect_unique_keys(const DirGraph& g, const std::string& type,
                        const std::vector<std::string>& props) {
  SCOPED_TRACE(type + " unique");
  const UniqueKeyMap& map = g.indexes.unique_keys.at({type, props});
  std::vector<std::pair<std::vector<Value>, std::uint32_t>> expected;
  for (std::uint32_t node : type_nodes(g, type)) {
    bool partial = false, all_null = false;
    auto tuple = tuple_of(g, node, type, props, partial, all_null);
    if (partial) continue;
    // Repeated keys are not an error here. Nodes 0 and 11 both hold "name0", and the map must name
    // node 0, the first in the node list.
    if (std::none_of(expected.begin(), expected.end(),
                     [&](const auto& e) { return ValueListEq{}(e.first, tuple); })) {
      expected.emplace_back(std::move(tuple), node);
    }
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(map.size(), expected.size());
  for (const auto& [tuple, node] : expected) EXPECT_EQ(map.at(tuple), node);
}

void expect_indexes_as_walked(const DirGraph& g) {
  // Checked first because the indexes need not exist while a rebuild is pending, and at() below
  // would then throw.
  ASSERT_FALSE(g.indexes.index_rebuild_pending);
  // The names in this function repeat the declarations made in graph(), so the two have to be
  // changed together.
  for (const char* prop : {"k", "s", "n", "id"}) expect_property_index(g, "Item", prop);
  for (const char* prop : {"rank", "title"}) expect_property_index(g, "Ranked", prop);
  for (const char* prop : {"n", "k", "s"}) expect_range_index(g, "Item", prop);
  expect_range_index(g, "Ranked", "rank");
  // Declared as ["s","n"] but found under {n, s}: the properties of a composite key are held in
  // name order, and a lookup has to use that order.
  expect_composite_index(g, "Item", {"n", "s"});
  expect_composite_index(g, "Item", {"k", "s"});
  expect_composite_index(g, "Ranked", {"rank", "title"});
  expect_unique_keys(g, "Item", {"s"});
  expect_unique_keys(g, "Item", {"n", "s"});
  expect_unique_keys(g, "Ranked", {"rank"});
}

// The first half of the parameter chooses whether Ranked is stored in a column section; the second
// is the storage mode to request, where an empty optional requests none.
class DeclaredIndexReads
    : public ::testing::TestWithParam<std::pair<bool, std::optional<StorageMode>>> {};

TEST_P(DeclaredIndexReads, IndexesEqualAWalkReadingEachValueTheGeneralWay) {
  const auto [with_section, mode] = GetParam();
  const std::string file = fixtures::write_container(graph(with_section));
  LoadOptions options;
  options.storage_mode = mode;
  auto loaded = open_graph_bytes(fixtures::byte_span(file), options);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  // Reads the expectation from the loaded graph itself, so in each form the indexes are compared
  // with what that form's storage returns.
  expect_indexes_as_walked(**loaded);
}

TEST_P(DeclaredIndexReads, BuildsAfterADeferredLoadEqualTheLoadsOwn) {
  const auto [with_section, mode] = GetParam();
  const std::string file = fixtures::write_container(graph(with_section));
  LoadOptions options;
  options.storage_mode = mode;
  options.defer_index_rebuild = true;
  auto loaded = open_graph_bytes(fixtures::byte_span(file), options);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  DirGraph& g = **loaded;
  ASSERT_TRUE(g.indexes.index_rebuild_pending);
  // A single build settles the pending ones first, after the graph took its storage mode.
  ASSERT_TRUE(build_range_index(g, "Ranked", "rank"));
  // The range index asked for is itself among the declared ones, so it must still end up with one
  // segment, not two. The helper also requires that the pending flag is now cleared and that all
  // the other declared indexes exist.
  expect_indexes_as_walked(g);
}

// Runs each test in four forms: without and with the column section, both with no requested mode
// and in mapped mode.
INSTANTIATE_TEST_SUITE_P(
    Forms, DeclaredIndexReads,
    ::testing::Values(std::pair{false, std::optional<StorageMode>()},
                      std::pair{true, std::optional<StorageMode>()},
                      std::pair{false, std::optional<StorageMode>(StorageMode::Mapped)},
                      std::pair{true, std::optional<StorageMode>(StorageMode::Mapped)}));

}  // namespace
}  // namespace declared_index_reads_test
}  // namespace tarnel::engine
