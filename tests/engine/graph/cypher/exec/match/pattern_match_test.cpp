/*
 * Checks the steps by which a pattern match grows: a start node is bound, each hop adds its edge
 * or path and the node it reaches, and finished bindings can be turned into node values. Along the
 * way a match records a fixed path for single hops, from which edges without a variable can still
 * be recognised. Two further questions are answered from this state: whether a candidate edge is
 * already used, and whether a variable already has a node.
 */
#include "engine/graph/cypher/exec/match/pattern_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace pattern_match_tests {
namespace {

TEST(MaterializeNodeBinding, CopiesTheNodeOrNamesItUnknown) {
  match_test::Graph g;
  g.nodes = {{"Person", "Ada", 36}, {"City", "Paris", 0}};
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    PatternExecutor executor;
    executor.graph = graph.get();
    const BindingValue ada = materialize_node_binding(executor, 0);
    const auto& node = *std::get<HeldNode>(ada);
    EXPECT_EQ(node.type_name, "Person");
    EXPECT_EQ(node.title_text, "Ada");
    EXPECT_TRUE(value_eq(node.id, Value::int64(100)));
    ASSERT_TRUE(node.properties.contains("age"));
    EXPECT_TRUE(value_eq(node.properties.at("age"), Value::int64(36)));
    EXPECT_EQ(node.node, 0u);

    // The graph has two nodes, so 77 names none. The result is still a held node, with placeholder
    // texts, a null id and no properties, and callers can read it without a special case.
    const BindingValue gone = materialize_node_binding(executor, 77);
    const auto& missing = *std::get<HeldNode>(gone);
    EXPECT_EQ(missing.type_name, "Unknown");
    EXPECT_EQ(missing.title_text, "Unknown");
    EXPECT_TRUE(missing.id.is_null());
    EXPECT_TRUE(missing.properties.empty());

    // With this switch on, the binding is just the node number and no properties are copied.
    executor.node_refs_only = true;
    EXPECT_EQ(std::get<BoundNodeRef>(materialize_node_binding(executor, 1)).node, 1u);
  }
}

// The first record has no title and reads "Null", which differs from the "Unknown" of a node that
// does not exist. The second shows that a title of another kind is rendered as text.
TEST(MaterializeNodeBinding, NamesAMissingTitleNull) {
  StableGraph slots;
  slots.add_node(node_test::own_record("Person", {}, Value::int64(1)));
  slots.add_node(node_test::own_record("Person", {}, Value::int64(2), Value::float64(2.5)));
  DirGraph graph = new_graph();
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  ASSERT_TRUE(graph.interner.intern("Person").has_value());
  PatternExecutor executor;
  executor.graph = &graph;
  EXPECT_EQ((*std::get<HeldNode>(materialize_node_binding(executor, 0))).title_text, "Null");
  EXPECT_EQ((*std::get<HeldNode>(materialize_node_binding(executor, 1))).title_text, "2.5");
}

TEST(MatcherEmitMatch, BindsEdgesPathsAndTheFixedPath) {
  PatternExecutor executor;
  executor.node_refs_only = true;
  NodePattern a;
  a.variable = "a";
  NodePattern b;
  b.variable = "b";
  NodePattern anonymous;
  EdgePattern r;
  r.variable = "r";
  EdgePattern plain;
  const std::string path_name = "__anon_vlpath_4";

  const PatternMatch start = matcher_start_match(executor, a, 3);
  ASSERT_EQ(start.bindings.size(), 1u);
  EXPECT_EQ(start.bindings[0].name, "a");
  EXPECT_TRUE(matcher_start_match(executor, anonymous, 3).bindings.empty());

  // A recorded single hop starts the fixed path at its from node; the next one appends.
  const PatternMatch first = matcher_emit_match(
      executor, start, MatchHop{&plain, &anonymous, nullptr, true}, BoundEdge{9, 3, 5, 40}, 5);
  ASSERT_TRUE(first.fixed_path.has_value());
  EXPECT_EQ(*first.fixed_path, (FixedPath{3, {{9, 5, 40}}}));
  EXPECT_EQ(first.bindings.size(), 1u);
  // Matches are extended by value: the result is a new match, and the one passed in can serve
  // other hops.
  const PatternMatch second = matcher_emit_match(executor, first, MatchHop{&r, &b, nullptr, true},
                                                 BoundEdge{9, 5, 6, 41}, 6);
  EXPECT_EQ(*second.fixed_path, (FixedPath{3, {{9, 5, 40}, {9, 6, 41}}}));
  ASSERT_EQ(second.bindings.size(), 3u);
  EXPECT_EQ(second.bindings[1].name, "r");
  EXPECT_EQ(second.bindings[2].name, "b");

  // An anonymous variable-length hop binds its path under the generated name.
  const PatternMatch third =
      matcher_emit_match(executor, second, MatchHop{&plain, &anonymous, &path_name, false},
                         BoundPath{{{9, 7, 42}}, 1, 6, 7}, 7);
  EXPECT_EQ(third.bindings.back().name, path_name);

  struct Case {
    const char* name;
    BindingValue value;
    bool reused;
  };
  // An edge is recognised by its number, whichever way it is walked: 41 is bound as r from 5 to 6
  // and tested from 6 to 5. Edge 40 is known through the fixed path, and 42 through the
  // variable-length path, where one shared step is enough. Node 6 was visited before, but
  // revisiting a node is no reuse of an edge.
  const std::vector<Case> cases{
      {"bound edge", BoundEdge{9, 6, 5, 41}, true},
      {"fixed path edge", BoundEdge{9, 5, 3, 40}, true},
      {"path step", BoundPath{{{9, 7, 50}, {9, 6, 42}}, 2, 7, 6}, true},
      {"fresh edge", BoundEdge{9, 7, 8, 43}, false},
      {"fresh path", BoundPath{{{9, 8, 43}}, 1, 7, 8}, false},
      {"node", BoundNodeRef{6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_reuses_edge(third, c.value), c.reused);
  }
}

TEST(MatcherPreboundNode, PrefersTheRowThenTheMatch) {
  ResultRow row;
  row.node_bindings.emplace_back("a", 11);
  PatternExecutor executor;
  executor.row = &row;
  NodePattern a;
  a.variable = "a";
  NodePattern b;
  b.variable = "b";
  // The row binds a to 11, which wins over the 9 in the match. For b the first entry is an edge
  // and is passed over in favour of node 8. A pattern without a variable has nothing to look up.
  const std::vector<MatchBinding> bindings{
      {"b", BoundEdge{1, 2, 3, 4}}, {"b", BoundNodeRef{8}}, {"a", BoundNodeRef{9}}};
  EXPECT_EQ(matcher_prebound_node(executor, a, bindings), 11u);
  EXPECT_EQ(matcher_prebound_node(executor, b, bindings), 8u);
  EXPECT_EQ(matcher_prebound_node(executor, NodePattern{}, bindings), std::nullopt);
}

}  // namespace
}  // namespace pattern_match_tests
}  // namespace tarnel::engine::cypher
