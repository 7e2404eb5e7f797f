// The fused node-scan top-k gives the rows of the unfused MATCH ... RETURN ... ORDER BY ... LIMIT
// on every backend, skips nodes whose filter fails on their data and stops on query errors.

#include "engine/graph/cypher/exec/fused/fused_node_scan_top_k.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/graph/cypher/optimizer/fusion/topk/sort_keys.h"
#include "tests/engine/graph/cypher/exec/fused/fused_plan_run.h"
#include "tests/engine/graph/cypher/exec/fused/fused_scan_test_graph.h"

namespace tarnel::engine::cypher {
namespace fused_node_scan_top_k_tests {
namespace {

using fused_test::Backend;
using fused_test::run_text;
using fused_test::TestNode;

// Node 7 stores this as its v, so n.v * 2 overflows there. The cases on failing filters and
// failing sort keys depend on that.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Twelve Items: v = i % 5 (node 7 holds the largest integer, node 9 none), rank 1 for all,
// name "n<i>"; two Others with large v.
std::vector<TestNode> nodes() {
  std::vector<TestNode> out;
  // Position in the returned vector matters: equal sort keys come out in this order, and the
  // binding test expects nodes 9 and 7 by index. In order, v is 0, 1, 2, 3, 4, 0, 1, the maximum,
  // 3, missing, 0, 1.
  for (std::int64_t i = 0; i < 12; ++i) {
    std::vector<std::pair<std::string, Value>> props{
        {"name", Value::string("n" + std::to_string(i))}, {"rank", Value::int64(1)}};
    if (i == 7) {
      props.emplace_back("v", Value::int64(kMax));
    } else if (i != 9) {
      // Node 9 gets neither branch, so n.v is null there. Null sorts above every integer, which
      // puts n9 first under DESC, ahead even of node 7.
      props.emplace_back("v", Value::int64(i % 5));
    }
    out.push_back(
        {"Item", Value::int64(100 + i), Value::string("t" + std::to_string(i)), std::move(props)});
  }
  // Both values exceed every v of an Item except node 7's. A scan that ignored the label would
  // therefore put 60 in third place of the descending LIMIT 3 query, where n4 with 4 belongs.
  out.push_back({"Other", Value::int64(200), Value::string("o"), {{"v", Value::int64(50)}}});
  out.push_back({"Other", Value::int64(201), Value::string("p"), {{"v", Value::int64(60)}}});
  return out;
}

// MATCH [WHERE] RETURN ORDER BY LIMIT, with those clauses replaced by one FusedNodeScanTopK.
CypherQuery top_k_plan(const std::string& text) {
  // The text must hold its clauses in exactly this order, with only WHERE optional. A different
  // clause makes std::get throw, and a text that ends early makes at() throw, so a malformed test
  // query can't turn into a half-filled plan.
  CypherQuery query = run_test::parse(text);
  auto& clauses = query.clauses;
  Clause::FusedNodeScanTopK fused;
  // Counts the clauses consumed so far. At the end it is also the number to replace from position
  // 0: four without a WHERE, five with one.
  std::size_t next = 0;
  fused.match_clause = std::get<Clause::Match>(clauses.at(next++).kind).clause;
  if (const auto* where = clauses.at(next).as<Clause::Where>()) {
    fused.where_predicate = where->clause.predicate;
    ++next;
  }
  fused.return_clause = std::get<Clause::Return>(clauses.at(next++).kind).clause;
  const auto& order = std::get<Clause::OrderBy>(clauses.at(next++).kind).clause;
  // The RETURN items are passed along because ORDER BY may name an alias, as in "RETURN n.v AS v
  // ORDER BY v".
  auto keys = resolve_sort_keys(order.items, fused.return_clause.items);
  // EXPECT is used here and for the limit because ASSERT can only be used in functions returning
  // void. After a failure the plan is still returned, without keys or limit, and the test is
  // already marked as failed.
  EXPECT_TRUE(keys.has_value()) << text;
  if (keys) fused.sort_keys = std::move(*keys);
  const auto& limit = std::get<Clause::Limit>(clauses.at(next++).kind).clause;
  const auto* literal = limit.count.as<Expression::Literal>();
  EXPECT_NE(literal, nullptr) << text;
  // The literal has to be a non-negative integer, since the cast would turn -1 into the largest
  // unsigned value.
  if (literal != nullptr) fused.limit = static_cast<std::uint64_t>(literal->value.as_int64());
  // The query is moved from only here, after the last read through clauses, order and limit, which
  // all refer into it.
  return fused_test::replace_clauses(std::move(query), 0, next, Clause(std::move(fused)));
}

TEST(FusedNodeScanTopK, GivesTheUnfusedRowsOnEveryBackend) {
  // The second query, traced: v > 1 keeps nodes 2, 3, 4, 7 and 8, and null drops node 9. Ordered
  // by v and then name descending, the four rows are n2, n8, n3, n4. LIMIT 20 exceeds the twelve
  // Items, so nothing is cut there.
  const char* const queries[] = {
      "MATCH (n:Item) RETURN n.name AS name, n.v AS v ORDER BY n.v DESC LIMIT 3",
      "MATCH (n:Item) WHERE n.v > 1 RETURN n.name AS name ORDER BY n.v, n.name DESC LIMIT 4",
      // Ten and more equal keys: the first candidates in scan order.
      "MATCH (n:Item) RETURN n.name AS name, n.rank AS r ORDER BY n.rank LIMIT 3",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v LIMIT 20",
      "MATCH (n:Item) RETURN n.name AS name, n.v AS v ORDER BY v DESC LIMIT 2",
      "MATCH (n:Item {rank: 1}) WHERE n.name STARTS WITH 'n1' RETURN n.id AS id ORDER BY n.id DESC "
      "LIMIT 2",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v LIMIT 0",
      // Later plain keys are not read for nodes whose first key already loses.
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v DESC, n.name LIMIT 2",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v, n.name DESC, n.rank LIMIT 3",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.rank, n.name DESC LIMIT 3",
      "MATCH (n:Item) RETURN n.id AS id ORDER BY n.name DESC, n.v LIMIT 4",
  };
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    // Declared before the graph, so the directory is destroyed after it.
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes());
    for (const char* text : queries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      const CypherQuery fused = top_k_plan(text);
      ASSERT_TRUE(fused.clauses.front().is<Clause::FusedNodeScanTopK>());
      const std::string expected = run_text(*graph, run_test::parse(text));
      // Without this check, two runs failing with the same message would compare as equal and
      // pass.
      ASSERT_FALSE(expected.starts_with("error: ")) << expected;
      EXPECT_EQ(run_text(*graph, fused), expected);
    }
  }
}

// A literal SKIP before the LIMIT: the optimised plan scans into a top-k of skip + limit rows and
// cuts them after, giving the parsed query's rows over missing values, ties, one key read in place
// and several keys, and skips that reach or pass the end.
TEST(FusedNodeScanTopK, SkipThenLimitGivesTheParsedRows) {
  // SKIP 8 LIMIT 5, traced: ascending v gives n0, n5, n10, n1, n6, n11, n2, n3, then n8, n4, n7,
  // n9. Skipping eight leaves four rows, fewer than the limit. SKIP 12 lands exactly on the end
  // and SKIP 40 lies past it, so both give no rows.
  const char* const queries[] = {
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.name SKIP 3 LIMIT 4",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v SKIP 8 LIMIT 5",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v DESC SKIP 1 LIMIT 2",
      "MATCH (n:Item) RETURN n.name AS name, n.rank AS r ORDER BY n.rank SKIP 10 LIMIT 3",
      "MATCH (n:Item) WHERE n.v > 0 RETURN n.name AS name ORDER BY n.v, n.name DESC SKIP 2 "
      "LIMIT 3",
      "MATCH (n:Item) WHERE n.name ENDS WITH '1' RETURN n.v AS v ORDER BY v SKIP 0 LIMIT 5",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v SKIP 12 LIMIT 2",
      "MATCH (n:Item) RETURN n.name AS name ORDER BY n.v SKIP 40 LIMIT 2",
  };
  for (const Backend backend : {Backend::Memory, Backend::Mapped, Backend::Disk}) {
    fixtures::FixtureDir dir;
    const auto graph = fused_test::make_node_graph(backend, dir, nodes());
    for (const char* text : queries) {
      SCOPED_TRACE(std::string(text) + " / " + scan_test::backend_name(backend));
      // The optimiser builds this plan because top_k_plan reads no SKIP. The test therefore also
      // covers the choice to fuse, which the next assertion checks.
      const CypherQuery plan = fused_test::optimised(*graph, text);
      ASSERT_TRUE(plan.clauses.front().is<Clause::FusedNodeScanTopK>());
      const std::string expected = run_text(*graph, run_test::parse(text));
      ASSERT_FALSE(expected.starts_with("error: ")) << expected;
      EXPECT_EQ(run_text(*graph, plan), expected);
    }
  }
}

TEST(FusedNodeScanTopK, SpecificRowsAndBindings) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes());
  struct Case {
    std::string name;
    CypherQuery plan;
    std::string expected;
  };
  // A pattern without a variable scans under "_n".
  CypherQuery unnamed =
      top_k_plan("MATCH (_n:Item) RETURN _n.name AS name ORDER BY _n.v DESC LIMIT 2");
  // The variable is removed only after planning. RETURN and ORDER BY still say _n, so the query
  // text has to use that very name for them to find the node.
  std::get<Clause::FusedNodeScanTopK>(unnamed.clauses.front().kind)
      .match_clause.patterns.front()
      .elements.front()
      .node()
      ->variable.reset();
  // In the failing filter case, v * 2 >= 8 holds for node 4 alone: nodes 3 and 8 give 6, and node
  // 9 gives null. In the failing later key case, nodes 0 and 5 already fill both places with v = 0
  // when node 7 arrives, yet its computed second key is still evaluated and its overflow ends the
  // query.
  const std::vector<Case> cases = {
      {"equal keys keep scan order",
       top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.rank LIMIT 3"),
       "name: [String(\"n0\")] [String(\"n1\")] [String(\"n2\")]"},
      {"largest first",
       top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v DESC LIMIT 2"),
       "name: [String(\"n9\")] [String(\"n7\")]"},
      {"unnamed node", std::move(unnamed), "name: [String(\"n9\")] [String(\"n7\")]"},
      {"limit 0", top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v LIMIT 0"), "name:"},
      // v * 2 overflows on node 7 (not an input error): that node is skipped.
      {"failing filter skips the node",
       top_k_plan("MATCH (n:Item) WHERE n.v * 2 >= 8 RETURN n.name AS name ORDER BY n.v DESC, "
                  "n.name LIMIT 5"),
       "name: [String(\"n4\")]"},
      {"invalid regular expression ends the clause",
       top_k_plan("MATCH (n:Item) WHERE n.name =~ '[' RETURN n.name AS name ORDER BY n.v LIMIT 2"),
       "error: Invalid regular expression"},
      {"failing key ends the clause",
       top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v * 2 LIMIT 2"),
       "error: Integer overflow"},
      // The node whose second key fails has the largest first key: it is still read.
      {"failing later key ends the clause",
       top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v, n.v * 2 LIMIT 2"),
       "error: Integer overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = run_text(*graph, c.plan);
    // Errors are matched by their beginning only, so the message may go on with details. Rows must
    // match in full.
    if (c.expected.starts_with("error: ")) {
      EXPECT_TRUE(text.starts_with(c.expected)) << text;
    } else {
      EXPECT_EQ(text, c.expected);
    }
  }
}

TEST(FusedNodeScanTopK, ReturnsTheScanVariableBoundToEachWinner) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes());
  const QueryParams params;
  auto executor = new_cypher_executor(*graph, params, Deadline::none());
  const CypherQuery plan =
      top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v DESC LIMIT 2");
  auto rows = run_fused_node_scan_top_k(
      *executor, std::get<Clause::FusedNodeScanTopK>(plan.clauses.front().kind));
  ASSERT_TRUE(rows.has_value()) << run_test::error_text(rows.error());
  ASSERT_EQ(rows->rows.size(), 2u);
  // The binding holds the node's index in the graph, not its id value, which is 109 for this node.
  EXPECT_EQ(rows->rows[0].node_bindings, (Bindings<std::uint32_t>{{"n", 9u}}));
  EXPECT_EQ(rows->rows[1].node_bindings, (Bindings<std::uint32_t>{{"n", 7u}}));
}

