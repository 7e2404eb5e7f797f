/*
 * Checks the fused node-scan aggregate on small hand-built graphs, whose answers can be worked out
 * by reading the nodes, and on generated ones large enough to scan in parallel. A Cypher text goes
 * through `fused_plan`; the query then runs whole through `run_query`, or its first clause is
 * handed to `execute_fused_node_scan_aggregate`, which also exposes the bound rows and the scan
 * report. The table test holds the fused and the parsed plan to one expected text. Each test makes
 * its own graphs and executors, so no state passes between tests.
 */
#include "engine/graph/cypher/exec/fused/fused_scan_aggregate.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"

namespace tarnel::engine::cypher {
namespace fused_scan_aggregate_tests {
namespace {

using fused_test::Backend;
using fused_test::TestNode;
using run_test::error_text;
using run_test::result_text;

// As the `v` of t1 it makes adding anything positive leave the range, and -kMax - 1 lands exactly
// on kMin.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Has no positive counterpart in 64 bits, so negating it must overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

//   0 Item id 1 "t0" name x  v 5     age 30  a "x"
//   1 Item id 2 "t1"         v max   age 31  a "y"
//   2 Item id 3 "t2" name y  v 1     k 1     a Null
//   3 Item id 4 "t3" name x  v -1    k 1.0   a "z"
//   4 Other id 5 "t4" name x v 7
std::vector<TestNode> small_nodes() {
  using V = Value;
  // The order matters: tests expect these nodes at indexes 0 to 4. t1 has no name, which makes
  // `n.name` fall back to its title, and the Null `a` of t2 is a property left out, not a stored
  // null. t4 shares name x with two Items, so a scan that ignored the type would change the
  // counts.
  return {
      {"Item",
       V::int64(1),
       V::string("t0"),
       {{"name", V::string("x")},
        {"v", V::int64(5)},
        {"age", V::int64(30)},
        {"a", V::string("x")}}},
      {"Item",
       V::int64(2),
       V::string("t1"),
       {{"v", V::int64(kMax)}, {"age", V::int64(31)}, {"a", V::string("y")}}},
      {"Item",
       V::int64(3),
       V::string("t2"),
       {{"name", V::string("y")}, {"v", V::int64(1)}, {"k", V::int64(1)}}},
      {"Item",
       V::int64(4),
       V::string("t3"),
       {{"name", V::string("x")},
        {"v", V::int64(-1)},
        {"k", V::float64(1.0)},
        {"a", V::string("z")}}},
      {"Other", V::int64(5), V::string("t4"), {{"name", V::string("x")}, {"v", V::int64(7)}}},
  };
}

// Folds rows and errors into one text, so a case can expect either in the same field. The default
// `params` are empty, which the missing-parameter case relies on.
std::string run_plan(const DirGraph& graph, const CypherQuery& query, bool parallel = false,
                     const QueryParams& params = {}) {
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  executor->parallel = parallel;
  auto result = run_query(*executor, query, std::nullopt);
  return result ? result_text(*result) : "error: " + error_text(result.error());
}

// Cases under NOT tell unknown from false: NOT of unknown stays unknown and drops the node. A miss
// against a list holding null therefore counts 0, while membership of an empty list is plainly
// false and counts all 4 Items, even t2 with no `a`.
TEST(FusedNodeScanAggregate, AnswersAsTheUnfusedQuery) {
  struct Case {
    const char* name;
    const char* query;
    const char* expected;
  };
  // An expected text that ends at the colon means no rows. Without group keys an empty scan still
  // gives one row (count and sum 0, avg and min Null); with keys it gives none. Ids 2 to 4 sum to
  // max + 1 - 1, which leaves the range midway but ends at max and must succeed; ids 1 and 2 sum
  // to 5 + max, which ends outside and must fail.
  const std::vector<Case> cases{
      {"empty type", "MATCH (n:Ghost) RETURN count(*) AS c", "c: [Int64(0)]"},
      {"empty type under having", "MATCH (n:Ghost) RETURN count(*) AS c HAVING count(*) > 0", "c:"},
      {"empty type grouped", "MATCH (n:Ghost) RETURN n.k AS k, count(*) AS c", "k, c:"},
      {"empty type aggregates",
       "MATCH (n:Ghost) RETURN sum(n.v) AS s, avg(n.v) AS a, min(n.v) AS m",
       "s, a, m: [Int64(0), Null, Null]"},
      {"count of the variable and of a property",
       "MATCH (n:Item) RETURN count(n) AS a, count(n.k) AS b", "a, b: [Int64(4), Int64(2)]"},
      {"missing parameter", "MATCH (n:Item) WHERE n.v = $missing RETURN count(*) AS c",
       "error: Missing parameter: $missing"},
      {"having on the aggregate text", "MATCH (n:Item) RETURN count(*) AS n HAVING count(*) > 3",
       "n: [Int64(4)]"},
      {"having removes", "MATCH (n:Item) RETURN count(*) AS n HAVING count(*) > 5", "n:"},
      {"groups in first-node order, 1 and 1.0 apart",
       "MATCH (n:Item) RETURN n.k AS k, count(*) AS c",
       "k, c: [Null, Int64(2)] [Int64(1), Int64(1)] [Float64(1.0), Int64(1)]"},
      {"name falls back to the title", "MATCH (n:Item) RETURN n.name AS name, count(*) AS c",
       "name, c: [String(\"x\"), Int64(2)] [String(\"t1\"), Int64(1)] [String(\"y\"), Int64(1)]"},
      {"type name", "MATCH (n:Item) RETURN n.type AS t, count(*) AS c",
       "t, c: [String(\"Item\"), Int64(4)]"},
      {"intermediate overflow absorbed", "MATCH (n:Item) WHERE n.id > 1 RETURN sum(n.v) AS s",
       "s: [Int64(9223372036854775807)]"},
      {"sum overflow", "MATCH (n:Item) WHERE n.id < 3 RETURN sum(n.v) AS s",
       "error: Integer overflow in sum: result is outside the 64-bit integer range"},
      {"number against text", "MATCH (n:Item) WHERE n.age = '30' RETURN count(*) AS c",
       "c: [Int64(0)]"},
      {"starts with on a number", "MATCH (n:Item) WHERE n.age STARTS WITH '3' RETURN count(*) AS c",
       "c: [Int64(0)]"},
      {"missing property is unknown",
       "MATCH (n:Item) WHERE NOT n.missing = 'x' RETURN count(*) AS c", "c: [Int64(0)]"},
      {"in with null is unknown for a miss",
       "MATCH (n:Item) WHERE NOT n.a IN ['x', null] RETURN count(*) AS c", "c: [Int64(0)]"},
      {"in an empty list is false", "MATCH (n:Item) WHERE NOT n.a IN [] RETURN count(*) AS c",
       "c: [Int64(4)]"},
      {"text orders", "MATCH (n:Item) WHERE 'y' > n.a RETURN count(*) AS c", "c: [Int64(1)]"},
      {"negation", "MATCH (n:Item) WHERE n.id = 2 RETURN sum(-n.v - 1) AS s",
       "s: [Int64(-9223372036854775808)]"},
      {"distinct count", "MATCH (n:Item) RETURN count(DISTINCT n.name) AS d", "d: [Int64(3)]"},
      {"distinct rows", "MATCH (n:Item) RETURN DISTINCT n.type AS t, count(*) AS c",
       "t, c: [String(\"Item\"), Int64(4)]"},
  };
  // `dir` is declared before the graph so that it is destroyed after it, since a graph may still
  // use files there.
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, small_nodes());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " / " + scan_test::backend_name(backend));
      const CypherQuery fused = fused_test::fused_plan(c.query);
      // Both plans are compared with the literal, not with each other, so an error common to both
      // would still show.
      EXPECT_EQ(run_plan(*graph, fused), c.expected);
      EXPECT_EQ(run_plan(*graph, run_test::parse(c.query)), c.expected);
    }
  }
}

