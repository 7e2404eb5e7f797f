/*
 * Checks the helpers that carry bindings between a row and the pattern matcher: what the row and
 * the anchors fix before matching, how a match is written back into a row, and which edges a match
 * uses. Rows, patterns and matches are built by hand with no graph behind them, so the node and
 * edge numbers need not exist anywhere. Binding lists are compared in order, and an empty optional
 * means that there is nothing to add to the row's own nodes.
 */
#include "engine/graph/cypher/exec/match/match_row_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"

namespace tarnel::engine::cypher {
namespace match_row_bindings_tests {
namespace {

using NodeList = Bindings<std::uint32_t>;

NodePattern node(std::string variable) {
  NodePattern pattern;
  pattern.variable = std::move(variable);
  return pattern;
}

EdgePattern edge(std::string variable, PatternDirection direction, bool var_length = false) {
  EdgePattern pattern;
  pattern.variable = std::move(variable);
  pattern.direction = direction;
  // The range makes the edge variable-length, so its variable stands for a walk and not for a
  // single relationship.
  if (var_length) pattern.var_length = std::pair<std::uint64_t, std::uint64_t>{1, 3};
  return pattern;
}

Value relationship(std::uint32_t id, std::uint32_t start, std::uint32_t end) {
  RelValue rel;
  rel.id = id;
  rel.start_id = start;
  rel.end_id = end;
  rel.rel_type = "R";
  return Value::relationship(std::move(rel));
}

Value node_value(std::uint32_t index) {
  NodeValue value;
  // Promotion reads this id as the node index, so node_value(4) projected as b pre-binds b to node
  // 4.
  value.id = index;
  value.labels = {"Person"};
  return Value::node(std::move(value));
}

TEST(MergeNodeAnchors, AddsOnlyTheAnchorsTheRowDoesNotBind) {
  struct Case {
    std::string name;
    std::vector<NodeAnchor> anchors;
    NodeList row;
    std::optional<NodeList> expected;
  };
  // A list is returned when at least one anchor is new: the row's nodes first, then the new
  // anchors. With row x=3 and anchors y=9, x=7, z=1, x is skipped and the list is x=3, y=9, z=1. A
  // name given twice keeps its first node, so y=9 stays and y=4 is dropped.
  const std::vector<Case> cases = {
      {"no anchors", {}, {{"x", 3}}, std::nullopt},
      {"row binding wins over an anchor for another node", {{"x", 7}}, {{"x", 3}}, std::nullopt},
      {"empty row always gets a list", {{"x", 7}}, {}, NodeList{{"x", 7}}},
      {"unbound anchors follow the row in anchor order",
       {{"y", 9}, {"x", 7}, {"z", 1}},
       {{"x", 3}},
       NodeList{{"x", 3}, {"y", 9}, {"z", 1}}},
      {"a repeated anchor name is added once", {{"y", 9}, {"y", 4}}, {}, NodeList{{"y", 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merge_node_anchors(c.anchors, c.row), c.expected);
  }
}

TEST(AddNewBindingName, AddsANamedUnboundNodeOnce) {
  const NodeList row_nodes = {{"a", 1}};
  const PatternElement named = node("b");
  const PatternElement bound = node("a");
  const PatternElement anonymous = NodePattern{};
  const PatternElement an_edge = edge("r", PatternDirection::Outgoing);

  // The list starts out absent. A null element, a bound name, an unnamed node and an edge must
  // leave it absent and not create a copy of the row's nodes.
  std::optional<NodeList> added;
  add_new_binding_name(row_nodes, added, nullptr, 5);
  add_new_binding_name(row_nodes, added, &bound, 5);
  add_new_binding_name(row_nodes, added, &anonymous, 5);
  add_new_binding_name(row_nodes, added, &an_edge, 5);
  EXPECT_EQ(added, std::nullopt);

  // The first real addition copies the row's a=1 and appends b=5. The second call finds b in the
  // list, so its 6 is ignored.
  add_new_binding_name(row_nodes, added, &named, 5);
  add_new_binding_name(row_nodes, added, &named, 6);
  EXPECT_EQ(added, (NodeList{{"a", 1}, {"b", 5}}));
}

TEST(PromoteRowNodesForPattern, PreBindsWhatTheRowHoldsForThePattern) {
  struct Case {
    std::string name;
    std::vector<PatternElement> elements;
    ResultRow row;
    std::optional<NodeList> expected;
  };
  ResultRow projected_string;
  projected_string.projected = {{"a", Value::string("x")}};
  ResultRow projected_node;
  // The row lists b before a, while the expected list has a first: the order comes from the
  // pattern.
  projected_node.projected = {{"b", node_value(4)}, {"a", Value::node_ref(2)}};
  ResultRow projected_rel;
  // The relationship runs from node 1 to node 2. An outgoing edge puts 1 on a, the left element;
  // an incoming one puts 2 there. Without a direction either end could be a, so nothing is bound
  // in advance.
  projected_rel.projected = {{"r", relationship(10, 1, 2)}};
  ResultRow bound_edge;
  bound_edge.node_bindings = {{"a", 8}};
  // The edge starts at 5, but the row binds a to 8. The bound node is not replaced; b alone is
  // filled in, with the edge's end 6.
  bound_edge.edge_bindings = {{"r", EdgeBinding{.from = 5, .to = 6, .edge = 3}}};
  ResultRow bound_node_and_value;
  bound_node_and_value.node_bindings = {{"a", 3}};
  bound_node_and_value.projected = {{"a", node_value(9)}};

  const std::vector<Case> cases = {
      {"projected String is not pre-bound", {node("a")}, projected_string, std::nullopt},
      {"projected Node and NodeRef in pattern order",
       {node("a"), edge("r", PatternDirection::Outgoing), node("b")},
       projected_node,
       NodeList{{"a", 2}, {"b", 4}}},
      {"a node bound by the row is left alone", {node("a")}, bound_node_and_value, std::nullopt},
      {"incoming relationship binds its target first",
       {node("a"), edge("r", PatternDirection::Incoming), node("b")},
       projected_rel,
       NodeList{{"a", 2}, {"b", 1}}},
      {"outgoing relationship binds its source first",
       {node("a"), edge("r", PatternDirection::Outgoing), node("b")},
       projected_rel,
       NodeList{{"a", 1}, {"b", 2}}},
      {"undirected relationship binds nothing",
       {node("a"), edge("r", PatternDirection::Both), node("b")},
       projected_rel,
       std::nullopt},
      {"variable-length edge never pre-binds",
       {node("a"), edge("r", PatternDirection::Outgoing, true), node("b")},
       projected_rel,
       std::nullopt},
      {"bound edge pre-binds only the unbound end",
       {node("a"), edge("r", PatternDirection::Outgoing), node("b")},
       bound_edge,
       NodeList{{"a", 8}, {"b", 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(promote_row_nodes_for_pattern(c.elements, c.row), c.expected);
  }
}

TEST(CloneBindingRow, CopiesEveryListAndSharesNothing) {
  ResultRow row;
  row.node_bindings = {{"a", 1}, {"b", 2}};
  row.edge_bindings = {{"r", EdgeBinding{.from = 1, .to = 2, .edge = 7}}};
  row.path_bindings = {
      {"p", PathBinding{.steps = {{.type_key = 4, .node = 2, .edge = 7}}, .hops = 1, .start = 1}}};
  row.projected = {{"x", Value::list({Value::int64(1), Value::int64(2)})}};

  ResultRow copy = clone_binding_row(row);
  EXPECT_EQ(copy.node_bindings, row.node_bindings);
  EXPECT_EQ(copy.edge_bindings, row.edge_bindings);
  EXPECT_EQ(copy.path_bindings, row.path_bindings);
  ASSERT_EQ(copy.projected.size(), 1u);
  EXPECT_EQ(copy.projected[0].second.as_list().size(), 2u);

  // These changes reach into the nested step list and into an existing binding. Either would show
  // up in the source row if the two shared storage.
  copy.path_bindings[0].second.steps.push_back({.type_key = 4, .node = 3, .edge = 8});
  bindings_insert_node(copy.node_bindings, "a", 9);
  EXPECT_EQ(row.path_bindings[0].second.steps.size(), 1u);
  EXPECT_EQ(*row.node_binding("a"), 1u);
}

TEST(RowBindMatch, BindsInPlaceAndKeepsOnlyTheLastFixedPath) {
  ResultRow row;
  bindings_insert_node(row.node_bindings, "a", 1);
  bindings_insert_node(row.node_bindings, "z", 9);
  PatternMatch first;
  first.fixed_path = FixedPath{1, {PathStep{4, 2, 7}}};
  first.bindings = {{"a", BoundNodeRef{1}}, {"b", BoundNodeRef{2}}};
  PatternMatch second;
  second.fixed_path = FixedPath{5, {PathStep{4, 6, 8}}};
  second.bindings = {{"a", BoundNodeRef{5}}, {"r", BoundEdge{4, 5, 6, 8}}};
  // Rebinding a overwrites its value where it stands, z is untouched, and b survives because the
  // second match does not mention it: a=5, z=9, b=2. The path without a name has one slot under
  // kFixedPathName, so the second walk, from 5 to 6, replaces the first.
  row_bind_match(row, first);
  row_bind_match(row, second);
  EXPECT_EQ(row.node_bindings, (NodeList{{"a", 5}, {"z", 9}, {"b", 2}}));
  ASSERT_EQ(row.path_bindings.size(), 1u);
  EXPECT_EQ(row.path_bindings[0].first, kFixedPathName);
  EXPECT_EQ(row.path_bindings[0].second, (PathBinding{{PathStep{4, 6, 8}}, 1, 5}));
  // The match's edge has four numbers and the row's has three: the leading type key 4 is not kept.
  EXPECT_EQ(*bindings_get_edge(row.edge_bindings, "r"), (EdgeBinding{5, 6, 8}));
}

TEST(MatchEdgeIds, ListsEachEdgeOnceInFixedPathThenBindingOrder) {
  PatternMatch match;
  // The fixed path gives 7 and 9. Then r repeats 7, the node has no edge, and p adds 3 but repeats
  // 9, which leaves 7, 9, 3.
  match.fixed_path = FixedPath{1, {PathStep{4, 2, 7}, PathStep{4, 3, 9}}};
  match.bindings = {{"r", BoundEdge{4, 1, 2, 7}},
                    {"a", BoundNodeRef{1}},
                    {"p", BoundPath{{PathStep{4, 5, 3}, PathStep{4, 6, 9}}, 2, 3, 6}}};
  EXPECT_EQ(match_edge_ids(match), (std::vector<std::uint32_t>{7, 9, 3}));
}

}  // namespace
}  // namespace match_row_bindings_tests
}  // namespace tarnel::engine::cypher
