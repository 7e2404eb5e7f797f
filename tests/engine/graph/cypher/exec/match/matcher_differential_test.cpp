// The pattern matcher against itself: one fixture graph opened on the memory, mapped and disk
// backends gives the same matches, and a hop run on the query pool gives the sequential matches
// in the same order. ctest runs this suite again under TARNEL_QUERY_THREADS=1 and =4 (the pool is
// sized once per process).

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graph/cypher/exec/match/matcher.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/match_text.h"

namespace tarnel::engine::cypher {
namespace matcher_differential_tests {
namespace {

using match_test::Backend;

// A null `variable` leaves the node anonymous, so it adds no binding to the match texts; an absent
// `type` puts no type condition on it.
NodePattern node(const char* variable, std::optional<std::string> type = std::nullopt) {
  NodePattern n;
  if (variable != nullptr) n.variable = variable;
  n.node_type = std::move(type);
  return n;
}

// `var_length` holds the least and greatest number of hops, so {1, 3} accepts walks of one, two or
// three edges; without it the edge is a single hop. `needs_path_info` is assigned on every call,
// so no pattern below depends on the default in EdgePattern.
EdgePattern edge(std::optional<std::string> type, PatternDirection direction,
                 const char* variable = nullptr,
                 std::optional<std::pair<std::uint64_t, std::uint64_t>> var_length = {},
                 bool needs_path_info = false) {
  EdgePattern e;
  e.connection_type = std::move(type);
  e.direction = direction;
  if (variable != nullptr) e.variable = variable;
  e.var_length = var_length;
  e.needs_path_info = needs_path_info;
  return e;
}

constexpr auto kOut = PatternDirection::Outgoing;
constexpr auto kIn = PatternDirection::Incoming;
constexpr auto kBoth = PatternDirection::Both;

// Twelve people and places: a ring of KNOWS, a few LIVES_IN, a self-loop and parallel edges.
match_test::Graph fixture() {
  match_test::Graph g;
  // Ages run from 20 to 27, which the age condition below relies on to split the people in half;
  // the cities get age 0 and fail it.
  for (std::uint32_t i = 0; i < 8; ++i)
    g.nodes.push_back({"Person", "p" + std::to_string(i), 20 + i});
  for (std::uint32_t i = 8; i < 12; ++i) g.nodes.push_back({"City", "c" + std::to_string(i), 0});
  // The modulo closes the ring: person 7 knows person 0. The `since` values run from 2000 to 2007,
  // one per ring edge.
  for (std::uint32_t i = 0; i < 8; ++i) {
    g.edges.push_back({i, (i + 1) % 8, "KNOWS", {{"since", Value::int64(2000 + i)}}});
  }
  // Two parallel edges from 0 to 2, told apart by index and `since`. They are the only ones dated
  // before 2000, so the compiled edge condition below selects exactly this pair. The self-loop on
  // 3 has no `since`, which makes the edge conditions meet a missing property too.
  g.edges.push_back({0, 2, "KNOWS", {{"since", Value::int64(1990)}}});
  g.edges.push_back({0, 2, "KNOWS", {{"since", Value::int64(1991)}}});
  g.edges.push_back({3, 3, "KNOWS", {}});
  // Persons i and i + 4 share a city, for example 0 and 4 both live in node 8, so every city has
  // two incoming edges.
  for (std::uint32_t i = 0; i < 8; ++i) g.edges.push_back({i, 8 + i % 4, "LIVES_IN", {}});
  // Node 5 stays a Person and carries Mayor as a second label, so a pattern asking for Mayor has
  // to look beyond the primary type.
  g.secondary = {{"Mayor", {5}}};
  return g;
}

TEST(MatcherDifferential, BackendsGiveTheSameMatches) {
  // Accepts persons 4 to 7, whose ages are 24 to 27.
  NodePattern old_enough = node("b");
  old_enough.properties =
      PropertyConditions{{"age", PropertyCondition::GreaterOrEqual{Value::int64(24)}}};
  NodePattern named_x = node("c");
  named_x.properties = PropertyConditions{{"name", PropertyCondition::Equals{Value::string("p6")}}};
  // Accepts the four ring edges dated 2004 to 2007, which start at persons 4 to 7.
  EdgePattern recent = edge("KNOWS", kOut, "r");
  recent.properties =
      PropertyConditions{{"since", PropertyCondition::GreaterThan{Value::int64(2003)}}};
  // The condition sits in `edge_filter` here, not in `properties`, so this case covers the other
  // way an edge can be restricted. With kBoth the two old edges are reachable from 0 as well as
  // from 2.
  EdgePattern filtered = edge("KNOWS", kBoth, "r");
  filtered.edge_filter =
      RelEdgeFilter{EdgeFilterPredicate::Property{"since", EdgeFilterOp::Lt, Value::int64(2000)},
                    EdgeFilterAnchor::Source};
  NodePattern mayor = node("m", "Mayor");
  const std::map<std::string, std::vector<PatternElement>> patterns{
      {"typed hop", {node("a", "Person"), edge("KNOWS", kOut, "r"), node("b")}},
      {"untyped hop", {node("a"), edge(std::nullopt, kOut), node("b")}},
      {"edge-driven start", {node(nullptr), edge("LIVES_IN", kOut), node("c", "City")}},
      {"both directions", {node("a", "Person"), edge("KNOWS", kBoth, "r"), node("b")}},
      {"incoming", {node("a", "City"), edge("LIVES_IN", kIn), node("b")}},
      {"reachability",
       {node("a", "Person"), edge("KNOWS", kOut, nullptr, std::pair{1, 3}), node("b")}},
      {"undirected reachability",
       {node("a", "Person"), edge("KNOWS", kBoth, nullptr, std::pair{1, 2}), node("b")}},
      {"walks with paths",
       {node("a", "Person"), edge("KNOWS", kBoth, "p", std::pair{1, 3}, true), node("b")}},
      {"zero-length walks",
       {node("a", "City"), edge("KNOWS", kOut, "p", std::pair{0, 2}, true), node("b")}},
      {"node conditions",
       {node("a", "Person"), edge("KNOWS", kOut), old_enough,
        edge(std::nullopt, kBoth, nullptr, std::pair{1, 3}), named_x}},
      {"edge conditions", {node("a"), recent, node("b")}},
      {"compiled edge condition", {node("a"), filtered, node("b")}},
      {"secondary label", {node("a", "Person"), edge("KNOWS", kBoth), mayor}},
      {"chain with fixed path",
       {node("a", "Person"), edge("KNOWS", kOut, nullptr, {}, true), node("b"),
        edge("LIVES_IN", kOut, nullptr, {}, true), node("c")}},
  };
  // Filled during the Memory pass and read by the later ones, so Memory has to come first in
  // kBackends: operator[] would hand a backend that ran earlier an empty list to compare with.
  std::map<std::string, std::vector<std::string>> memory_results;
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    for (const auto& [name, elements] : patterns) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + name);
      PatternExecutor executor;
      executor.graph = graph.get();
      executor.node_refs_only = true;
      const auto matches = execute_pattern_with_fallback(executor, elements);
      ASSERT_TRUE(matches.has_value()) << matches.error();
      // Sorting drops the match order from the comparison but keeps duplicates, so a backend that
      // reports a match twice or loses one of two equal matches still fails.
      const auto texts = match_test::sorted_texts(*matches);
      if (backend == Backend::Memory) {
        // Without this check a pattern that matches nothing would agree on all backends and test
        // nothing.
        EXPECT_FALSE(texts.empty());
        memory_results[name] = texts;
      } else {
        EXPECT_EQ(texts, memory_results[name]);
      }
    }
  }
}

