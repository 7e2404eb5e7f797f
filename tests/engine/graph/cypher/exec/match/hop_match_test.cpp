/*
 * Runs single and variable-length hops from one start node and compares what they reach with lists
 * worked out by hand. A small harness builds a graph on a chosen backend, prepares the hop inside
 * a read scope and matches it, giving either full results or the reached nodes alone. Results are
 * flattened to node, hop count and step count, which tells a search for reachable nodes from an
 * enumeration of walks. Further tests cover limits, edge conditions, cancels, deadlines, the
 * ceiling and the visited set that searches share.
 */
#include "engine/graph/cypher/exec/match/hop_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"

namespace tarnel::engine::cypher {
namespace hop_match_tests {
namespace {

using match_test::Backend;

// (reached node, hops or 1 for an edge, step count) per result, in result order.
using Reached = std::vector<std::tuple<std::uint32_t, std::uint64_t, std::size_t>>;

// A path gives its hops and the number of its stored steps; an edge becomes (node, 1, 0). A
// one-hop path without steps looks the same, so comparing these lists does not tell the two apart.
Reached reached_of(const HopResults& results) {
  Reached out;
  for (const auto& [node, value] : results) {
    if (const auto* path = std::get_if<BoundPath>(&value)) {
      out.emplace_back(node, path->hops, path->steps.size());
    } else {
      out.emplace_back(node, 1, 0);
    }
  }
  return out;
}

Reached sorted(Reached r) {
  std::sort(r.begin(), r.end());
  return r;
}

EdgePattern edge_of(PatternDirection direction, std::optional<std::string> type = std::nullopt,
                    std::optional<std::pair<std::uint64_t, std::uint64_t>> var_length = {},
                    bool needs_path_info = false) {
  EdgePattern e;
  e.direction = direction;
  e.connection_type = std::move(type);
  e.var_length = var_length;
  e.needs_path_info = needs_path_info;
  return e;
}

// Members are destroyed in reverse order, so the built graph goes before the directory it was
// built with. The visited set lives as long as the harness and is handed to each run, so a search
// must not be misled by the marks of an earlier one.
struct Hop {
  const match_test::Graph* graph;
  Backend backend;
  fixtures::FixtureDir dir;
  std::unique_ptr<DirGraph> dir_graph;
  PatternExecutor executor;
  VisitedSet visited;

  Hop(const match_test::Graph& g, Backend b) : graph(&g), backend(b) {
    dir_graph = match_test::make_graph(g, b, dir);
    executor.graph = dir_graph.get();
    executor.node_refs_only = true;
  }

  // The scope opens before the hop is prepared and closes after the hop is destroyed, so preparing
  // and matching both happen inside it. The limit counts only if limited is set, and prebound
  // names the one node that may be reached.
  Result<HopResults, std::string> run(std::uint32_t start, const EdgePattern& edge,
                                      const NodePattern& target = {}, bool limited = false,
                                      std::uint64_t limit = 0,
                                      std::optional<std::uint32_t> prebound = {}) {
    const auto scope = arena_begin_read(dir_graph->backend);
    const PreparedHop hop(executor, edge, target);
    return match_prepared_hop(hop, start, limited, limit, prebound, visited);
  }

