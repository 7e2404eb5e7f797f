/*
 * Checks three kinds of rule: which node types count as user types, which special columns a type
 * has and how they are named, and whether two property lists differ on chosen names. The tests
 * that need a graph start from an empty one and write straight into its type index, parent table,
 * metadata, declarations and embedding stores, so a result depends on those tables alone. Most
 * tests walk a table of cases, and the trace carries the case's name into a failure message.
 */
#include "engine/graph/introspection/introspection_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine {
namespace introspection_rules_tests {
namespace {

// Fills only the live part of the type index and creates no node in the backend. The list sits
// behind a shared pointer to const, and a second call with the same name replaces the first list.
void add_type(DirGraph& graph, const std::string& name, std::vector<std::uint32_t> nodes) {
  graph.type_index.live[name] = {
      std::make_shared<const std::vector<std::uint32_t>>(std::move(nodes))};
}

TEST(IntrospectionRules, InternalTypesAndParentTypesAreNotUserTypes) {
  struct Case {
    const char* name;
    std::vector<std::string> types;
    std::vector<std::string> parents;
    std::uint64_t expected;
  };
  // Person and Agent are two types, but Agent is also a key of the parent table, which leaves 1.
  // Thing is such a key without being a type, so the count stays 2: subtracting the size of the
  // parent table would wrongly give 1.
  const Case cases[] = {
      {"only TarnelSkill", {"TarnelSkill"}, {}, 0},
      {"both internal types", {"TarnelSkill", "TarnelRecipe"}, {}, 0},
      {"lower-case internal name is a user type", {"tarnelskill"}, {}, 1},
      {"a parent type with nodes is not counted", {"Person", "Agent"}, {"Agent"}, 1},
      {"parents that are not types change nothing", {"Person", "City"}, {"Thing"}, 2},
      {"empty graph", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirGraph graph = new_graph();
    for (const auto& t : c.types) add_type(graph, t, {0});
    // The type under test goes in as the key, since keys are what the rule excludes; "Root" is
    // only a filler value.
    for (const auto& p : c.parents) graph.parent_types->emplace(p, "Root");
    EXPECT_EQ(count_user_node_types(graph), c.expected);
  }
}

TEST(IntrospectionRules, UserNodeTypeTestsExactBytes) {
  DirGraph graph = new_graph();
  graph.parent_types->emplace("Agent", "Thing");
  EXPECT_FALSE(is_user_node_type(graph, "TarnelRecipe"));
  EXPECT_FALSE(is_user_node_type(graph, "TarnelSkill"));
  // A trailing space or another letter case makes a different name, so neither of these matches an
  // internal type.
  EXPECT_TRUE(is_user_node_type(graph, "TarnelSkill "));
  EXPECT_TRUE(is_user_node_type(graph, "TARNELRECIPE"));
  EXPECT_FALSE(is_user_node_type(graph, "Agent"));
  // Thing occurs only as the value of Agent's entry, and the type index is empty here: a name need
  // not belong to an existing type to pass.
  EXPECT_TRUE(is_user_node_type(graph, "Thing"));
}

TEST(IntrospectionRules, SpecialColumnKindNamesKeepTheirFixedOrder) {
  struct Case {
    const char* name;
    SpecialColumnFlags flags;
    std::string expected;
  };
  // The flags are positional: timeseries, location, geometry, vectors. The text puts geometry
  // before location, so {false, true, true, false} reads "geo,loc" and not "loc,geo".
  const Case cases[] = {
      {"none", {false, false, false, false}, ""},
      {"location and geometry", {false, true, true, false}, "geo,loc"},
      {"timeseries and vectors", {true, false, false, true}, "ts,vec"},
      {"all four", {true, true, true, true}, "ts,geo,loc,vec"},
      {"location only", {false, true, false, false}, "loc"},
      {"geometry only", {false, false, true, false}, "geo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(special_column_kind_names(c.flags), c.expected);
  }
}

TEST(IntrospectionRules, SpatialFlagsComeFromConfigurationsPropertiesAndStores) {
  DirGraph graph = new_graph();
  for (const char* name : {"Plain", "Sensor", "Place", "Spot", "Area", "Zone", "Marker", "Doc",
                           "Doc2", "Everything", "EmptyConfig", "Pointy"}) {
    add_type(graph, name, {0});
  }
  (*graph.node_type_metadata)["OnlyRecorded"]["point"] = "Point";
  (*graph.node_type_metadata)["Marker"]["point"] = "Point";
  (*graph.node_type_metadata)["Pointy"]["points"] = "String";
  auto& declared = graph.declarations;
  // For timeseries the mere presence of an entry sets the flag, even when the entry is empty.
  declared.timeseries_configs["Sensor"] = {};
  declared.spatial_configs["Place"].location = records::TextPair{"lat", "lon"};
  declared.spatial_configs["Spot"].points["home"] = records::TextPair{"hlat", "hlon"};
  declared.spatial_configs["Area"].geometry = "wkt";
  declared.spatial_configs["Zone"].shapes["outline"] = "outline_wkt";
  // A spatial entry with nothing filled in sets neither spatial flag, unlike an empty timeseries
  // entry.
  declared.spatial_configs["EmptyConfig"] = {};
  graph.embedding_stores.try_emplace({"Doc2", "embedding"});
  declared.timeseries_configs["Everything"] = {};
  declared.spatial_configs["Everything"].location = records::TextPair{"lat", "lon"};
  declared.spatial_configs["Everything"].geometry = "wkt";
  // Two stores for one type still amount to a single vector flag.
  graph.embedding_stores.try_emplace({"Everything", "a"});
  graph.embedding_stores.try_emplace({"Everything", "b"});

  struct Case {
    const char* name;
    std::optional<SpecialColumnFlags> expected;  // none: no entry
  };
  // Marker and OnlyRecorded have no spatial configuration; their recorded "Point" type alone sets
  // the location flag. Pointy's property is merely called "points" and has type String, so it sets
  // nothing.
  const Case cases[] = {
      {"Plain", SpecialColumnFlags{false, false, false, false}},
      {"Sensor", SpecialColumnFlags{true, false, false, false}},
      {"Place", SpecialColumnFlags{false, true, false, false}},
      {"Spot", SpecialColumnFlags{false, true, false, false}},
      {"Area", SpecialColumnFlags{false, false, true, false}},
      {"Zone", SpecialColumnFlags{false, false, true, false}},
      {"EmptyConfig", SpecialColumnFlags{false, false, false, false}},
      {"Marker", SpecialColumnFlags{false, true, false, false}},
      {"Pointy", SpecialColumnFlags{false, false, false, false}},
      // "Doc2" has a store; "Doc", a prefix of its name, has none.
      {"Doc", SpecialColumnFlags{false, false, false, false}},
      {"Doc2", SpecialColumnFlags{false, false, false, true}},
      {"Everything", SpecialColumnFlags{true, true, true, true}},
      {"OnlyRecorded", SpecialColumnFlags{false, true, false, false}},
      {"Unknown", std::nullopt},
  };
  std::vector<std::string_view> names;
  for (const Case& c : cases) names.push_back(c.name);
  const auto flags = node_type_spatial_flags(graph, names);
  // Of the 14 names only Unknown gets no entry, which leaves 13. OnlyRecorded gets one although it
  // is missing from the type index, because metadata knows it.
  EXPECT_EQ(flags.size(), std::size(cases) - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = flags.find(c.name);
    // Must be an assertion that stops the test, because the lines below dereference the iterator
    // when an entry is expected.
    ASSERT_EQ(found != flags.end(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(found->second, *c.expected);
    }
  }
  EXPECT_TRUE(node_type_spatial_flags(graph, {}).empty());
}

using Pairs = std::vector<std::pair<std::string, Value>>;

TEST(IntrospectionRules, PropertiesDifferOnTheNamedValues) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::optional<Pairs> left;
    std::optional<Pairs> right;
    bool expected;
  };
  const Pairs one = {{"a", Value::int64(1)}};
  // An empty name list means "differs", even for identical lists. Otherwise the first pair of each
  // name is compared, type included: int64 1 and float64 1.0 differ. With a = 9 then a = 1 on the
  // left and a = 1 on the right, 9 meets 1 and the result is true.
  const Case cases[] = {
      {"no names, identical lists", {}, one, one, true},
      {"no names, both absent", {}, std::nullopt, std::nullopt, true},
      {"both absent", {"a"}, std::nullopt, std::nullopt, false},
      {"absent and empty alike", {"a"}, std::nullopt, Pairs{}, false},
      {"equal values", {"a"}, one, one, false},
      {"integer and float differ", {"a"}, one, Pairs{{"a", Value::float64(1.0)}}, true},
      {"present on one side", {"a"}, one, std::nullopt, true},
      {"present on the other side", {"a"}, Pairs{}, one, true},
      {"other names ignored",
       {"a"},
       Pairs{{"a", Value::int64(1)}, {"b", Value::int64(2)}},
       Pairs{{"a", Value::int64(1)}, {"b", Value::int64(3)}},
       false},
      {"second name differs",
       {"a", "b"},
       Pairs{{"a", Value::int64(1)}, {"b", Value::int64(2)}},
       Pairs{{"a", Value::int64(1)}, {"b", Value::string("2")}},
       true},
      {"only the first pair of a name counts",
       {"a"},
       Pairs{{"a", Value::int64(1)}, {"a", Value::int64(9)}},
       Pairs{{"a", Value::int64(1)}},
       false},
      {"first pair differs even if a later one matches",
       {"a"},
       Pairs{{"a", Value::int64(9)}, {"a", Value::int64(1)}},
       Pairs{{"a", Value::int64(1)}},
       true},
      {"null on both sides is equal",
       {"a"},
       Pairs{{"a", Value::null()}},
       Pairs{{"a", Value::null()}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent list becomes a default span, which the function must treat like an empty list. The
    // spans only borrow the vectors inside the case, which outlives the call.
    const PropertyPairSpan left = c.left ? PropertyPairSpan(*c.left) : PropertyPairSpan();
    const PropertyPairSpan right = c.right ? PropertyPairSpan(*c.right) : PropertyPairSpan();
    EXPECT_EQ(properties_differ_on(c.names, left, right), c.expected);
  }
}

}  // namespace
}  // namespace introspection_rules_tests
}  // namespace tarnel::engine
