/*
 * Checks the lookups that answer predicates from the property, composite and range indexes, and
 * the rules that map property names and subtypes to those indexes. IndexedGraph fills the index
 * maps directly and holds no nodes, so a result depends only on the stored keys. Three outcomes
 * have to be kept apart: a list of nodes, an empty list, which means that the index rules out a
 * match, and no value, which leaves the work to the caller. The helper text() prints them as
 * "[1,2]", "[]" and "none".
 */
#include "engine/graph/core/index_lookups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine {
namespace index_lookups_tests {
namespace {

using Nodes = std::vector<std::uint32_t>;

// From here on a double can no longer tell neighbouring integers apart: 2^53 and 2^53 + 1 convert
// to the same value. An index answer based on numeric equality would be unreliable, so lookups
// decline.
constexpr std::int64_t kTwo53 = std::int64_t{1} << 53;

std::string text(const std::optional<Nodes>& nodes) {
  if (!nodes) return "none";
  std::string s = "[";
  for (std::size_t i = 0; i < nodes->size(); ++i) s += (i ? "," : "") + std::to_string((*nodes)[i]);
  return s + "]";
}

struct IndexedGraph {
  DirGraph graph = new_graph();
  IndexedGraph() {
    PropertyIndexSegment first;
    // The same number is stored as an integer here and as 5.0 in the second segment, with node 2
    // under both. A correct union lists node 2 once.
    first[Value::int64(5)] = {1, 2};
    first[Value::string("[\"x\"]")] = {7};
    // This NaN is stored so that an empty answer comes from the rule that NaN equals nothing, and
    // not from a lack of the key.
    first[Value::float64(std::nan(""))] = {20};
    first[Value::timestamp(Timestamp{Date{19723}, 0, 0})] = {21};
    first[Value::date_time(Date{19724})] = {22};
    // The point and the large integer below are present too, so "none" in their cases means the
    // lookup declined, not that it failed to find them.
    first[Value::point(1.0, 2.0)] = {23};
    first[Value::int64(kTwo53 + 1)] = {24};
    PropertyIndexSegment second;
    second[Value::float64(5.0)] = {2, 3};
    second[Value::string("x")] = {8};
    graph.indexes.property[{"T", "p"}] = {std::make_shared<const PropertyIndexSegment>(first),
                                          std::make_shared<const PropertyIndexSegment>(second)};
    // An index without any keys still counts as an index, which is enough for name resolution.
    graph.indexes.property[{"T", "code"}] = {std::make_shared<const PropertyIndexSegment>()};
    CompositeIndexSegment composite;
    // The key follows the declared order of names, q then a: "b" belongs to q and 1 to a.
    composite[{Value::string("b"), Value::int64(1)}] = {4};
    graph.indexes.composite[{"T", {"q", "a"}}] = {
        std::make_shared<const CompositeIndexSegment>(composite)};
    RangeIndexSegment range;
    // Nodes 0 to 4 get the keys 0, 10, 20, 30 and 40.
    for (std::uint32_t i = 0; i < 5; ++i) range.insert(Value::int64(i * 10), i);
    range.insert(Value::string("text"), 9);
    graph.indexes.range[{"T", "r"}] = {std::make_shared<const RangeIndexSegment>(range)};
    (*graph.id_field_aliases)["T"] = "code";
    (*graph.title_field_aliases)["T"] = "heading";
    (*graph.title_field_aliases)["A"] = "caption";
  }
};

TEST(IndexLookupForPredicate, UnitesEquivalentKeysOverSegments) {
  IndexedGraph g;
  struct Case {
    const char* name;
    const char* type;
    const char* property;
    Value value;
    const char* expected;
  };
  // Integer 5 is tried as an integer and as a float over both segments, so {1,2} and {2,3} unite
  // to 1, 2, 3. The text x gives 8 before 7 although 7 is in the first segment: results follow the
  // forms of the key first and the segments second, and are not sorted.
  const std::vector<Case> cases{
      {"integer finds the float form", "T", "p", Value::int64(5), "[1,2,3]"},
      {"unique id finds both", "T", "p", Value::unique_id(5), "[1,2,3]"},
      {"text finds its list form", "T", "p", Value::string("x"), "[8,7]"},
      {"absent value", "T", "p", Value::int64(6), "[]"},
      {"null is never indexed", "T", "p", Value::null(), "[]"},
      {"NaN finds nothing, not even a stored NaN", "T", "p", Value::float64(std::nan("")), "[]"},
      {"a date finds its midnight timestamp", "T", "p", Value::date_time(Date{19723}), "[21]"},
      {"a midnight timestamp finds its date", "T", "p",
       Value::timestamp(Timestamp{Date{19724}, 0, 0}), "[22]"},
      {"a later timestamp is not the date", "T", "p",
       Value::timestamp(Timestamp{Date{19724}, 1, 0}), "[]"},
      {"a point is left to the caller", "T", "p", Value::point(1.0, 2.0), "none"},
      {"an integer from 2^53 on is left to the caller", "T", "p", Value::int64(kTwo53 + 1), "none"},
      {"a float from 2^53 on is left to the caller", "T", "p", Value::float64(9007199254740992.0),
       "none"},
      {"infinity is left to the caller", "T", "p",
       Value::float64(std::numeric_limits<double>::infinity()), "none"},
      {"no index for the pair", "U", "p", Value::int64(5), "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(index_lookup_for_predicate(g.graph, c.type, c.property, c.value)), c.expected);
  }
  // While a rebuild is pending the index is not consulted, so even a value it holds is left to the
  // caller.
  g.graph.indexes.index_rebuild_pending = true;
  EXPECT_EQ(text(index_lookup_for_predicate(g.graph, "T", "p", Value::int64(5))), "none");
}

TEST(CompositeIndexLookup, MatchesTheDeclaredNamesInAnyOrder) {
  IndexedGraph g;
  // Given in the opposite order to the declared q, a. Values go with these names, so 1.0 is for a
  // and "b" for q, and the lookup rearranges them to fit the key.
  const std::vector<std::string> names{"a", "q"};
  EXPECT_EQ(
      text(composite_index_lookup(g.graph, "T", names, {Value::float64(1.0), Value::string("b")})),
      "[4]");
  EXPECT_EQ(
      text(composite_index_lookup(g.graph, "T", names, {Value::int64(2), Value::string("b")})),
      "[]");
  // One value for two names cannot form a key, so the lookup declines.
  EXPECT_EQ(text(composite_index_lookup(g.graph, "T", names, {Value::int64(1)})), "none");
  // A NaN in any position rules out a match, which is a definite empty answer; the list in the
  // next check is one the index cannot decide.
  EXPECT_EQ(text(composite_index_lookup(g.graph, "T", names,
                                        {Value::float64(std::nan("")), Value::string("b")})),
            "[]");
  EXPECT_EQ(text(composite_index_lookup(g.graph, "T", names,
                                        {Value::int64(1), Value::list({Value::string("b")})})),
            "none");
  EXPECT_EQ(
      text(composite_index_lookup(g.graph, "T", names, {Value::int64(kTwo53), Value::string("b")})),
      "none");
  EXPECT_EQ(text(composite_index_lookup(g.graph, "T", {"a", "name"},
                                        {Value::int64(1), Value::string("b")})),
            "none");
  EXPECT_EQ(
      text(composite_index_lookup(g.graph, "T", {"a", "z"}, {Value::int64(1), Value::int64(1)})),
      "none");
}

TEST(RangeIndexLookup, KeepsValuesWithinTheBounds) {
  IndexedGraph g;
  struct Case {
    const char* name;
    std::optional<RangeBound> lower;
    std::optional<RangeBound> upper;
    const char* expected;
  };
  // Numeric bounds select among numbers only: "less than 10" gives node 0 and not node 9, although
  // the text key sorts before every number.
  const std::vector<Case> cases{
      {"greater than", RangeBound{Value::int64(20), false}, std::nullopt, "[3,4]"},
      {"at least", RangeBound{Value::float64(20.0), true}, std::nullopt, "[2,3,4]"},
      {"less than", std::nullopt, RangeBound{Value::int64(10), false}, "[0]"},
      {"between, both included", RangeBound{Value::int64(10), true},
       RangeBound{Value::int64(30), true}, "[1,2,3]"},
      // Without bounds every key counts, in the index's order (the text sits before the numbers).
      {"open both ways", std::nullopt, std::nullopt, "[9,0,1,2,3,4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(range_index_lookup(g.graph, "T", "r", c.lower, c.upper)), c.expected);
  }
  // The pair has a property index but no range index, and the one does not stand in for the other.
  EXPECT_EQ(text(range_index_lookup(g.graph, "T", "p", std::nullopt, std::nullopt)), "none");
}

TEST(ResolveStoredPropertyName, MapsIdAndTitleToIndexedFields) {
  IndexedGraph g;
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "p"), "p");
  // The declared id field of T is code, and code has an index, so asking for id leads there.
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "id"), "code");
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "code"), "code");
  // The title field is declared as heading, but neither heading nor title has an index yet.
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "title"), std::nullopt);
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "name"), std::nullopt);
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "other"), std::nullopt);
  // Even an entry without segments makes the index exist. The declared field heading then resolves
  // to title, the name the index is kept under.
  g.graph.indexes.property[{"T", "title"}] = {};
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "heading"), "title");
  // An index under this very name does not help: name is still not resolved.
  g.graph.indexes.property[{"T", "name"}] = {};
  EXPECT_EQ(resolve_stored_property_name(g.graph, "T", "name"), std::nullopt);
}