// An overflow inside WHERE costs only the node it happens on, not the query. Of the four Items, t0
// gives 10 and t2 gives 2 and both pass, t1 overflows and is dropped, and t3 gives -2 and fails
// the test, which leaves 2.
TEST(FusedNodeScanAggregate, DropsANodeWhoseFilterFailsOnItsData) {
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, small_nodes());
    // v * 2 overflows on node 1 only.
    EXPECT_EQ(run_plan(*graph, fused_test::fused_plan(
                                   "MATCH (n:Item) WHERE n.v * 2 > 0 RETURN count(*) AS c")),
              "c: [Int64(2)]");
  }
}

// The counterpart of the dropped node: a malformed pattern is an error of the query itself, and an
// overflow in a group key leaves the node without a group, so both must fail the run.
TEST(FusedNodeScanAggregate, FailsOnQueryErrorsAndKeyErrors) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, small_nodes());
  const std::string regex = run_plan(
      *graph, fused_test::fused_plan("MATCH (n:Item) WHERE n.name =~ '[' RETURN count(*) AS c"));
  // Finding the text at position 0 is a prefix test; the rest of the message is left open.
  EXPECT_EQ(regex.rfind("error: Invalid regular expression ", 0), 0u) << regex;

  // One node is enough: its key -n.v would be 9223372036854775808, one above the maximum.
  const std::vector<TestNode> nodes{
      {"Item", Value::int64(1), Value::null(), {{"v", Value::int64(kMin)}}}};
  fixtures::FixtureDir min_dir;
  const auto min_graph = fused_test::make_node_graph(Backend::Memory, min_dir, nodes);
  EXPECT_EQ(run_plan(*min_graph,
                     fused_test::fused_plan("MATCH (n:Item) RETURN -n.v AS k, count(*) AS c")),
            "error: Integer overflow in negation: -(-9223372036854775808) is outside the 64-bit "
            "integer range");
}