// Leaves `node_refs_only` at its default, unlike the other tests here, so the bindings hold whole
// nodes whose contents can be compared across backends.
TEST(MatcherDifferential, BackendsMaterialiseTheSameNodes) {
  std::vector<std::vector<BoundNode>> per_backend;
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture(), backend, dir);
    PatternExecutor executor;
    executor.graph = graph.get();
    const auto matches = execute_pattern_with_fallback(
        executor, {node("a", "Person"), edge("LIVES_IN", kOut), node("c")});
    ASSERT_TRUE(matches.has_value());
    std::vector<BoundNode> nodes;
    for (const PatternMatch& m : *matches) {
      // The edge has no variable, so the bindings are nodes alone; std::get would throw on a
      // binding of another kind.
      for (const MatchBinding& b : m.bindings) nodes.push_back(*std::get<HeldNode>(b.value));
    }
    // Match order may differ between backends, so nodes are lined up by index. Cities appear
    // twice, but copies of one node are interchangeable.
    std::sort(nodes.begin(), nodes.end(),
              [](const BoundNode& x, const BoundNode& y) { return x.node < y.node; });
    per_backend.push_back(std::move(nodes));
  }
  // Eight LIVES_IN edges with two bound nodes each. The loops below index by this size, so a
  // mismatch has to end the test.
  ASSERT_EQ(per_backend[0].size(), 16u);
  for (std::size_t b = 1; b < per_backend.size(); ++b) {
    ASSERT_EQ(per_backend[b].size(), per_backend[0].size());
    for (std::size_t i = 0; i < per_backend[0].size(); ++i) {
      SCOPED_TRACE(std::to_string(b) + " node " + std::to_string(i));
      const BoundNode& want = per_backend[0][i];
      const BoundNode& got = per_backend[b][i];
      EXPECT_EQ(got.node, want.node);
      EXPECT_EQ(got.type_name, want.type_name);
      EXPECT_EQ(got.title_text, want.title_text);
      EXPECT_TRUE(value_eq(got.id, want.id));
      ASSERT_EQ(got.properties.size(), want.properties.size());
      // Equal sizes and every wanted key present together mean that the key sets are the same, so
      // checking one direction is enough.
      for (const auto& [key, value] : want.properties) {
        ASSERT_TRUE(got.properties.contains(key)) << key;
        EXPECT_TRUE(value_eq(got.properties.at(key), value)) << key;
      }
    }
  }
}