TEST(PropertyNameAliases, ListsDeclaredFieldsOnce) {
  IndexedGraph g;
  (*g.graph.id_field_aliases)["A"] = "code";
  (*g.graph.id_field_aliases)["B"] = "key";
  // The name asked for comes first, then the declared id fields. Both T and A declare code, which
  // is listed once.
  EXPECT_EQ(property_name_aliases(g.graph, "id"), (std::vector<std::string>{"id", "code", "key"}));
  // The label belongs to the title family, so the fixed names title and name come before the
  // declared caption and heading.
  EXPECT_EQ(property_name_aliases(g.graph, "label"),
            (std::vector<std::string>{"label", "title", "name", "caption", "heading"}));
  EXPECT_EQ(property_name_aliases(g.graph, "age"), (std::vector<std::string>{"age"}));
}

TEST(TypesForIndexedScan, ListsTheManagedLabelAndItsSubtypes) {
  DirGraph graph = new_graph();
  graph.managed_labels["Animal"] = {};
  (*graph.parent_types)["Dog"] = "Animal";
  (*graph.parent_types)["Puppy"] = "Dog";
  (*graph.parent_types)["Cat"] = "Animal";
  (*graph.parent_types)["Rock"] = "Mineral";
  // Cat gets no nodes, so it does not appear in the results although it is a subtype of Animal.
  // Puppy is reached through Dog, two levels down.
  for (const char* type : {"Animal", "Dog", "Puppy", "Rock"}) {
    graph.type_index.live[type] = {std::make_shared<const std::vector<std::uint32_t>>(Nodes{1})};
  }
  using Names = std::vector<std::string>;
  // The id needs no property index to qualify, unlike sound, which is indexed for each of the
  // three types further down.
  EXPECT_EQ(types_for_indexed_scan(graph, "Animal", {"id"}), (Names{"Animal", "Dog", "Puppy"}));
  EXPECT_EQ(types_for_indexed_scan(graph, "Animal", {}), std::nullopt);
  // Rock has nodes but is not a managed label, so there is no answer.
  EXPECT_EQ(types_for_indexed_scan(graph, "Rock", {"id"}), std::nullopt);
  // One property without an index is enough to refuse the whole request, even next to id.
  EXPECT_EQ(types_for_indexed_scan(graph, "Animal", {"id", "name"}), std::nullopt);
  for (const char* type : {"Animal", "Dog", "Puppy"}) graph.indexes.property[{type, "sound"}] = {};
  EXPECT_EQ(types_for_indexed_scan(graph, "Animal", {"sound"}), (Names{"Animal", "Dog", "Puppy"}));
}

}  // namespace
}  // namespace index_lookups_tests
}  // namespace tarnel::engine
