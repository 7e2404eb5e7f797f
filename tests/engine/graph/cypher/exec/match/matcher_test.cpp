/*
 * Runs small node-and-edge patterns through execute_pattern_with_fallback and compares the
 * matches, as texts, with lists worked out by hand. Each test builds a graph from an edge list and
 * drives it through MatchRun, whose executor keeps its settings from one match to the next, so a
 * test that matches several times changes or clears them in between. The cases cover malformed
 * chains, match limits and the repeated run, deadlines and cancellation, variable and edge
 * consistency, distinct targets and the row ceiling. Most run on the memory backend; the
 * consistency cases run on every one.
 */
#include "engine/graph/cypher/exec/match/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/match_text.h"

namespace tarnel::engine::cypher {
namespace matcher_tests {
namespace {

using match_test::Backend;

NodePattern node(std::optional<std::string> variable = {},
                 std::optional<std::string> type = std::nullopt) {
  NodePattern n;
  n.variable = std::move(variable);
  n.node_type = std::move(type);
  return n;
}

// Path information is off unless a test turns it on, so a plain edge adds nothing to the expected
// texts when it has no variable.
EdgePattern edge(std::optional<std::string> type = std::nullopt,
                 PatternDirection direction = PatternDirection::Outgoing,
                 std::optional<std::string> variable = {}) {
  EdgePattern e;
  e.connection_type = std::move(type);
  e.direction = direction;
  e.variable = std::move(variable);
  e.needs_path_info = false;
  return e;
}

// `count` nodes of type P; edges as given (type K).
match_test::Graph chain_graph(std::uint32_t count,
                              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  // Node i has age i, and edges are added in list order; the edge numbers in the expected texts,
  // such as #0, are positions in that list.
  match_test::Graph g;
  for (std::uint32_t i = 0; i < count; ++i) g.nodes.push_back({"P", "n" + std::to_string(i), i});
  for (const auto& [s, t] : edges) g.edges.push_back({s, t, "K", {}});
  return g;
}

// Owns everything a match needs. Members are destroyed in reverse order, so the executor goes
// before the graph it points to, and the graph before the directory it was built with.
struct MatchRun {
  fixtures::FixtureDir dir;
  std::unique_ptr<DirGraph> graph;
  PatternExecutor executor;