TEST(FusedNodeScanTopK, RefusesABadShapeAndABudgetBelowTheNodeCount) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes());
  CypherQuery plan = top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v LIMIT 2");
  // The graph has twelve Items and two Others, and all 14 are charged although the label matches
  // twelve and LIMIT keeps two. A budget equal to the count passes, as the next run shows.
  EXPECT_EQ(run_text(*graph, plan, {13, false}),
            "error: Query produced 14 work units while executing fused node-scan top-k, exceeding "
            "the max_work_units budget of 13. Add a LIMIT clause or raise max_work_units.");
  EXPECT_EQ(run_text(*graph, plan, {14, false}), "name: [String(\"n0\")] [String(\"n5\")]");
  // This changes the plan in place, so it has to come after the budget runs.
  std::get<Clause::FusedNodeScanTopK>(plan.clauses.front().kind).match_clause.patterns.clear();
  EXPECT_EQ(run_text(*graph, plan), "error: FusedNodeScanTopK: expected node pattern");
}

TEST(FusedNodeScanTopK, StopsWhenCancelled) {
  fixtures::FixtureDir dir;
  const auto graph = fused_test::make_node_graph(Backend::Memory, dir, nodes());
  const QueryParams params;
  auto executor = new_cypher_executor(*graph, params, Deadline::none());
  CancelFlag cancel;
  // The flag is set before it is handed to the executor, so the run starts out cancelled and the
  // outcome doesn't depend on timing. The result must be an error, not the rows gathered so far.
  cancel.cancel();
  executor->cancel = cancel;
  const CypherQuery plan = top_k_plan("MATCH (n:Item) RETURN n.name AS name ORDER BY n.v LIMIT 2");
  auto rows = run_fused_node_scan_top_k(
      *executor, std::get<Clause::FusedNodeScanTopK>(plan.clauses.front().kind));
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(run_test::error_text(rows.error()), "Query cancelled");
}

}  // namespace
}  // namespace fused_node_scan_top_k_tests
}  // namespace tarnel::engine::cypher