// 9,000 nodes, each with an R edge to the next and an S edge to 7 i mod 9,000: every hop of the
// patterns below starts from a frontier of 9,000 partial matches.
match_test::Graph wide() {
  match_test::Graph g;
  constexpr std::uint32_t kNodes = 9'000;
  for (std::uint32_t i = 0; i < kNodes; ++i) g.nodes.push_back({"N", "n", i % 50});
  for (std::uint32_t i = 0; i < kNodes; ++i) {
    g.edges.push_back({i, (i + 1) % kNodes, "R", {}});
    // 7 and 9,000 share no factor, so each node has exactly one incoming S edge. Nodes that are
    // multiples of 1,500, such as 0, get a self-loop.
    g.edges.push_back({i, (7 * i) % kNodes, "S", {}});
  }
  return g;
}

// Runs each pattern twice on the same graph, once with the default frontier threshold and once
// with one that cannot be reached, and compares the two lists as they come.
TEST(MatcherDifferential, ParallelHopsKeepTheSequentialOrder) {
  NodePattern young = node("c");
  // Ages repeat every 50 nodes, so 1,800 of the 9,000 pass and the end-node condition drops most
  // walks.
  young.properties = PropertyConditions{{"age", PropertyCondition::LessThan{Value::int64(10)}}};
  const std::vector<std::pair<const char*, std::vector<PatternElement>>> patterns{
      {"two hops", {node("a"), edge("R", kOut, "r"), node("b"), edge("S", kBoth), node("c")}},
      {"variable length", {node("a", "N"), edge("R", kOut, nullptr, std::pair{1, 3}), young}},
      {"walks", {node("a"), edge(std::nullopt, kOut, "p", std::pair{2, 2}, true), node("c")}},
  };
  for (const Backend backend : {Backend::Memory, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(wide(), backend, dir);
    for (const auto& [name, elements] : patterns) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + name);
      PatternExecutor parallel;
      parallel.graph = graph.get();
      parallel.node_refs_only = true;
      const auto pooled = execute_pattern_with_fallback(parallel, elements);
      ASSERT_TRUE(pooled.has_value()) << pooled.error();
      PatternExecutor sequential;
      sequential.graph = graph.get();
      sequential.node_refs_only = true;
      // No frontier reaches the largest size_t, so this executor runs its hops sequentially.
      sequential.parallel_hop_frontier = std::numeric_limits<std::size_t>::max();
      const auto alone = execute_pattern_with_fallback(sequential, elements);
      ASSERT_TRUE(alone.has_value()) << alone.error();
      ASSERT_FALSE(pooled->empty());
      // The texts are deliberately left unsorted: sorting would hide a pool that joins its results
      // in the wrong order.
      EXPECT_EQ(match_test::match_texts(*pooled), match_test::match_texts(*alone));
    }
  }
}

// Combines the pool with the two settings that make hops drop targets: one report per distinct
// `c`, and none for nodes already produced.
TEST(MatcherDifferential, ParallelDistinctTargetsSkipProducedNodes) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(wide(), Backend::Memory, dir);
  const std::unordered_set<std::uint32_t> produced{2, 3};
  const std::vector<PatternElement> elements{node("a"), edge("R", kOut), node("c")};
  std::vector<std::vector<std::string>> results;
  for (const bool pooled : {true, false}) {
    PatternExecutor executor;
    executor.graph = graph.get();
    executor.node_refs_only = true;
    executor.distinct_node_var = "c";
    // The executor keeps a pointer, so `produced` is declared outside the loop and outlives both
    // executors.
    executor.exclude_nodes = &produced;
    if (!pooled) executor.parallel_hop_frontier = std::numeric_limits<std::size_t>::max();
    const auto matches = execute_pattern_with_fallback(executor, elements);
    ASSERT_TRUE(matches.has_value());
    results.push_back(match_test::match_texts(*matches));
  }
  // R is a ring, so each node is the target of one edge and distinctness removes nothing; the two
  // missing matches are the excluded nodes 2 and 3.
  EXPECT_EQ(results[0].size(), 8'998u);
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
}  // namespace matcher_differential_tests
}  // namespace tarnel::engine::cypher