  MatchRun(const match_test::Graph& g, Backend backend) {
    graph = match_test::make_graph(g, backend, dir);
    executor.graph = graph.get();
    executor.node_refs_only = true;
  }
  Result<PatternMatches, std::string> match(const std::vector<PatternElement>& elements) {
    return execute_pattern_with_fallback(executor, elements);
  }
};

// A malformed chain must end in an error, not in the matches found so far. The graph has a path of
// two edges, so the late fault is met after a first hop that did find matches.
TEST(ExecutePatternWithFallback, ChecksTheChainHopByHop) {
  const match_test::Graph g = chain_graph(3, {{0, 1}, {1, 2}});
  struct Case {
    const char* name;
    std::vector<PatternElement> elements;
    std::string error;
  };
  const std::vector<Case> cases{
      {"starts with an edge", {edge(), node()}, kPatternMustStartWithNode},
      {"two nodes", {node(), node()}, kExpectedEdgeAfterNode},
      {"ends with an edge", {node(), edge()}, kEdgeNeedsTargetNode},
      {"edge after edge", {node(), edge(), edge()}, kExpectedNodeAfterEdge},
      {"late fault after a good hop", {node(), edge(), node(), node()}, kExpectedEdgeAfterNode},
  };
  MatchRun run(g, Backend::Memory);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run.match(c.elements);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  // An empty pattern is no error: it succeeds with no matches.
  const auto none = run.match({});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  // A node pattern alone never reports the chain texts.
  const auto single = run.match({node("a")});
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(match_test::match_texts(*single), (std::vector<std::string>{"a=0", "a=1", "a=2"}));
}

// With no hop after the start nodes, cutting the scan at the limit cannot lose a match, so the
// retry flag must stay down.
TEST(ExecutePatternWithFallback, CutsASingleNodeAtTheLimitWithoutASecondRun) {
  MatchRun run(chain_graph(20, {}), Backend::Memory);
  run.executor.max_matches = 5;
  const auto result = run.match({node("a")});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(match_test::match_texts(*result),
            (std::vector<std::string>{"a=0", "a=1", "a=2", "a=3", "a=4"}));
  EXPECT_FALSE(run.executor.retry_needed);
}

// Limiting the start nodes is a shortcut that can miss matches when many of them have no edge. The
// test checks both outcomes: too few matches bring a second run, enough matches do not.
TEST(ExecutePatternWithFallback, RepeatsACutRunThatLostMatches) {
  // Of the first 1,000 start nodes only three have an edge; the 100 after them all do.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges{{10, 0}, {500, 0}, {900, 0}};
  for (std::uint32_t i = 1000; i < 1100; ++i) edges.emplace_back(i, 0);
  MatchRun run(chain_graph(1100, edges), Backend::Memory);
  run.executor.max_matches = 10;
  const std::vector<PatternElement> pattern{node("a", "P"), edge("K"), node("b")};
  const auto result = run.match(pattern);
  ASSERT_TRUE(result.has_value());
  std::vector<std::string> expected{"a=10 b=0", "a=500 b=0", "a=900 b=0"};
  // Three early matches and seven from nodes 1000 to 1006 make up the limit of 10, so the list
  // stops there although 93 more nodes have an edge.
  for (std::uint32_t i = 1000; i < 1007; ++i) expected.push_back("a=" + std::to_string(i) + " b=0");
  EXPECT_EQ(match_test::match_texts(*result), expected);
  // The second run cleared the flag and raised nothing itself.
  EXPECT_FALSE(run.executor.retry_needed);

  // A cut run that already has its limit is kept, the flag left raised.
  run.executor.max_matches = 3;
  const auto full = run.match(pattern);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(match_test::match_texts(*full),
            (std::vector<std::string>{"a=10 b=0", "a=500 b=0", "a=900 b=0"}));
  EXPECT_TRUE(run.executor.retry_needed);
}

// The path edge has no variable but needs path information, so the matcher binds the path under a
// name of its own. Node 0 gives a walk of one hop and one of two, node 1 gives one, and node 2 has
// no outgoing edge.
TEST(ExecutePatternWithFallback, NamesAnonymousVariableLengthPaths) {
  MatchRun run(chain_graph(3, {{0, 1}, {1, 2}}), Backend::Memory);
  EdgePattern path = edge();
  path.var_length = std::pair{1, 2};
  path.needs_path_info = true;
  const auto result = run.match({node("a"), path, node("b")});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(match_test::match_texts(*result),
            (std::vector<std::string>{"a=0 __anon_vlpath_2=0~1[1] b=1",
                                      "a=0 __anon_vlpath_2=0~2[1,2] b=2",
                                      "a=1 __anon_vlpath_2=1~1[2] b=2"}));
}

TEST(ExecutePatternWithFallback, StopsAtTheNextHopOnceLate) {
  MatchRun run(chain_graph(3, {{0, 1}, {1, 2}}), Backend::Memory);
  ResultRow row;
  // Binds `a` to node 0 before matching, so the pattern starts from the row's node. The executor
  // keeps a pointer to the row, which has to outlive all three matches.
  row.node_bindings.emplace_back("a", 0);
  run.executor.row = &row;
  run.executor.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  const auto late = run.match({node("a"), edge(), node("b")});
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "Query timed out");
  // The deadline is lifted before the cancel flag is set, so the next error can come from the flag
  // alone.
  run.executor.deadline = Deadline::none();
  CancelFlag flag;
  flag.cancel();
  run.executor.cancel = flag;
  const auto cancelled = run.match({node("a"), edge(), node("b")});
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "Query cancelled");
  run.executor.cancel.reset();
  // With both stops cleared the same executor matches normally again: a stopped run leaves nothing
  // behind that spoils a later one.
  const auto anchored = run.match({node("a"), edge(), node("b"), edge(), node("c")});
  ASSERT_TRUE(anchored.has_value());
  EXPECT_EQ(match_test::match_texts(*anchored), (std::vector<std::string>{"a=0 b=1 c=2"}));
}

TEST(ExecutePatternWithFallback, KeepsVariablesAndEdgesConsistent) {
  // 0→1, 1→0, 1→2, 2→3, 4→3.
  const match_test::Graph g = chain_graph(5, {{0, 1}, {1, 0}, {1, 2}, {2, 3}, {4, 3}});
  struct Case {
    const char* name;
    std::vector<PatternElement> elements;
    std::vector<std::string> expected;  // sorted
  };
  // A repeated variable must meet the same node again, and it shows twice in the text. In the
  // second case an edge is printed in the direction walked, so edge 1, stored as 1→0, reads 0>1#1
  // when entered from 0. Going back from 1 to 0 is allowed over the other parallel edge, never
  // over the one just used, hence r=#0 with s=#1 but no r=#0 with s=#0.
  const std::vector<Case> cases{
      {"repeated variable closes a cycle",
       {node("a"), edge(), node("b"), edge(), node("a")},
       {"a=0 b=1 a=0", "a=1 b=0 a=1"}},
      {"an edge is not walked back",
       {node("a", "P"), edge(std::nullopt, PatternDirection::Both, "r"), node("b"),
        edge(std::nullopt, PatternDirection::Both, "s"), node("c")},
       {"a=0 r=0>1#0 b=1 s=1>0#1 c=0", "a=0 r=0>1#0 b=1 s=1>2#2 c=2", "a=0 r=0>1#1 b=1 s=1>0#0 c=0",
        "a=0 r=0>1#1 b=1 s=1>2#2 c=2", "a=1 r=1>0#0 b=0 s=0>1#1 c=1", "a=1 r=1>0#1 b=0 s=0>1#0 c=1",
        "a=1 r=1>2#2 b=2 s=2>3#3 c=3", "a=2 r=2>1#2 b=1 s=1>0#0 c=0", "a=2 r=2>1#2 b=1 s=1>0#1 c=0",
        "a=2 r=2>3#3 b=3 s=3>4#4 c=4", "a=3 r=3>2#3 b=2 s=2>1#2 c=1",
        "a=4 r=4>3#4 b=3 s=3>2#3 c=2"}},
  };
  for (const Backend backend : match_test::kBackends) {
    MatchRun run(g, backend);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      const auto result = run.match(c.elements);
      ASSERT_TRUE(result.has_value()) << result.error();
      // The table is const, so a copy is sorted to line up with the sorted matches whatever order
      // the rows are written in.
      std::vector<std::string> expected = c.expected;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(match_test::sorted_texts(*result), expected);
    }
  }
}