// Calls the clause function directly with a default-built MatchClause, and expects an error value
// from it, not a crash.
TEST(FusedNodeScanAggregate, RefusesAPatternWithoutANode) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, small_nodes());
  const QueryParams params;
  auto executor = new_cypher_executor(*graph, params, Deadline::none());
  const MatchClause empty{};
  // The RETURN is borrowed from a parsed query with no MATCH, so only the pattern is at issue.
  ReturnClause ret =
      std::get<Clause::Return>(run_test::parse("RETURN count(*) AS c").clauses[0].kind).clause;
  auto rows = execute_fused_node_scan_aggregate(*executor, empty, std::nullopt, ret);
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(error_text(rows.error()), "FusedNodeScanAggregate: expected node pattern");
}

// Reads the rows before they are projected to columns, to see which node stands for each group.
TEST(FusedNodeScanAggregate, BindsEachGroupToItsFirstNode) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Mapped, dir, small_nodes());
  const QueryParams params;
  auto executor = new_cypher_executor(*graph, params, Deadline::none());
  const CypherQuery fused = fused_test::fused_plan("MATCH (n:Item) RETURN n.k AS k, count(*) AS c");
  // A reference into `fused`, which must stay alive until the call returns.
  const auto& clause = std::get<Clause::FusedNodeScanAggregate>(fused.clauses[0].kind);
  auto rows = execute_fused_node_scan_aggregate(*executor, clause.match_clause,
                                                clause.where_predicate, clause.return_clause);
  ASSERT_TRUE(rows.has_value()) << error_text(rows.error());
  std::vector<std::uint32_t> firsts;
  for (const ResultRow& row : rows->rows) {
    const std::uint32_t* node = row.node_binding("n");
    ASSERT_NE(node, nullptr);
    firsts.push_back(*node);
  }
  // Null is first met on node 0 (node 1 joins it), 1 on node 2 and 1.0 on node 3.
  EXPECT_EQ(firsts, (std::vector<std::uint32_t>{0, 2, 3}));
}

// Pins the limit from both sides: this query counts 5 work units, so a budget of 4 fails and one
// of exactly 5 passes.
TEST(FusedNodeScanAggregate, RefusesAWorkBudgetBelowTheNodeCount) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, small_nodes());
  const QueryParams params;
  auto executor = new_cypher_executor(*graph, params, Deadline::none());
  executor->work_budget = std::make_shared<WorkBudget>(4);
  auto result = run_query(*executor, fused_test::fused_plan("MATCH (n:Item) RETURN count(*) AS c"),
                          std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(error_text(result.error()),
            "Query produced 5 work units while executing fused node-scan aggregate, exceeding the "
            "max_work_units budget of 4. Add a LIMIT clause or raise max_work_units.");
  // A new budget object keeps the units counted by the failed run out of this one.
  executor->work_budget = std::make_shared<WorkBudget>(5);
  auto allowed = run_query(*executor, fused_test::fused_plan("MATCH (n:Item) RETURN count(*) AS c"),
                           std::nullopt);
  ASSERT_TRUE(allowed.has_value()) << error_text(allowed.error());
  EXPECT_EQ(result_text(*allowed), "c: [Int64(4)]");
}

