/*
 * Checks how conditions that depend on the current row are turned into plain ones before matching,
 * and how the sample size option is read. One row offers bound nodes and projected values of
 * several kinds. Each case puts its condition into a pattern, binds the pattern against that row,
 * and compares a short description of the outcome. A row value that is null or cannot be found
 * becomes a condition that matches nothing, not an error.
 */
#include "engine/graph/cypher/exec/match/row_conditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine::cypher {
namespace row_conditions_tests {
namespace {

using C = PropertyCondition;

// "Equals <value>", "nothing" for the empty list, or the variant's number.
std::string describe(const PropertyCondition& c) {
  if (const auto* eq = std::get_if<C::Equals>(&c.kind)) {
    if (eq->value.kind() == ValueKind::String)
      return "Equals " + std::string(eq->value.as_string());
    if (eq->value.kind() == ValueKind::Int64)
      return "Equals " + std::to_string(eq->value.as_int64());
    return "Equals other";
  }
  // An In without values accepts no stored value, which is how an unresolvable row value is
  // expressed. An In that has values falls through to the variant number.
  if (const auto* in = std::get_if<C::In>(&c.kind); in && in->set.values.empty()) return "nothing";
  // The number is the alternative's position in the variant, so reordering the condition kinds
  // changes the "variant 1" expected for a parameter.
  return "variant " + std::to_string(c.kind.index());
}

// Node 0 has the name "Ada" and node 1 a name that is null. The graph has no other nodes, so the
// numbers 77 and 99 used below refer to nothing.
void fill_nodes(DirGraph& graph) {
  node_test::fill_memory_graph(graph,
                               {node_test::own_record("Person", {{"name", Value::string("Ada")}}),
                                node_test::own_record("Person", {{"name", Value::null()}})},
                               {}, {"Person", "name"});
}

PropMap map_of(std::string name, Value v) {
  return prop_map_from_pairs({PropEntry{std::move(name), std::move(v)}});
}

TEST(BindPatternConditions, ReplacesRowDependentConditions) {
  DirGraph graph = new_graph();
  fill_nodes(graph);
  NodeValue node_value;
  node_value.properties = map_of("name", Value::string("Node"));
  ResultRow row;
  // "a" is listed twice on purpose: node 1's name is null, so the expected "Ada" shows that the
  // first entry wins. "gone" points at no node, but a map is projected under the same name, and
  // the lookup goes on to that.
  row.node_bindings = {{"a", 0}, {"nulled", 1}, {"gone", 77}, {"a", 1}};
  row.projected = {{"x", Value::int64(5)},
                   {"nothing", Value::null()},
                   {"m", Value::map(map_of("name", Value::string("s")))},
                   {"gone", Value::map(map_of("name", Value::string("fallback")))},
                   {"nv", Value::node(node_value)},
                   {"ref", Value::node_ref(0)},
                   {"deadref", Value::node_ref(99)},
                   {"num", Value::int64(3)}};
  struct Case {
    const char* name;
    PropertyCondition condition;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"projected variable", C::EqualsVar{"x"}, "Equals 5"},
      {"projected null", C::EqualsVar{"nothing"}, "nothing"},
      {"unknown variable", C::EqualsVar{"y"}, "nothing"},
      {"bound node's property", C::EqualsNodeProp{"a", "name"}, "Equals Ada"},
      {"bound node's null property", C::EqualsNodeProp{"nulled", "name"}, "nothing"},
      {"removed node falls back to the projected value", C::EqualsNodeProp{"gone", "name"},
       "Equals fallback"},
      {"projected map", C::EqualsNodeProp{"m", "name"}, "Equals s"},
      {"projected map without the key", C::EqualsNodeProp{"m", "age"}, "nothing"},
      {"projected node value", C::EqualsNodeProp{"nv", "name"}, "Equals Node"},
      {"projected node reference", C::EqualsNodeProp{"ref", "name"}, "Equals Ada"},
      {"reference to a missing node", C::EqualsNodeProp{"deadref", "name"}, "nothing"},
      {"projected number", C::EqualsNodeProp{"num", "name"}, "nothing"},
      {"unknown", C::EqualsNodeProp{"zz", "name"}, "nothing"},
      {"parameter kept", C::EqualsParam{"p"}, "variant 1"},
      {"plain value kept", C::Equals{Value::int64(1)}, "Equals 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodePattern node;
    node.properties = PropertyConditions{{"name", c.condition}};
    EdgePattern edge;
    edge.properties = PropertyConditions{{"w", c.condition}};
    // The same condition sits on a node and on an edge, since both have to be rewritten. The last
    // element has no properties and must come back without any.
    const std::vector<PatternElement> elements{node, edge, NodePattern{}};
    auto bound = bind_pattern_conditions(elements, graph, row);
    ASSERT_TRUE(bound.has_value());
    ASSERT_EQ(bound->size(), 3u);
    EXPECT_EQ(describe((*bound)[0].node()->properties->at("name")), c.expected);
    EXPECT_EQ(describe((*bound)[1].edge()->properties->at("w")), c.expected);
    EXPECT_FALSE((*bound)[2].node()->properties.has_value());
    // The input stays as it was.
    EXPECT_EQ(elements[0].node()->properties->at("name").kind.index(), c.condition.kind.index());
  }
}

// A float is not rounded or converted, so 10.0 gives no sample size, the same as a missing key or
// an empty map.
TEST(ReadSampleSizeOption, AcceptsOnlyAnInteger) {
  EXPECT_EQ(read_sample_size_option(map_of("sample_size", Value::int64(10))), 10);
  EXPECT_EQ(read_sample_size_option(map_of("sample_size", Value::float64(10.0))), std::nullopt);
  EXPECT_EQ(read_sample_size_option(map_of("other", Value::int64(10))), std::nullopt);
  EXPECT_EQ(read_sample_size_option(PropMap{}), std::nullopt);
}

}  // namespace
}  // namespace row_conditions_tests
}  // namespace tarnel::engine::cypher