// Node 3 is reached through 1 and through 2 but reported once, and node 4 is reached yet left out
// because it is in the excluded set. One match remains of three walks.
TEST(ExecutePatternWithFallback, ReportsEachDistinctNodeOnce) {
  // Two walks 0→1→3 and 0→2→3, and 1→4; node 4 was produced already.
  const match_test::Graph g = chain_graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {1, 4}});
  MatchRun run(g, Backend::Memory);
  const std::unordered_set<std::uint32_t> produced{4};
  run.executor.distinct_node_var = "c";
  run.executor.exclude_nodes = &produced;
  const auto result = run.match({node("a"), edge(), node(), edge(), node("c")});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(match_test::match_texts(*result), (std::vector<std::string>{"a=0 c=3"}));
}

// Node 0 has 1,499 outgoing edges, well past the ceiling of 1,000. The error names 1024 rows, not
// 1001, so the count is not compared after every single row; a change to that interval changes
// this text.
TEST(ExecutePatternWithFallback, FailsPastTheMaterializationCeiling) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::uint32_t i = 1; i < 1500; ++i) edges.emplace_back(0, i);
  MatchRun run(chain_graph(1500, edges), Backend::Memory);
  run.executor.ceiling = MaterializationCeiling{"MATCH join", 1000};
  const auto result = run.match({node("a"), edge(), node("b")});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "Query materialized 1024 rows while executing MATCH join, exceeding the safety ceiling "
            "of 1000 rows that applies when no max_work_units is set. Add a LIMIT clause, or set "
            "an explicit max_work_units (per query: max_work_units=\u2026; per graph or session: "
            "set_default_max_work_units(\u2026)) to choose your own ceiling.");
}

}  // namespace
}  // namespace matcher_tests
}  // namespace tarnel::engine::cypher