  // Takes no limit and no pre-bound target. A node reached by several walks is repeated, as it is
  // in the full results.
  Result<std::vector<std::uint32_t>, std::string> run_ends(std::uint32_t start,
                                                           const EdgePattern& edge,
                                                           const NodePattern& target = {}) {
    const auto scope = arena_begin_read(dir_graph->backend);
    const PreparedHop hop(executor, edge, target);
    return match_prepared_hop_ends(hop, start, false, 0, std::nullopt, visited);
  }
};

match_test::Graph graph_of(std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>> edges,
                           std::uint32_t nodes) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    // The type follows the parity of the index, which gives the target type case its answer: of
    // the nodes reached from 3, 5 is Odd while 4 and 6 are Even.
    g.nodes.push_back({i % 2 == 0 ? "Even" : "Odd", "n" + std::to_string(i), i});
  }
  // An edge's index is its place in the given list, which the test of edge bindings relies on.
  for (const auto& [s, t, type] : edges) g.edges.push_back({s, t, type, {}});
  return g;
}

TEST(MatchPreparedHop, FollowsTheHopRulesOnEveryBackend) {
  // Triangle 0→1→2→0; diamond 3→4→6, 3→5→6; self-loop on 7 plus 7→8; 9—10 alone.
  const match_test::Graph g = graph_of({{0, 1, "R"},
                                        {1, 2, "R"},
                                        {2, 0, "R"},
                                        {3, 4, "R"},
                                        {3, 5, "R"},
                                        {4, 6, "R"},
                                        {5, 6, "R"},
                                        {7, 7, "R"},
                                        {7, 8, "S"},
                                        {9, 10, "S"}},
                                       11);
  NodePattern odd;
  odd.node_type = "Odd";
  struct Case {
    const char* name;
    std::uint32_t start;
    EdgePattern edge;
    NodePattern target;
    Reached expected;  // sorted
  };
  // From 3, reachability lists 6 once at 2 hops, while the enumeration lists it twice, through 4
  // and through 5. A minimum of 0 yields the start with 0 hops even for an unknown type. Around
  // the triangle the start comes back at 3 hops, but from 9 it does not, since the one edge to 10
  // may not be walked again. From 7 over all types the walks are 7-7, 7-8 and 7-7-8, with the loop
  // used at most once in each.
  const std::vector<Case> cases{
      {"unknown type yields nothing", 0, edge_of(PatternDirection::Outgoing, "NOPE"), {}, {}},
      {"unknown type with minimum 0 yields the start",
       0,
       edge_of(PatternDirection::Outgoing, "NOPE", std::pair{0, 2}),
       {},
       {{0, 0, 0}}},
      {"self-loop once without direction",
       7,
       edge_of(PatternDirection::Both, "R"),
       {},
       {{7, 1, 0}}},
      {"self-loop and a peer", 7, edge_of(PatternDirection::Both), {}, {{7, 1, 0}, {8, 1, 0}}},
      {"triangle reach",
       0,
       edge_of(PatternDirection::Outgoing, "R", std::pair{1, 2}),
       {},
       {{1, 1, 0}, {2, 2, 0}}},
      {"triangle reach back with three hops",
       0,
       edge_of(PatternDirection::Outgoing, "R", std::pair{1, 3}),
       {},
       {{0, 3, 0}, {1, 1, 0}, {2, 2, 0}}},
      {"diamond reach",
       3,
       edge_of(PatternDirection::Outgoing, "R", std::pair{1, 2}),
       {},
       {{4, 1, 0}, {5, 1, 0}, {6, 2, 0}}},
      {"diamond walks",
       3,
       edge_of(PatternDirection::Outgoing, "R", std::pair{1, 2}, true),
       {},
       {{4, 1, 1}, {5, 1, 1}, {6, 2, 2}, {6, 2, 2}}},
      {"undirected reach does not walk back",
       9,
       edge_of(PatternDirection::Both, "S", std::pair{1, 3}),
       {},
       {{10, 1, 0}}},
      {"undirected cycle reports the start",
       0,
       edge_of(PatternDirection::Both, "R", std::pair{1, 3}),
       {},
       {{0, 3, 0}, {1, 1, 0}, {2, 1, 0}}},
      {"target type",
       3,
       edge_of(PatternDirection::Outgoing, "R", std::pair{1, 2}),
       odd,
       {{5, 1, 0}}},
      {"incoming", 6, edge_of(PatternDirection::Incoming, "R"), {}, {{4, 1, 0}, {5, 1, 0}}},
      {"minimum two walks",
       3,
       edge_of(PatternDirection::Both, "R", std::pair{2, 2}, true),
       {},
       {{6, 2, 2}, {6, 2, 2}}},
      {"self-loop walked once without direction",
       7,
       edge_of(PatternDirection::Both, "R", std::pair{1, 3}, true),
       {},
       {{7, 1, 1}}},
      {"self-loop walked once among other edges",
       7,
       edge_of(PatternDirection::Both, std::nullopt, std::pair{1, 3}, true),
       {},
       {{7, 1, 1}, {8, 1, 1}, {8, 2, 2}}},
      {"self-loop reached by a walk",
       8,
       edge_of(PatternDirection::Both, std::nullopt, std::pair{1, 3}, true),
       {},
       {{7, 1, 1}, {7, 2, 2}}},
      {"self-loop walked in its one direction",
       7,
       edge_of(PatternDirection::Incoming, "R", std::pair{1, 2}, true),
       {},
       {{7, 1, 1}}},
  };
  for (const Backend backend : match_test::kBackends) {
    Hop hop(g, backend);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      const auto results = hop.run(c.start, c.edge, c.target);
      ASSERT_TRUE(results.has_value()) << results.error();
      // Both sides are sorted because the table fixes no order among the results.
      EXPECT_EQ(sorted(reached_of(*results)), sorted(c.expected));
      // The ends alone, for a caller that only counts: the same nodes in the same order.
      const auto ends = hop.run_ends(c.start, c.edge, c.target);
      ASSERT_TRUE(ends.has_value()) << ends.error();
      std::vector<std::uint32_t> nodes;
      for (const auto& entry : *results) nodes.push_back(entry.first);
      EXPECT_EQ(*ends, nodes);
    }
  }
}

