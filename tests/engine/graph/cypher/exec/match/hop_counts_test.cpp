/*
 * Checks the shortcuts for short patterns: counting the far ends of one hop from a bound end,
 * deciding whether a hop is simple enough for a given row, and counting two-hop paths from an
 * anchor. The tables of counts run on each backend over one four-node graph, so a result that
 * depends on storage is reported under the backend's name. The path count must also equal the
 * number of matches the general matcher finds, and must give up on a passed deadline or a cancel.
 */
#include "engine/graph/cypher/exec/match/hop_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace hop_counts_tests {
namespace {

using match_test::Backend;

// 0 P, 1 P (also labelled Q), 2 Q, 3 P;
// e0 0→1 R {w 1}, e1 0→1 R {w 5}, e2 0→2 S, e3 2→2 R, e4 1→2 R, e5 3→0 R.
match_test::Graph count_graph() {
  match_test::Graph g;
  g.nodes = {{"P", "n0", 0}, {"P", "n1", 1}, {"Q", "n2", 2}, {"P", "n3", 3}};
  g.edges = {{0, 1, "R", {{"w", Value::int64(1)}}},
             {0, 1, "R", {{"w", Value::int64(5)}}},
             {0, 2, "S", {}},
             {2, 2, "R", {}},
             {1, 2, "R", {}},
             {3, 0, "R", {}}};
  // Node 1 keeps P as its type and gets Q as a secondary label, so a test for Q has to find it
  // besides node 2, whose type is Q.
  g.secondary = {{"Q", {1}}};
  return g;
}

NodePattern node(const char* variable, std::optional<std::string> type = std::nullopt) {
  NodePattern n;
  if (variable != nullptr) n.variable = variable;
  n.node_type = std::move(type);
  return n;
}

// No type leaves both type fields unset, one type fills connection_type alone, and two or more
// fill connection_types as well, with the first repeated in connection_type. {"R", "R"} is
// therefore passed on as a list of two equal names.
EdgePattern edge(std::vector<std::string> types, PatternDirection direction,
                 const char* variable = nullptr) {
  EdgePattern e;
  if (types.size() == 1) e.connection_type = types[0];
  if (types.size() > 1) {
    e.connection_type = types[0];
    e.connection_types = types;
  }
  e.direction = direction;
  if (variable != nullptr) e.variable = variable;
  return e;
}

// Holds for w > 2: e1 with w 5 passes, e0 with w 1 does not, and neither does an edge without w.
RelEdgeFilter heavy() {
  return {EdgeFilterPredicate::Property{"w", EdgeFilterOp::Gt, Value::int64(2)},
          EdgeFilterAnchor::Source};
}

NodePattern named(const char* variable, const char* name) {
  NodePattern n = node(variable);
  n.properties = PropertyConditions{{"name", PropertyCondition::Equals{Value::string(name)}}};
  return n;
}

NodePattern two_labels(const char* variable, const char* type, const char* extra) {
  NodePattern n = node(variable, type);
  n.extra_labels = {extra};
  return n;
}

constexpr auto kOut = PatternDirection::Outgoing;
constexpr auto kIn = PatternDirection::Incoming;
constexpr auto kBoth = PatternDirection::Both;

// The result has two layers: an error of the call, and an optional count that is empty when the
// call declines the pattern. It does so for two hops, a variable length, or bindings that hold
// both ends or neither; that differs from a count of 0.
TEST(ExpandOneHopTargets, CountsEdgesOrDistinctPeersOffTheBoundEnd) {
  EdgePattern filtered = edge({"R"}, kOut);
  filtered.edge_filter = heavy();
  EdgePattern var_length = edge({"R"}, kOut);
  var_length.var_length = std::pair{1, 2};
  struct Case {
    const char* name;
    std::vector<PatternElement> pattern;
    Bindings<std::uint32_t> bound;
    bool distinct;
    std::optional<std::uint64_t> expected;
  };
  // From node 0, e0 and e1 make 2 edges but 1 distinct peer, and S adds e2 for 3. At node 2
  // without direction the self-loop e3 counts once beside e4, giving 2. Node 1 carries both P and
  // Q, so with the filter those two far labels give 1, while Q and S give 0. Node 3's one outgoing
  // edge e5 has no w, so the filtered count there is 0.
  const std::vector<Case> cases{
      {"outgoing edges", {node("a"), edge({"R"}, kOut), node("b")}, {{"a", 0}}, false, 2},
      {"parallel edges to one peer",
       {node("a"), edge({"R"}, kOut), node("b")},
       {{"a", 0}},
       true,
       1},
      {"bound last end walks incoming",
       {node("a"), edge({"R"}, kOut), node("b")},
       {{"b", 1}},
       false,
       2},
      {"self-loop once without direction",
       {node("a"), edge({"R"}, kBoth), node("b")},
       {{"a", 2}},
       false,
       2},
      {"repeated type is one type",
       {node("a"), edge({"R", "R"}, kOut), node("b")},
       {{"a", 0}},
       false,
       2},
      {"several types", {node("a"), edge({"R", "S"}, kOut), node("b")}, {{"a", 0}}, false, 3},
      {"far type", {node("a"), edge({}, kIn), node("b", "P")}, {{"a", 0}}, false, 1},
      {"far secondary label", {node("a"), edge({"R"}, kOut), node("b", "Q")}, {{"a", 0}}, false, 2},
      {"compiled edge condition", {node("a"), filtered, node("b")}, {{"a", 0}}, false, 1},
      {"edge condition and far type", {node("a"), filtered, node("b", "P")}, {{"a", 0}}, false, 1},
      {"edge condition and far secondary label",
       {node("a"), filtered, node("b", "Q")},
       {{"a", 0}},
       true,
       1},
      {"edge condition and two far labels",
       {node("a"), filtered, two_labels("b", "P", "Q")},
       {{"a", 0}},
       false,
       1},
      {"edge condition and a far label no peer has",
       {node("a"), filtered, two_labels("b", "Q", "S")},
       {{"a", 0}},
       false,
       0},
      {"edge condition on an edge without the property",
       {node("a"), filtered, node("b", "P")},
       {{"a", 3}},
       false,
       0},
      {"far property condition",
       {node("a"), edge({}, kBoth), named("b", "n3")},
       {{"a", 0}},
       false,
       1},
      {"both ends bound",
       {node("a"), edge({"R"}, kOut), node("b")},
       {{"a", 0}, {"b", 1}},
       false,
       std::nullopt},
      {"no end bound", {node("a"), edge({"R"}, kOut), node("b")}, {}, false, std::nullopt},
      {"variable length", {node("a"), var_length, node("b")}, {{"a", 0}}, false, std::nullopt},
      {"two hops",
       {node("a"), edge({"R"}, kOut), node("b"), edge({"R"}, kOut), node("c")},
       {{"a", 0}},
       false,
       std::nullopt},
  };
  const QueryParams params;
  for (const Backend backend : match_test::kBackends) {
    // Declared before the graph, so the directory is destroyed after it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(count_graph(), backend, dir);
    const auto executor = new_cypher_executor(*graph, params, Deadline::none());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      const auto count = expand_one_hop_targets(*executor, c.pattern, c.bound, c.distinct);
      ASSERT_TRUE(count.has_value()) << count.error();
      EXPECT_EQ(*count, c.expected);
    }
  }
}

