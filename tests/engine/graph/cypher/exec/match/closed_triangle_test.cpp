// The closed-triangle step's rows on a generated graph of every backend (the memory graph, the
// single file's mapped graph and the directory's disk graph), against the triangles counted
// straight from the edge list: self-loops, parallel edges, edges both ways, other types between
// the same nodes, nodes of other labels and a hub. The rows made on the query pool come in the
// order of the rows made one by one (in an arena of one thread the step makes them in turn), and
// a budget the rows pass fails alike either way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/execute_read.h"
#include "tests/engine/graph/cypher/exec/match/match_test_graph.h"
#include "tests/engine/graph/cypher/exec/match/triangle_test_graph.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine::cypher {
namespace closed_triangle_tests {
namespace {

using match_test::Backend;
using match_test::TriangleSpec;

// The pattern and the spec state the same triangle twice, once for the engine and once for the
// naive count, so they must be changed together. In the spec, corners 0, 1 and 2 are a, b and c.
// An edge {0, 1, true, {"R"}} is (a)-[:R]->(b), and false turns the arrow round. An empty label
// admits any node, and -1 among the ages sets no condition on that corner.
struct Case {
  const char* name;
  std::string pattern;  // the MATCH's two patterns, corners a, b, c
  TriangleSpec spec;
};

// The list is built on the first call and shared by the tests. Its first entry is also the query
// of the budget test, so putting another case in front changes what that test runs.
const std::vector<Case>& cases() {
  // Conditions on a corner add up over both patterns. In the last case, a has its age only in the
  // second pattern, b only in the first, and c takes its label from one and its age from the
  // other, which the spec merges into one label list and the ages {1, 2, 5}.
  static const std::vector<Case> all = {
      {"forward, labelled",
       "(a:Person)-[:R]->(b:Person)-[:R]->(c:Person), (a)-[:R]->(c)",
       {{"Person", "Person", "Person"},
        {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R"}}}}},
      {"closing edge written first",
       "(a)-[:R]->(c), (a)-[:R]->(b)-[:R]->(c)",
       {{"", "", ""}, {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R"}}}}},
      {"closing edge against the path",
       "(a)-[:R]->(b)-[:R]->(c), (c)-[:R]->(a)",
       {{"", "", ""}, {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {2, 0, true, {"R"}}}}},
      {"every edge inwards",
       "(a)<-[:R]-(b)<-[:R]-(c), (a)<-[:R]-(c)",
       {{"", "", ""}, {{0, 1, false, {"R"}}, {1, 2, false, {"R"}}, {0, 2, false, {"R"}}}}},
      {"a shared middle, another type closing",
       "(a)-[:R]->(b)<-[:R]-(c), (a)-[:S]->(c)",
       {{"", "", ""}, {{0, 1, true, {"R"}}, {1, 2, false, {"R"}}, {0, 2, true, {"S"}}}}},
      {"type alternation",
       "(a)-[:R|S]->(b)-[:R]->(c), (a)-[:S|R]->(c)",
       {{"", "", ""}, {{0, 1, true, {"R", "S"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R", "S"}}}}},
      {"other labels at a corner",
       "(a:Person)-[:R]->(b)-[:R]->(c:City), (a)-[:R]->(c:City)",
       {{"Person", "", "City"}, {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R"}}}}},
      {"a property condition at a corner",
       "(a:Person {age: 3})-[:R]->(b)-[:R]->(c), (a)-[:R]->(c)",
       {{"Person", "", ""},
        {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R"}}},
        {3, -1, -1}}},
      {"conditions on both patterns' ends",
       "(a)-[:R]->(b {age: 2})-[:R]->(c:Person), (a {age: 1})-[:R]->(c {age: 5})",
       {{"", "", "Person"},
        {{0, 1, true, {"R"}}, {1, 2, true, {"R"}}, {0, 2, true, {"R"}}},
        {1, 2, 5}}},
  };
  return all;
}

// The column order a, b, c must match the order in which naive_rows joins its names, because rows
// are compared as whole lines of text.
const std::string kNames = " RETURN a.name AS a, b.name AS b, c.name AS c";

// The query run in an arena of one thread.
Result<QueryResult, EngineError> one_by_one(const DirGraph& graph, const std::string& query,
                                            const ExecuteOptions& options) {
  // The result is made inside the lambda, and the optional gives it a place without needing a
  // default value. execute returns only after the lambda has finished, so the captured references
  // stay valid and the optional is filled when it is read.
  std::optional<Result<QueryResult, EngineError>> result;
  // The arena's single slot goes to the calling thread, so no worker can join and take part of the
  // work.
  tbb::task_arena one(1);
  one.execute([&] { result.emplace(execute_read(graph, query, options)); });
  return std::move(*result);
}

// Rows stay in the order of the result, which the order test depends on; a test that compares them
// as a set sorts them itself.
std::vector<std::string> row_texts(const QueryResult& result) {
  std::vector<std::string> rows;
  for (const auto& row : result.rows) {
    std::string line;
    for (const Value& v : row) line += (line.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> naive_rows(const match_test::Graph& g, const TriangleSpec& spec) {
  std::vector<std::string> rows;
  // Only the three corners are used; the other three values are bound because a structured binding
  // must name each element. Triangles over the same corners give equal lines that are all kept, so
  // the comparison also catches a row that is missing or made twice. Names go through the same
  // formatting as in row_texts, or equal values could differ as text.
  for (const auto& [a, b, c, x, y, z] : match_test::naive_triangles(g, spec)) {
    const auto name = [&](std::uint32_t n) {
      return format_value(Value::string(g.nodes[n].name), "%Y-%m-%d");
    };
    rows.push_back(name(a) + " | " + name(b) + " | " + name(c));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(ClosedTriangle, RowsEqualTheEdgeListsTrianglesOnEveryBackend) {
  const match_test::Graph fixture = match_test::triangle_graph();
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      auto result = execute_read(*graph, "MATCH " + c.pattern + kNames, ExecuteOptions{});
      ASSERT_TRUE(result.has_value()) << fmt_engine_error(result.error());
      std::vector<std::string> rows = row_texts(*result);
      // The query has no ORDER BY, so both sides are sorted and only the rows and how often each
      // occurs are compared.
      std::sort(rows.begin(), rows.end());
      const std::vector<std::string> expected = naive_rows(fixture, c.spec);
      // If the graph held no triangle for a case, two empty lists would agree and prove nothing.
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(rows, expected);
    }
  }
}

TEST(ClosedTriangle, PooledRowsComeInTheOrderOfTheRowsMadeOneByOne) {
  const match_test::Graph fixture = match_test::triangle_graph();
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ": " + c.name);
      // The id of a is added so that rows with the same names but a different a cannot change
      // places unnoticed.
      const std::string query = "MATCH " + c.pattern + kNames + ", id(a) AS i";
      auto pooled = execute_read(*graph, query, ExecuteOptions{});
      auto in_turn = one_by_one(*graph, query, ExecuteOptions{});
      ASSERT_TRUE(pooled.has_value()) << fmt_engine_error(pooled.error());
      ASSERT_TRUE(in_turn.has_value()) << fmt_engine_error(in_turn.error());
      // Neither side is sorted here: the order itself is what is being compared.
      EXPECT_EQ(row_texts(*pooled), row_texts(*in_turn));
    }
  }
}

TEST(ClosedTriangle, ABudgetTheRowsPassFailsAsTheRowsMadeOneByOneFail) {
  const match_test::Graph fixture = match_test::triangle_graph();
  for (const Backend backend : match_test::kBackends) {
    fixtures::FixtureDir dir;
    const auto graph = match_test::make_graph(fixture, backend, dir);
    // Both budgets have to be too small for the query. If the generated graph shrinks until the
    // labelled triangle costs no more than 20,000 units, the larger budget succeeds and the
    // assertions below fail.
    for (const std::uint64_t budget : {1'000ull, 20'000ull}) {
      SCOPED_TRACE(std::string(match_test::backend_name(backend)) + ", budget " +
                   std::to_string(budget));
      ExecuteOptions options;
      options.max_work_units = budget;
      const std::string query = "MATCH " + cases().front().pattern + kNames;
      auto pooled = execute_read(*graph, query, options);
      auto in_turn = one_by_one(*graph, query, options);
      ASSERT_FALSE(pooled.has_value());
      ASSERT_FALSE(in_turn.has_value());
      // The whole error text is compared, so it must not depend on how far the pooled work had
      // come when the budget ran out.
      EXPECT_EQ(fmt_engine_error(pooled.error()), fmt_engine_error(in_turn.error()));
    }
  }
}

}  // namespace
}  // namespace closed_triangle_tests
}  // namespace tarnel::engine::cypher
