// The graph-algorithm procedures through the read entry: their configuration keys, row shapes and
// YIELD columns on every backend.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/procedures/procedure_test_graph.h"

namespace tarnel::engine::cypher {
namespace algorithm_adapters_tests {
namespace {

using match_test::Backend;

// The expected text is either a rendered table or an error line, so failing queries sit in the
// same tables as successful ones.
struct Case {
  const char* name;
  std::string query;
  std::string expected;
};

// n0:A → n1:A → n2:B by R, n2 → n3:B by S; node i has age i.
match_test::Graph chain() {
  match_test::Graph g;
  for (std::int64_t i = 0; i < 4; ++i) {
    g.nodes.push_back({i < 2 ? "A" : "B", fmt::format("n{}", i), i});
  }
  g.edges.push_back({0, 1, "R", {}});
  g.edges.push_back({1, 2, "R", {}});
  g.edges.push_back({2, 3, "S", {}});
  return g;
}

// "col, col: [cell, cell] ..." with texts unquoted and reals in their shortest exact form, or
// "error: <message>".
std::string table_of(const DirGraph& graph, const std::string& query) {
  auto result = execute_read(graph, query, {});
  // A failed query becomes ordinary text and is compared like any other result.
  if (!result) return "error: " + procedure_test::message_of(result.error());
  std::string out;
  for (std::size_t i = 0; i < result->columns.size(); ++i) {
    out += (i == 0 ? "" : ", ") + result->columns[i];
  }
  // The colon follows the column names even when there are no rows, so an empty result still shows
  // its columns.
  out += ":";
  for (const auto& row : result->rows) {
    out += " [";
    for (std::size_t i = 0; i < row.size(); ++i) {
      const Value& v = row[i];
      out += i == 0 ? "" : ", ";
      if (v.kind() == ValueKind::Float64) {
        const double x = v.as_float64();
        // A whole number gets one decimal, so the real 2.0 cannot be mistaken for the integer 2;
        // that is why scores print as 1.0 and coreness as 1. Other reals print in full, such as
        // 0.6666666666666666. The conversion to an integer needs a value within the 64-bit range,
        // which these small scores keep to.
        out += x == static_cast<double>(static_cast<std::int64_t>(x)) ? fmt::format("{:.1f}", x)
                                                                      : fmt::format("{}", x);
      } else if (v.kind() == ValueKind::String) {
        out += v.as_string();
      } else {
        out += format_value(v, kTimestampFormatSeconds);
      }
    }
    out += "]";
  }
  return out;
}

// Runs the same cases on each backend against the same expected text, so row order and ties must
// agree between backends too. The graph is built once per backend and shared by its cases.
void run_cases(const match_test::Graph& g, std::span<const Case> cases) {
  for (const Backend backend : match_test::kBackends) {
    SCOPED_TRACE(match_test::backend_name(backend));
    // Declared before the graph, so the directory is destroyed after the graph that was made with
    // it.
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(g, backend, dir);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(table_of(*graph, c.query), c.expected);
    }
  }
}

TEST(AlgorithmAdapters, Centrality) {
  // The numbers follow from the chain n0, n1, n2, n3. Closeness over R counts the nodes that can
  // reach a node: n2 is reached from n1 in 1 step and from n0 in 2, so it scores 2 / (1 + 2). For
  // betweenness n1 lies between n0 and n2 and between n0 and n3, which gives 2. The text 'no' does
  // not switch normalizing off; only the Boolean false does.
  const Case cases[] = {
      {"raw degrees, highest first, ties in node order",
       "CALL degree({normalized: false}) YIELD node, score RETURN node.name, score",
       "node.name, score: [n1, 2.0] [n2, 2.0] [n0, 1.0] [n3, 1.0]"},
      {"normalized unless the Boolean false",
       "CALL degree_centrality({normalized: 'no', node_type: 'B'}) YIELD score AS s, node AS n "
       "RETURN n.name, s",
       "n.name, s: [n2, 1.0] [n3, 1.0]"},
      {"connection types", "CALL degree({connection_types: 'S'}) YIELD node RETURN node.name",
       "node.name: [n2] [n3] [n0] [n1]"},
      {"closeness follows edges backwards",
       "CALL closeness({normalized: false, relationship: 'R'}) YIELD node, score "
       "RETURN node.name, score",
       "node.name, score: [n1, 1.0] [n2, 0.6666666666666666] [n0, 0.0] [n3, 0.0]"},
      {"closeness answers for the sampled sources only",
       "CALL closeness_centrality({sample_size: 2}) YIELD node RETURN node.name",
       "node.name: [n2] [n0]"},
      {"betweenness is undirected",
       "CALL betweenness({normalized: false}) YIELD node, score RETURN node.name, score",
       "node.name, score: [n1, 2.0] [n2, 2.0] [n0, 0.0] [n3, 0.0]"},
      {"betweenness scaled up for a sample",
       "CALL betweenness_centrality({normalized: false, sample_size: 2, where: 'n.age < 3'}) "
       "YIELD node, score RETURN node.name, score",
       "node.name, score: [n1, 0.75] [n0, 0.0] [n2, 0.0]"},
      {"sample size zero", "CALL betweenness({sample_size: 0}) YIELD node RETURN node",
       "error: sample_size must be greater than 0"},
      {"a column the procedure does not yield", "CALL degree() YIELD coreness RETURN coreness",
       "error: Procedure 'degree' does not yield 'coreness'. Available: node, score"},
  };
  run_cases(chain(), cases);
}

TEST(AlgorithmAdapters, TypedAlgorithms) {
  // Over S alone n2 and n3 form the largest component and get number 0, then n0 and n1 follow as
  // single nodes with 1 and 2. Coreness over S returns no row for n0 and n1, which have no such
  // edge. Eccentricity ignores direction: n1 is 1 step from n0 and 2 from n3, so it has 2. A chain
  // has no triangles, hence the zeros.
  const Case cases[] = {
      {"coreness per node in node order",
       "CALL k_core() YIELD node, coreness RETURN node.name, coreness",
       "node.name, coreness: [n0, 1] [n1, 1] [n2, 1] [n3, 1]"},
      {"coreness over one relationship type",
       "CALL coreness({relationship: 'S'}) YIELD coreness AS c, node AS n RETURN n.name, c",
       "n.name, c: [n2, 1] [n3, 1]"},
      {"components largest first, ties by smallest node",
       "CALL connected_components({node_type: ['A', 'B'], connection_types: 'S'}) "
       "YIELD node, component RETURN node.name, component",
       "node.name, component: [n2, 0] [n3, 0] [n0, 1] [n1, 2]"},
      {"weakly connected components ignore direction",
       "CALL weakly_connected_components() YIELD component RETURN component, count(*)",
       "component, count(*): [0, 4]"},
      {"one row of triangles", "CALL triangle_count() YIELD triangles, transitivity",
       "triangles, transitivity: [0, 0.0]"},
      {"transitivity alone", "CALL transitivity() YIELD transitivity AS t RETURN t", "t: [0.0]"},
      {"clustering coefficients",
       "CALL local_clustering_coefficient({node_type: 'A'}) YIELD node, coefficient "
       "RETURN node.name, coefficient",
       "node.name, coefficient: [n0, 0.0] [n1, 0.0]"},
      {"eccentricities",
       "CALL eccentricity() YIELD node, eccentricity RETURN node.name, eccentricity",
       "node.name, eccentricity: [n0, 3] [n1, 2] [n2, 2] [n3, 3]"},
      {"one row of diameter", "CALL diameter() YIELD diameter", "diameter: [3]"},
      {"diameter of a type", "CALL diameter({node_type: 'A'}) YIELD diameter AS d RETURN d",
       "d: [1]"},
  };
  run_cases(chain(), cases);
}

TEST(AlgorithmAdapters, ReadySet) {
  // A missing, a blank and a non-text condition share this message, and it names ready_set even
  // when the call was made as dependency_frontier.
  const std::string no_done =
      "error: CALL ready_set(): requires a `done` predicate over `n`, e.g. done: 'n.status = "
      "\"done\"'";
  // The target of an out-edge is the prerequisite of its source, and nodes that are already done
  // are left out. With age >= 2 done, n2 and n3 drop out, n1 is ready because its one prerequisite
  // n2 is done, and n0 still waits for n1. With only R counted and n1 done, n0 is ready, and n2 is
  // too because its S edge to n3 is ignored.
  const Case cases[] = {
      {"ready when every prerequisite is done",
       "CALL ready_set({done: 'n.age >= 2'}) YIELD node, dependency_count "
       "RETURN node.name, dependency_count",
       "node.name, dependency_count: [n1, 1]"},
      {"nothing done: the nodes without out-edges",
       "CALL ready_set({done: 'n.age > 10'}) YIELD node RETURN node.name", "node.name: [n3]"},
      {"candidates of a type, prerequisites of any type",
       "CALL dependency_frontier({done: 'n.age = 3', node_type: 'B'}) YIELD node, "
       "dependency_count AS c RETURN node.name, c",
       "node.name, c: [n2, 1]"},
      {"only the named relationship type",
       "CALL ready_set({done: 'n.age = 1', relationship: 'R'}) YIELD node RETURN node.name",
       "node.name: [n0] [n2] [n3]"},
      {"no done condition", "CALL ready_set({node_type: 'A'}) YIELD node RETURN node", no_done},
      {"a blank done condition", "CALL ready_set({done: '  '}) YIELD node RETURN node", no_done},
      {"a done condition that is not text", "CALL dependency_frontier({done: true}) YIELD node",
       no_done},
  };
  run_cases(chain(), cases);
}

}  // namespace
}  // namespace algorithm_adapters_tests
}  // namespace tarnel::engine::cypher