// The row already binds node a, edge r and the value x. The false cases each break one condition:
// a label on the bound start, far properties that read a row value or another node, a variable
// already taken, an edge property map, or no far end. A far end with a label and a literal
// property stays simple.
TEST(PatternIsSimpleHop, NeedsAPlainAnchoredHop) {
  ResultRow row;
  row.node_bindings.emplace_back("a", 0);
  row.edge_bindings.emplace_back("r", EdgeBinding{0, 1, 0});
  row.projected.emplace_back("x", Value::int64(1));
  NodePattern labelled = node("a", "Person");
  NodePattern by_var = node("b");
  by_var.properties = PropertyConditions{{"k", PropertyCondition::EqualsVar{"x"}}};
  NodePattern by_prop = node("b");
  by_prop.properties = PropertyConditions{{"k", PropertyCondition::EqualsNodeProp{"a", "k"}}};
  NodePattern person = node("b", "Person");
  person.properties = PropertyConditions{{"age", PropertyCondition::Equals{Value::int64(30)}}};
  EdgePattern with_props = edge({"R"}, kOut);
  // The map is set but holds no condition; that alone makes the hop not simple.
  with_props.properties = PropertyConditions{};
  struct Case {
    const char* name;
    std::vector<PatternElement> pattern;
    bool expected;
  };
  const std::vector<Case> cases{
      {"bound bare start and labelled far end", {node("a"), edge({"R"}, kOut), person}, true},
      {"bound start written with a label", {labelled, edge({"R"}, kOut), node("b")}, false},
      {"far end takes a variable", {node("a"), edge({"R"}, kOut), by_var}, false},
      {"far end takes a node property", {node("a"), edge({"R"}, kOut), by_prop}, false},
      {"projected node variable", {node("a"), edge({"R"}, kOut), node("x")}, false},
      {"bound edge variable", {node("a"), edge({"R"}, kOut, "r"), node("b")}, false},
      {"edge property map", {node("a"), with_props, node("b")}, false},
      {"two elements", {node("a"), edge({"R"}, kOut)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pattern_is_simple_hop(c.pattern, row), c.expected);
  }
}

// The anchor binds the first node, or the last one when reverse is set, and the hops are walked
// from that end. An edge may serve only one hop of a path, while nodes may repeat.
TEST(CountTwoHopPaths, CountsWalksThatUseNoEdgeTwice) {
  EdgePattern filtered = edge({"R"}, kOut);
  filtered.edge_filter = heavy();
  struct Case {
    const char* name;
    std::vector<PatternElement> pattern;
    std::uint32_t anchor;
    bool reverse;
    std::uint64_t expected;
  };
  // Forward from 0, e0 or e1 and then e4 give 2. In reverse from 2, e4 then e0 or e1 give 2 and e3
  // then e4 gives 1, while e3 twice is refused, so 3. Without direction from 0, e0 goes on by e1
  // or e4, and e1 by e0 or e4, so 4; e5 ends at node 3, which has no other edge. A pattern of one
  // hop gives 0, not an error.
  const std::vector<Case> cases{
      {"forward",
       {node("a"), edge({"R"}, kOut), node("m"), edge({"R"}, kOut), node("c")},
       0,
       false,
       2},
      {"reverse skips the self-loop walked twice",
       {node("a"), edge({"R"}, kOut), node("m"), edge({"R"}, kOut), node("c")},
       2,
       true,
       3},
      {"middle type",
       {node("a"), edge({"R"}, kOut), node("m", "Q"), edge({"R"}, kOut), node("c")},
       0,
       false,
       2},
      {"far type",
       {node("a"), edge({"R"}, kOut), node("m"), edge({"R"}, kOut), node("c", "P")},
       0,
       false,
       0},
      {"without direction",
       {node("a"), edge({"R"}, kBoth), node("m"), edge({"R"}, kBoth), node("c")},
       0,
       false,
       4},
      {"compiled edge condition",
       {node("a"), filtered, node("m"), edge({"R"}, kOut), node("c")},
       0,
       false,
       1},
      {"far property condition in reverse",
       {named("a", "n0"), edge({"R"}, kOut), node("m"), edge({"R"}, kOut), node("c")},
       2,
       true,
       2},
      {"not two hops", {node("a"), edge({"R"}, kOut), node("m")}, 0, false, 0},
  };
  const QueryParams params;
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(count_graph(), backend, dir);
    const auto executor = new_cypher_executor(*graph, params, Deadline::none());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      const auto count = count_two_hop_paths(*executor, c.pattern, c.anchor, c.reverse);
      ASSERT_TRUE(count.has_value()) << count.error();
      EXPECT_EQ(*count, c.expected);
    }
  }
}