TEST(FusedNodeScanAggregate, ReadsSpatialPropertiesAsTheGeneralEvaluator) {
  const std::vector<TestNode> nodes{
      {"City",
       Value::int64(1),
       Value::string("a"),
       {{"lat", Value::float64(48.8)}, {"lon", Value::float64(2.3)}}},
      {"City", Value::int64(2), Value::string("b"), {{"lat", Value::float64(41.9)}}},
      {"City",
       Value::int64(3),
       Value::string("c"),
       {{"lat", Value::float64(52.5)}, {"lon", Value::float64(13.4)}}},
  };
  // `location` is stored on no node; it exists only through the spatial declaration made below.
  const char* query = "MATCH (n:City) WHERE n.location IS NOT NULL RETURN count(*) AS c";
  for (const Backend backend : {Backend::Memory, Backend::Mapped}) {
    SCOPED_TRACE(scan_test::backend_name(backend));
    fixtures::FixtureDir dir;
    auto graph = fused_test::make_node_graph(backend, dir, nodes);
    records::SpatialConfig config;
    config.location = records::TextPair{"lat", "lon"};
    // Must be set before either plan runs, as both read `location` through it. Node b has a
    // latitude but no longitude.
    graph->declarations.spatial_configs["City"] = config;
    const std::string unfused = run_plan(*graph, run_test::parse(query));
    // Without this, two plans that both failed to resolve `location` would agree on 0 and the
    // comparison would prove nothing.
    EXPECT_NE(unfused, "c: [Int64(0)]");
    EXPECT_EQ(run_plan(*graph, fused_test::fused_plan(query)), unfused);
  }
}

// Ids run from 0 and names alternate between a and b, so a filter on one name keeps about half the
// nodes.
std::vector<TestNode> items(std::size_t count) {
  std::vector<TestNode> nodes;
  nodes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    nodes.push_back({"Item",
                     Value::int64(static_cast<std::int64_t>(i)),
                     Value::null(),
                     {{"name", Value::string(i % 2 == 0 ? "a" : "b")}}});
  }
  return nodes;
}

// Runs the fused clause with parallel scanning allowed and returns what the scan reported, even
// when it failed. `error`, if given, receives the message, or an empty text on success.
FusedScanReport report_of(const DirGraph& graph, const std::string& text,
                          std::optional<CancelFlag> cancel = std::nullopt,
                          std::string* error = nullptr) {
  const QueryParams params;
  auto executor = new_cypher_executor(graph, params, Deadline::none());
  executor->parallel = true;
  executor->cancel = std::move(cancel);
  const CypherQuery fused = fused_test::fused_plan(text);
  const auto& clause = std::get<Clause::FusedNodeScanAggregate>(fused.clauses[0].kind);
  FusedScanReport report;
  auto rows = execute_fused_node_scan_aggregate(
      *executor, clause.match_clause, clause.where_predicate, clause.return_clause, &report);
  if (error != nullptr) *error = rows ? std::string() : error_text(rows.error());
  return report;
}

// Each pair of cases sits one node either side of a threshold: 20,000 for a plain property
// comparison, 5,000 for a filter that calls `toUpper`.
TEST(FusedNodeScanAggregate, GoesParallelFromItsThresholds) {
  struct Case {
    std::size_t nodes;
    const char* query;
    bool parallel;
  };
  const char* lowered = "MATCH (n:Item) WHERE n.name = 'a' RETURN count(*) AS c";
  const char* fallback = "MATCH (n:Item) WHERE toUpper(n.name) = 'A' RETURN count(*) AS c";
  const std::vector<Case> cases{
      {19'999, lowered, false},
      {20'000, lowered, true},
      {4'999, fallback, false},
      {5'000, fallback, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nodes) + " " + c.query);
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(Backend::Memory, dir, items(c.nodes));
    const FusedScanReport report = report_of(*graph, c.query);
    // Candidates are the nodes scanned, not those the filter keeps, which are about half as many.
    EXPECT_EQ(report.candidates, c.nodes);
    EXPECT_EQ(report.parallel, c.parallel);
  }
}

TEST(FusedNodeScanAggregate, ACancelStopsAParallelScan) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, items(20'000));
  CancelFlag cancel;
  // Raised before the scan starts, so the result doesn't depend on timing.
  cancel.cancel();
  std::string error;
  const FusedScanReport report =
      report_of(*graph, "MATCH (n:Item) RETURN n.name AS k, count(*) AS c", cancel, &error);
  // Shows that the parallel path was the one stopped; the error alone could come from a sequential
  // scan.
  EXPECT_TRUE(report.parallel);
  EXPECT_EQ(error, "Query cancelled");
}

}  // namespace
}  // namespace fused_scan_aggregate_tests
}  // namespace tarnel::engine::cypher