TEST(MatchPreparedHop, SingleHopBindsTheEdgeFromTheStart) {
  const match_test::Graph g = graph_of({{0, 1, "R"}, {2, 0, "R"}}, 3);
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Hop hop(g, backend);
    EdgePattern edge = edge_of(PatternDirection::Both, "R");
    edge.variable = "r";
    const auto results = hop.run(0, edge);
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u);
    const std::uint64_t r = InternedKey::of("R").value();
    // The second edge is stored as 2→0, yet its binding puts the start 0 before the peer 2. The
    // last field is the edge's index, 0 or 1.
    EXPECT_EQ(std::get<BoundEdge>((*results)[0].second), (BoundEdge{r, 0, 1, 0}));
    EXPECT_EQ(std::get<BoundEdge>((*results)[1].second), (BoundEdge{r, 0, 2, 1}));
    // A pre-bound target keeps only that peer; a limit stops after the first result.
    const auto bound = hop.run(0, edge, {}, false, 0, 2u);
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(reached_of(*bound), (Reached{{2, 1, 0}}));
    const auto limited = hop.run(0, edge, {}, true, 1);
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->size(), 1u);
  }
}

TEST(MatchPreparedHop, ReachabilityLimitStopsAtTheFirstReachedNode) {
  const match_test::Graph g = graph_of({{0, 1, "R"}, {1, 2, "R"}, {0, 3, "R"}}, 4);
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Hop hop(g, backend);
    const auto results =
        hop.run(0, edge_of(PatternDirection::Outgoing, "R", std::pair{1, 3}), {}, true, 1);
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 1u);
    // Nodes 1 and 3 are both one hop away and either may be the result; node 2, at two hops, may
    // not.
    EXPECT_EQ(std::get<1>(reached_of(*results)[0]), 1u);
  }
}

TEST(MatchPreparedHop, ExhaustedCycleSearchEqualsTheEnumeration) {
  // 0 hangs off a clique of seven nodes through one edge, so no walk returns to 0 and the cycle
  // search spends its whole budget.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>> edges{{0, 1, "R"}};
  // Taking b above a adds each pair once, 21 edges in all, which is enough for an undirected hop.
  for (std::uint32_t a = 1; a <= 7; ++a) {
    for (std::uint32_t b = a + 1; b <= 7; ++b) edges.emplace_back(a, b, "R");
  }
  const match_test::Graph g = graph_of(edges, 8);
  Hop hop(g, Backend::Memory);
  const auto reach = hop.run(0, edge_of(PatternDirection::Both, "R", std::pair{1, 8}));
  const auto walks = hop.run(0, edge_of(PatternDirection::Both, "R", std::pair{1, 8}, true));
  ASSERT_TRUE(reach.has_value());
  ASSERT_TRUE(walks.has_value());
  EXPECT_GT(walks->size(), 1000u);
  // Only 7 nodes can be reached, yet both calls must agree on over 1,000 entries, in order and in
  // step counts: once its cycle search is spent, the first call gives one entry per walk, as the
  // enumeration does.
  EXPECT_EQ(reached_of(*reach), reached_of(*walks));
}

TEST(MatchPreparedHop, CompiledEdgeConditionsOnlyOnTheGeneralPath) {
  match_test::Graph g = graph_of({}, 3);
  g.edges.push_back({0, 1, "R", {{"w", Value::int64(1)}}});
  g.edges.push_back({0, 2, "R", {{"w", Value::int64(5)}}});
  // This condition, w > 2, keeps the edge to 2, and the one below, w < 2, keeps the edge to 1, so
  // the reached node tells which was applied.
  RelEdgeFilter heavy{EdgeFilterPredicate::Property{"w", EdgeFilterOp::Gt, Value::int64(2)},
                      EdgeFilterAnchor::Source};
  PropertyConditions light{{"w", PropertyCondition::LessThan{Value::int64(2)}}};
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    Hop hop(g, backend);
    EdgePattern anonymous = edge_of(PatternDirection::Outgoing, "R");
    anonymous.edge_filter = heavy;
    EdgePattern named = anonymous;
    named.variable = "r";
    // Walked from 2 against its direction, the edge 0→2 has the peer 0 as its start node, so the
    // condition holds and 0 is reached.
    EdgePattern walked_back = edge_of(PatternDirection::Incoming, "R");
    walked_back.edge_filter =
        RelEdgeFilter{EdgeFilterPredicate::StartNodeIsPeer{}, EdgeFilterAnchor::Source};
    EdgePattern with_properties = edge_of(PatternDirection::Outgoing, "R");
    with_properties.properties = light;
    // Every backend applies the condition, the disk graph's neighbour lists included.
    EXPECT_EQ(reached_of(*hop.run(0, anonymous)), (Reached{{2, 1, 0}}));
    EXPECT_EQ(reached_of(*hop.run(0, named)), (Reached{{2, 1, 0}}));
    EXPECT_EQ(reached_of(*hop.run(2, walked_back)), (Reached{{0, 1, 0}}));
    EXPECT_EQ(reached_of(*hop.run(0, with_properties)), (Reached{{1, 1, 0}}));
    // Variable-length expansions leave the compiled condition to the planner's guarantees.
    EdgePattern variable = edge_of(PatternDirection::Outgoing, "R", std::pair{1, 1});
    // The condition would drop the edge with w 1, so node 1 in the expected list means it was not
    // applied, even for a range of exactly one hop.
    variable.edge_filter = heavy;
    EXPECT_EQ(sorted(reached_of(*hop.run(0, variable))), (Reached{{1, 1, 0}, {2, 1, 0}}));
  }
}