TEST(CountTwoHopPaths, EqualsTheMatchesOfTheUnfusedPattern) {
  // The second pattern has no match from any anchor: from node 2 the ways back to n2 are e3 twice
  // or e4 twice. A count that let an edge repeat would give 2 there.
  const std::vector<std::vector<PatternElement>> patterns{
      {node("a"), edge({"R"}, kBoth, "r"), node("m"), edge({"R"}, kBoth, "s"), node("c")},
      {node("a"), edge({"R"}, kIn, "r"), node("m"), edge({"R"}, kBoth, "s"), named("c", "n2")},
  };
  const QueryParams params;
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(count_graph(), backend, dir);
    const auto executor = new_cypher_executor(*graph, params, Deadline::none());
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      for (std::uint32_t anchor = 0; anchor < 4; ++anchor) {
        SCOPED_TRACE(std::string(match_test::backend_name(backend)) + " pattern " +
                     std::to_string(p) + " from " + std::to_string(anchor));
        // The matcher gets its anchor through a row that binds a, the counter gets it as an
        // argument. The row is passed by address, so it has to outlive the run.
        ResultRow row;
        row.node_bindings.emplace_back("a", anchor);
        PatternExecutor matcher;
        matcher.graph = graph.get();
        matcher.row = &row;
        matcher.node_refs_only = true;
        const auto matches = execute_pattern_with_fallback(matcher, patterns[p]);
        ASSERT_TRUE(matches.has_value());
        const auto count = count_two_hop_paths(*executor, patterns[p], anchor, false);
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ(*count, matches->size());
      }
    }
  }
}

// The count touches only a few edges here, so both stops must be noticed even in a small amount of
// work, and they are returned as errors rather than as a partial count.
TEST(CountTwoHopPaths, StopsWithTheLongTexts) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(count_graph(), Backend::Memory, dir);
  const QueryParams params;
  const std::vector<PatternElement> pattern{node("a"), edge({"R"}, kOut), node("m"),
                                            edge({"R"}, kOut), node("c")};
  const auto late = new_cypher_executor(
      *graph, params, Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1)));
  const auto timed_out = count_two_hop_paths(*late, pattern, 0, false);
  ASSERT_FALSE(timed_out.has_value());
  EXPECT_EQ(timed_out.error(), kQueryTimeoutText);
  // Without a deadline, the cancel is the one thing that can stop this run.
  const auto cancelled = new_cypher_executor(*graph, params, Deadline::none());
  CancelFlag flag;
  flag.cancel();
  cancelled->cancel = flag;
  const auto stopped = count_two_hop_paths(*cancelled, pattern, 0, false);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), kQueryCancelled);
}

}  // namespace
}  // namespace hop_counts_tests
}  // namespace tarnel::engine::cypher
