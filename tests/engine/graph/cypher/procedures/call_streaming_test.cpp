// A CALL that opens a query and feeds an aggregation hands its rows over one at a time: the
// answers, row for row, equal those of the same call joined to one row before it (made row by row
// and never folded into the aggregation), and the budget errors equal those of the call whose rows
// pass a WITH, on small graphs of every shape and on every backend.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace call_streaming_tests {
namespace {

using match_test::Backend;
using procedure_test::message_of;
using Texts = std::vector<std::string>;

struct Shape {
  const char* name;
  match_test::Graph graph;
};

match_test::Graph shape(std::uint32_t nodes,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  match_test::Graph g;
  for (std::uint32_t i = 0; i < nodes; ++i) {
    g.nodes.push_back({i % 2 == 0 ? "A" : "B", fmt::format("n{}", i), i});
  }
  for (const auto& [s, t] : edges) g.edges.push_back({s, t, "R", {}});
  return g;
}

std::vector<Shape> shapes() {
  return {
      {"empty graph", shape(0, {})},
      {"one isolated node", shape(1, {})},
      {"a self-loop only", shape(1, {{0, 0}})},
      {"isolated nodes beside an edge", shape(4, {{1, 2}})},
      {"a triangle with a tail, parallel and opposite edges and a self-loop",
       shape(6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {2, 3}, {3, 2}, {4, 4}})},
      {"two components and a star",
       shape(9, {{0, 1}, {1, 2}, {3, 4}, {5, 6}, {5, 7}, {5, 8}, {6, 7}})},
  };
}

// A procedure and the column it yields beside `node`.
struct Procedure {
  const char* call;
  const char* column;
};

constexpr Procedure kNodeProcedures[] = {
    {"pagerank()", "score"},
    {"pagerank({node_type: 'A'})", "score"},
    {"degree_centrality()", "score"},
    {"closeness_centrality()", "score"},
    {"betweenness_centrality()", "score"},
    {"connected_components()", "component"},
    {"k_core()", "coreness"},
    {"clustering_coefficient()", "coefficient"},
    {"eccentricity()", "eccentricity"},
};

// The rows as "cell | cell" texts in result order (reals in their shortest exact form), or the
// error's message.
Texts rows_of(const DirGraph& graph, const std::string& text, const ExecuteOptions& options = {}) {
  return procedure_test::rows_of(graph, text, options, true);
}

// The same aggregation over the rows of a CALL that opens the query (`tail` right after YIELD)
// and over those of the same CALL joined to one row before it, which are made row by row.
void expect_streamed_as_joined(const DirGraph& graph, const std::string& call,
                               const std::string& yield, const std::string& tail) {
  const std::string head = fmt::format("CALL {} YIELD {} ", call, yield);
  const Texts streamed = rows_of(graph, head + tail);
  const Texts whole = rows_of(graph, "UNWIND [0] AS joined_to " + head + tail);
  SCOPED_TRACE(head + tail);
  EXPECT_EQ(streamed, whole);
}

void expect_streamed_as_whole(const DirGraph& graph, const std::string& call,
                              const std::string& yield, const std::string& tail,
                              const ExecuteOptions& options = {}) {
  const std::string head = fmt::format("CALL {} YIELD {} ", call, yield);
  const Texts streamed = rows_of(graph, head + tail, options);
  const Texts whole = rows_of(graph, head + "WITH " + yield + " " + tail, options);
  SCOPED_TRACE(head + tail);
  EXPECT_EQ(streamed, whole);
}

TEST(CallStreaming, AggregatesEqualThoseOverTheWholeRows) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(s.graph, backend, dir);
      for (const Procedure& p : kNodeProcedures) {
        const std::string yield = fmt::format("node, {}", p.column);
        const std::string c = p.column;
        expect_streamed_as_joined(
            *graph, p.call, yield,
            fmt::format("RETURN count(*) AS n, sum({0}) AS s, min({0}) AS lo, "
                        "max({0}) AS hi, avg({0}) AS mean",
                        c));
        // Grouped by the node: one group per row, in row order, so the rows themselves agree.
        expect_streamed_as_joined(*graph, p.call, yield,
                                  fmt::format("RETURN node.name AS name, max({}) AS v", c));
        // Grouped by the value, with a top-k folded in.
        expect_streamed_as_joined(
            *graph, p.call, yield,
            fmt::format("RETURN {0} AS v, count(*) AS n ORDER BY v DESC LIMIT 2", c));
      }
      expect_streamed_as_joined(*graph, "triangle_count()", "triangles, transitivity",
                                "RETURN triangles, max(transitivity) AS t, count(*) AS n");
      expect_streamed_as_joined(*graph, "diameter()", "diameter",
                                "RETURN count(*) AS n, max(diameter) AS d");
    }
  }
}

