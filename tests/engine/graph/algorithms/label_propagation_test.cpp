// Label propagation: the in-place sweeps, the count and tie rules, parallel edges and self-loops,
// the storage and general paths, and the stop on the deadline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/label_propagation.h"
#include "tests/engine/graph/algorithms/community_test_graph.h"

namespace tarnel::engine::algorithms {
namespace label_propagation_tests {
namespace {

using algorithm_test::on_every_backend;
using community_test::passed_deadline;
using community_test::text;
using community_test::unit_graph;

std::string communities(const DirGraph& graph, const LabelPropagationParams& params) {
  const auto result = community_label_propagation(graph, params);
  if (!result) return "error: " + fmt_engine_error(result.error());
  if (!result->levels.empty()) return "levels";
  return text(result->final);
}

TEST(LabelPropagation, SweepsOnEveryBackend) {
  struct Case {
    const char* name;
    match_test::Graph graph;
    std::uint64_t max_iterations;
    std::string expected;
  };
  const Case cases[] = {
      {"no sweep: singletons in node order", unit_graph(3, {{0, 1}, {1, 2}}), 0, "[0 1 2]"},
      // a takes b's label; b keeps its own, the first touched.
      {"one edge", unit_graph(2, {{0, 1}}), 100, "[0 0]"},
      // a takes 1; b sees 1 and 2 once each and keeps 1; c takes 1.
      {"a path", unit_graph(3, {{0, 1}, {1, 2}}), 100, "[0 0 0]"},
      {"an isolated node keeps its label", unit_graph(3, {{0, 1}}), 100, "[0 0 1]"},
      // After one sweep: n0 takes 3; n1 sees 2, 3 and takes 2; n2 sees 2 (n1), 3 and keeps 2;
      // n3 sees 3, 2, 2 and takes 2 by count, not the first touched.
      {"the most frequent label wins", unit_graph(4, {{0, 3}, {1, 2}, {1, 3}, {2, 3}}), 1,
       "[0 1 1 1]"},
      // Counted once, 1-3 ties with 0-3 at n3 and n3 keeps the first touched; counted three times
      // it would split the graph in two.
      {"parallel edges count once", unit_graph(4, {{1, 3}, {0, 2}, {3, 0}, {1, 3}, {1, 3}}), 100,
       "[0 0 0 0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(c.graph, [&](const DirGraph& graph) {
      LabelPropagationParams params;
      params.max_iterations = c.max_iterations;
      EXPECT_EQ(communities(graph, params), c.expected);
      params.scope.emplace();
      for (std::uint32_t i = 0; i < c.graph.nodes.size(); ++i) params.scope->insert(i);
      EXPECT_EQ(communities(graph, params), c.expected);
    });
  }
}

TEST(LabelPropagation, ASelfLoopCountsOnTheGeneralPathOnly) {
  // n1 has a self-loop: on the general path it counts its own label 1 before n2's 2 and keeps it;
  // the storage path leaves the loop out and n1 joins n2.
  const match_test::Graph g = unit_graph(3, {{2, 0}, {2, 1}, {1, 1}});
  for (const match_test::Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    LabelPropagationParams params;
    EXPECT_EQ(communities(*graph, params),
              backend == match_test::Backend::Memory ? "[0 1 0]" : "[0 0 0]");
    params.scope = NodeSet{0, 1, 2};
    EXPECT_EQ(communities(*graph, params), "[0 1 0]");
  }
}

TEST(LabelPropagation, TypesAndScopeChooseTheEdges) {
  const match_test::Graph g =
      algorithm_test::graph_of(4, {{0, 1, "R"}, {1, 2, "S"}, {2, 3, "R"}, {3, 0, "S"}});
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> types;
    std::optional<NodeSet> scope;
    std::string expected;
  };
  const Case cases[] = {
      {"one type", std::vector<std::string>{"R"}, std::nullopt, "[0 0 1 1]"},
      {"the other type", std::vector<std::string>{"S"}, std::nullopt, "[0 1 1 0]"},
      {"no type", std::vector<std::string>{}, std::nullopt, "[0 1 2 3]"},
      {"scoped", std::nullopt, NodeSet{1, 2}, "[0 0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    on_every_backend(g, [&](const DirGraph& graph) {
      LabelPropagationParams params;
      params.connection_types = c.types;
      params.scope = c.scope;
      EXPECT_EQ(communities(graph, params), c.expected);
    });
  }
}

TEST(LabelPropagation, StopsBeforeTheFirstSweepOnAPassedDeadline) {
  on_every_backend(unit_graph(3, {{0, 1}}), [](const DirGraph& graph) {
    LabelPropagationParams params;
    params.deadline = passed_deadline();
    const std::string timed_out =
        "error: " + fmt_engine_error(EngineError::execution(call_timeout_error()));
    EXPECT_EQ(communities(graph, params), timed_out);
    params.max_iterations = 0;
    EXPECT_EQ(communities(graph, params), "[0 1 2]");
    CallDeadline cancelled;
    cancelled.cancel = CancelFlag{};
    cancelled.cancel->cancel();
    params.deadline = cancelled;
    params.max_iterations = 5;
    EXPECT_EQ(communities(graph, params), timed_out);
  });
}

TEST(LabelPropagation, NoNodesNoEntries) {
  on_every_backend(unit_graph(0, {}),
                   [](const DirGraph& graph) { EXPECT_EQ(communities(graph, {}), "[]"); });
  on_every_backend(unit_graph(2, {{0, 1}}), [](const DirGraph& graph) {
    LabelPropagationParams params;
    params.scope = NodeSet{};
    EXPECT_EQ(communities(graph, params), "[]");
  });
}

}  // namespace
}  // namespace label_propagation_tests
}  // namespace tarnel::engine::algorithms