TEST(MatchPreparedHop, StopsWhenTheQueryIsCancelled) {
  const match_test::Graph g = graph_of({{0, 1, "R"}, {1, 0, "R"}}, 2);
  Hop hop(g, Backend::Memory);
  CancelFlag flag;
  flag.cancel();
  hop.executor.cancel = flag;
  // The reachability search checks at its 512th pop: a long walk is needed to reach it.
  match_test::Graph chain = graph_of({}, 600);
  // The 599 edges in a line put all 600 nodes within the range of 1,000 hops, enough to get past
  // the 512th pop.
  for (std::uint32_t i = 0; i + 1 < 600; ++i) chain.edges.push_back({i, i + 1, "R", {}});
  Hop long_hop(chain, Backend::Memory);
  long_hop.executor.cancel = flag;
  const auto results =
      long_hop.run(0, edge_of(PatternDirection::Outgoing, "R", std::pair{1, 1000}));
  ASSERT_FALSE(results.has_value());
  EXPECT_EQ(results.error(), "Query cancelled");
  // The cancel flag stays raised, and the deadline is still the one reported. The run below asks
  // for path info, so it tests the enumeration rather than the reachability search.
  long_hop.executor.deadline = Deadline::at(Deadline::Clock::now() - std::chrono::seconds(1));
  const auto late =
      long_hop.run(0, edge_of(PatternDirection::Outgoing, "R", std::pair{2, 1000}, true));
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "Query timed out");
  // A short search finishes before its first check.
  EXPECT_TRUE(hop.run(0, edge_of(PatternDirection::Outgoing, "R", std::pair{1, 3})).has_value());
}

TEST(MatchPreparedHop, EnumerationFailsPastTheCeiling) {
  match_test::Graph chain = graph_of({}, 40);
  for (std::uint32_t i = 0; i + 1 < 40; ++i) chain.edges.push_back({i, i + 1, "R", {}});
  Hop hop(chain, Backend::Memory);
  // Walks of 2 to 39 hops would give 38 matches, so the ceiling of 5 is passed early, and the text
  // names 6, the first count above it.
  hop.executor.ceiling = MaterializationCeiling{"MATCH join", 5};
  const auto results = hop.run(0, edge_of(PatternDirection::Outgoing, "R", std::pair{2, 50}, true));
  ASSERT_FALSE(results.has_value());
  EXPECT_EQ(
      results.error(),
      "Query materialized 6 rows while executing MATCH join, exceeding the safety ceiling of 5 "
      "rows that applies when no max_work_units is set. Add a LIMIT clause, or set an "
      "explicit max_work_units (per query: max_work_units=\u2026; per graph or session: "
      "set_default_max_work_units(\u2026)) to choose your own ceiling.");
}

TEST(VisitedSet, GenerationWrapsAfter255Searches) {
  const match_test::Graph g = graph_of({{0, 1, "R"}, {1, 2, "R"}}, 3);
  Hop hop(g, Backend::Memory);
  // One set serves 600 searches, more than two rounds of 255. A search that took old marks for its
  // own would reach fewer than the 2 nodes.
  for (int i = 0; i < 600; ++i) {
    const auto results = hop.run(0, edge_of(PatternDirection::Outgoing, "R", std::pair{1, 2}));
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u) << "search " << i;
    // A slot that was never marked holds 0, as dense[4] does below, so under a generation of 0
    // unmarked slots would look visited.
    ASSERT_NE(hop.visited.generation, 0);
  }
  VisitedSet set;
  set.sparse = {5, 9};
  // The marks 5 and 9 move from the sparse list to the dense array under generation 1. The array
  // must cover 9 although 4 is passed, hence at least 10 slots, and slot 4 stays unmarked.
  visited_set_densify(set, 4);
  EXPECT_TRUE(set.sparse.empty());
  EXPECT_EQ(set.generation, 1);
  EXPECT_GE(set.dense.size(), 10u);
  EXPECT_EQ(set.dense[9], 1);
  EXPECT_EQ(set.dense[4], 0);
}

}  // namespace
}  // namespace hop_match_tests
}  // namespace tarnel::engine::cypher