TEST(CallStreaming, AggregatesReadStraightFromTheCallsColumnsEqualThoseOverTheRows) {
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(s.graph, backend, dir);
      for (const Procedure& p : kNodeProcedures) {
        const std::string c = p.column;
        // An alias names the column; the node column and a name two columns share are read
        // from the rows.
        expect_streamed_as_joined(*graph, p.call, fmt::format("node, {} AS v", c),
                                  "RETURN count(v) AS n, max(v) AS hi, sum(v) AS s");
        expect_streamed_as_joined(*graph, p.call, fmt::format("node AS v, {}", c),
                                  fmt::format("RETURN count(v) AS n, min({}) AS lo", c));
        expect_streamed_as_joined(
            *graph, p.call, fmt::format("{0}, {0} AS x", c),
            fmt::format("RETURN count(*) AS n, max({}) AS hi, sum(x) AS s", c));
        // Without the node column, and with the groups filtered by a WITH's WHERE.
        expect_streamed_as_joined(
            *graph, p.call, fmt::format("node, {}", c),
            fmt::format("RETURN count(*) AS n, sum({0}) AS s, min({0}) AS lo, max({0}) AS hi, "
                        "avg({0}) AS mean",
                        c));
        expect_streamed_as_joined(*graph, p.call, c,
                                  fmt::format("RETURN min({0}) AS lo, count({0}) AS n", c));
        expect_streamed_as_joined(
            *graph, p.call, fmt::format("node, {}", c),
            fmt::format("WITH count(*) AS n, sum({}) AS s WHERE n > 1 RETURN n, s", c));
      }
    }
  }
}

TEST(CallStreaming, AggregatesOverManyBlocksOfRowsEqualThoseOverTheRows) {
  // More rows than one block of the columns' reads and than the stop-test stride: a tree of
  // 9,000 nodes with a few cycles, every backend.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::uint32_t i = 1; i < 9'000; ++i) edges.emplace_back(i, (i - 1) / 3);
  for (std::uint32_t i = 0; i + 7 < 9'000; i += 997) edges.emplace_back(i, i + 7);
  const match_test::Graph big = shape(9'000, edges);
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(big, backend, dir);
    for (const Procedure& p : kNodeProcedures) {
      if (std::string_view(p.call).starts_with("closeness") ||
          std::string_view(p.call).starts_with("betweenness") ||
          std::string_view(p.call).starts_with("eccentricity")) {
        continue;  // all-pairs walks: slow on this many nodes, and their rows take no other path
      }
      const std::string c = p.column;
      expect_streamed_as_joined(
          *graph, p.call, fmt::format("node, {}", c),
          fmt::format("RETURN count(*) AS n, count({0}) AS k, sum({0}) AS s, min({0}) AS lo, "
                      "max({0}) AS hi, avg({0}) AS mean",
                      c));
      expect_streamed_as_joined(*graph, p.call, fmt::format("node, {} AS v", c),
                                "RETURN max(v) AS hi, count(*) AS n, min(v) AS lo");
      expect_streamed_as_joined(*graph, p.call, fmt::format("node, {}", c),
                                fmt::format("WITH node, {0} WHERE {0} > 0 RETURN count(*) AS n, "
                                            "max({0}) AS hi",
                                            c));
      expect_streamed_as_joined(
          *graph, p.call, fmt::format("node, {}", c),
          fmt::format("RETURN node.name AS name, {0} ORDER BY {0} DESC, name LIMIT 3", c));
      expect_streamed_as_joined(*graph, p.call, fmt::format("node, {}", c),
                                fmt::format("RETURN collect({0})[4095..4099] AS some", c));
    }
  }
}

TEST(CallStreaming, AggregatesNoRowOrderChangesEqualThoseOverTheRowsInOrder) {
  // Counts, and min and max of a bare name, without grouping: the rows may come in any order.
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(s.graph, backend, dir);
      for (const char* call : {"pagerank()", "pagerank({node_type: 'A'})",
                               "pagerank({node_type: 'B', where: 'true'})"}) {
        expect_streamed_as_joined(*graph, call, "node, score",
                                  "RETURN count(*) AS n, max(score) AS hi, min(score) AS lo");
        expect_streamed_as_joined(
            *graph, call, "node, score AS v",
            "RETURN count(v) AS n, count(DISTINCT v) AS d, min(node) AS first, max(v) AS hi");
        expect_streamed_as_joined(*graph, call, "node, score",
                                  "WITH max(score) AS hi, count(*) AS n WHERE n > 1 RETURN hi, n");
        // A sum's rounding depends on the order, so these keep the sorted rows.
        expect_streamed_as_joined(*graph, call, "node, score",
                                  "RETURN sum(score) AS s, max(score) AS hi");
      }
    }
  }
}

TEST(CallStreaming, PageRankOverNodeTypesAloneEqualsItsFilteredForm) {
  // A type-only scope is taken as the types' node list, the filtered form as a node set.
  const char* const kTypes[] = {"'A'", "['A', 'A']", "['B', 'A']", "['A', 'B', 'A']"};
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(s.name);
    for (const Backend backend : match_test::kBackends) {
      SCOPED_TRACE(match_test::backend_name(backend));
      fixtures::FixtureDir dir;
      const auto graph = match_test::make_graph(s.graph, backend, dir);
      for (const char* types : kTypes) {
        SCOPED_TRACE(types);
        const std::string tail = " YIELD node, score RETURN node.name AS name, score";
        const Texts listed =
            rows_of(*graph, fmt::format("CALL pagerank({{node_type: {}}})", types) + tail);
        const Texts filtered = rows_of(
            *graph, fmt::format("CALL pagerank({{node_type: {}, where: 'true'}})", types) + tail);
        EXPECT_EQ(listed, filtered);
      }
    }
  }
}

TEST(CallStreaming, GivesTheRowsOfTheWholeCall) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(shapes()[4].graph, Backend::Memory, dir);
  // Written out once, so the equality above is not of two equal faults.
  EXPECT_EQ(rows_of(*graph,
                    "CALL connected_components() YIELD node, component "
                    "RETURN component, count(*) AS n, min(node.name) AS first"),
            (Texts{"0 | 4 | \"n0\"", "1 | 1 | \"n4\"", "2 | 1 | \"n5\""}));
  EXPECT_EQ(rows_of(*graph, "CALL k_core() YIELD node, coreness AS c RETURN c, count(*) AS n"),
            (Texts{"2 | 3", "1 | 1", "0 | 2"}));
}

TEST(CallStreaming, KeepsTheBudgetOfTheWholeCall) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(shapes()[5].graph, Backend::Memory, dir);
  ExecuteOptions options;
  options.max_work_units = 8;
  const std::string expected =
      "error: Query produced 9 work units while executing CALL pagerank, exceeding the "
      "max_work_units budget of 8. Add a LIMIT clause or raise max_work_units.";
  EXPECT_EQ(rows_of(*graph, "CALL pagerank() YIELD node RETURN count(*) AS n", options),
            Texts{expected});
  expect_streamed_as_whole(*graph, "pagerank()", "node", "RETURN count(*) AS n", options);
  options.max_work_units = 9;
  expect_streamed_as_whole(*graph, "pagerank()", "node", "RETURN count(*) AS n", options);
}

TEST(CallStreaming, ReportsTheCallsErrors) {
  fixtures::FixtureDir dir;
  const auto graph = match_test::make_graph(shapes()[4].graph, Backend::Memory, dir);
  expect_streamed_as_whole(*graph, "pagerank({colour: 1})", "node", "RETURN count(*) AS n");
  expect_streamed_as_whole(*graph, "k_core()", "nodes", "RETURN count(*) AS n");
  ExecuteOptions cancelled;
  cancelled.cancel_flag.emplace();
  cancelled.cancel_flag->cancel();
  expect_streamed_as_whole(*graph, "pagerank()", "node", "RETURN count(*) AS n", cancelled);
}

}  // namespace
}  // namespace call_streaming_tests
}  // namespace tarnel::engine::cypher
