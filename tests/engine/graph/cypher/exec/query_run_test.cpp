/*
 * Runs parsed queries through run_query and hand-built row sets through materialize_result_rows,
 * then compares the columns, rows and statistics that come out. The run_query tests start from
 * query text without a MATCH, so their rows come from RETURN and the set operations alone. The
 * materialize_result_rows tests fill the bindings of each row directly, which reaches states such
 * as one name bound both as a node and as a value. Nearly all tests build their own RunFixture,
 * because warnings and diagnostics gather in the executor and would otherwise carry over from one
 * query to the next.
 */
#include "engine/graph/cypher/exec/query_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"
#include "tests/engine/graph/storage/node_test_graph.h"

namespace tarnel::engine::cypher {
namespace query_run_tests {
namespace {

using run_test::error_text;
using run_test::parse;
using run_test::result_text;
using run_test::RunFixture;

// `want` is the form result_text gives: the column names, a colon, then one bracket per row, so
// "a:" means a column a with no rows.
struct Case {
  std::string name;
  std::string text;
  std::string want;
};

// The set operations compare cells by type as well as by number: 1 and 1.0 stay two rows under
// UNION, while 1 and 1 become one.
TEST(RunQuery, RunsQueriesWithoutMatchEndToEnd) {
  const std::vector<Case> cases = {
      {"one row", "RETURN 1", "1: [Int64(1)]"},
      {"several items", "RETURN 1 AS a, 'x' AS b", "a, b: [Int64(1), String(\"x\")]"},
      {"union", "RETURN 1 AS a UNION RETURN 2 AS a", "a: [Int64(1)] [Int64(2)]"},
      {"union removes duplicates", "RETURN 1 AS a UNION RETURN 1 AS a", "a: [Int64(1)]"},
      {"union all keeps them", "RETURN 1 AS a UNION ALL RETURN 1 AS a", "a: [Int64(1)] [Int64(1)]"},
      {"integer and float differ", "RETURN 1 AS a UNION RETURN 1.0 AS a",
       "a: [Int64(1)] [Float64(1.0)]"},
      {"intersect", "RETURN 1 AS a INTERSECT RETURN 1 AS a", "a: [Int64(1)]"},
      {"except", "RETURN 1 AS a EXCEPT RETURN 1 AS a", "a:"},
      {"distinct", "RETURN DISTINCT 2 AS a", "a: [Int64(2)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFixture f;
    auto result = run_query(f.executor(), parse(c.text), std::nullopt);
    ASSERT_TRUE(result.has_value()) << error_text(result.error());
    EXPECT_EQ(result_text(*result), c.want);
    // Statistics and a profile are present only when there is something to report; a plain query
    // without a row limit, a warning or PROFILE leaves both unset.
    EXPECT_FALSE(result->stats.has_value());
    EXPECT_FALSE(result->profile.has_value());
  }
}

// UNION ALL keeps the parts in the order written and there is no ORDER BY, so the values 1 to 5
// also show which rows a limit kept.
const char* kFiveRows =
    "RETURN 1 AS a UNION ALL RETURN 2 AS a UNION ALL RETURN 3 AS a UNION ALL RETURN 4 AS a "
    "UNION ALL RETURN 5 AS a";

// Zero is a real limit, distinct from std::nullopt, which sets none: the column stays, all 5 rows
// go, and the count before the cut is still reported.
TEST(RunQuery, RowLimitZeroDropsEveryRowAndWarns) {
  RunFixture f;
  auto result = run_query(f.executor(), parse(kFiveRows), 0);
  ASSERT_TRUE(result.has_value()) << error_text(result.error());
  EXPECT_EQ(result_text(*result), "a:");
  ASSERT_TRUE(result->stats.has_value());
  EXPECT_EQ(result->stats->row_limit, 0u);
  EXPECT_EQ(result->stats->truncated_from, 5u);
  EXPECT_EQ(result->stats->warnings,
            std::vector<std::string>{
                "Result truncated by row_limit: showing 0 of 5 rows. Raise row_limit, or add "
                "ORDER BY/LIMIT so the rows you keep are the ones you meant to keep."});
}

// The flag decides only whether the line is printed; the warning is in the statistics either way,
// so a caller that turns printing off can still show it.
TEST(RunQuery, RowLimitWarnsOnStandardErrorUnlessTheCallerReportsTheCut) {
  const std::string line =
      "warning: Result truncated by row_limit: showing 2 of 5 rows. Raise row_limit, or add ORDER "
      "BY/LIMIT so the rows you keep are the ones you meant to keep.\n";
  for (const bool announce : {true, false}) {
    SCOPED_TRACE(announce);
    RunFixture f;
    ::testing::internal::CaptureStderr();
    auto result = run_query(f.executor(), parse(kFiveRows), 2, announce);
    // The capture ends before the first ASSERT, since a failing ASSERT returns from the test and
    // would leave standard error captured.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.has_value()) << error_text(result.error());
    EXPECT_EQ(printed, announce ? line : "");
    ASSERT_TRUE(result->stats.has_value());
    EXPECT_EQ(result->stats->warnings.size(), 1u);
  }
}

TEST(RunQuery, RowLimitKeepsTheFirstRowsInPipelineOrder) {
  RunFixture f;
  auto result = run_query(f.executor(), parse(kFiveRows), 2);
  ASSERT_TRUE(result.has_value()) << error_text(result.error());
  EXPECT_EQ(result_text(*result), "a: [Int64(1)] [Int64(2)]");
  EXPECT_EQ(result->stats->truncated_from, 5u);
}

// The boundary case: 5 rows under a limit of 5 are no cut, so the limit is recorded but
// truncated_from stays unset and no warning is raised.
TEST(RunQuery, RowLimitEqualToTheCountDropsNothing) {
  RunFixture f;
  auto result = run_query(f.executor(), parse(kFiveRows), 5);
  ASSERT_TRUE(result.has_value()) << error_text(result.error());
  EXPECT_EQ(result->rows.size(), 5u);
  ASSERT_TRUE(result->stats.has_value());
  EXPECT_EQ(result->stats->row_limit, 5u);
  EXPECT_FALSE(result->stats->truncated_from.has_value());
  EXPECT_TRUE(result->stats->warnings.empty());
}

TEST(RunQuery, WarningRaisedInBothSetOperationPartsIsListedOnce) {
  RunFixture f;
  // The left part's warning is in the executor when the right part runs and takes it.
  executor_push_warning(f.executor(), "w");
  // The diagnostic takes the same route as the warning and must also come out once, not once for
  // each side of the UNION.
  executor_record_diagnostic(f.executor(), retrieval_diag_default("unsupported_shape"));
  auto result = run_query(f.executor(), parse("RETURN 1 AS a UNION RETURN 2 AS a"), std::nullopt);
  ASSERT_TRUE(result.has_value()) << error_text(result.error());
  ASSERT_TRUE(result->stats.has_value());
  EXPECT_EQ(result->stats->warnings, std::vector<std::string>{"w"});
  EXPECT_EQ(result->stats->diagnostics.size(), 1u);
}

// Two entries are expected for the two RETURNs and the UNION, because the right side's RETURN gets
// no entry of its own. The Union entry counts the left side's 1 row as input and the combined 2
// rows as output.
TEST(RunQuery, ProfileListsEveryExecutedClause) {
  RunFixture f;
  auto result =
      run_query(f.executor(), parse("PROFILE RETURN 1 AS a UNION RETURN 2 AS a"), std::nullopt);
  ASSERT_TRUE(result.has_value()) << error_text(result.error());
  ASSERT_TRUE(result->profile.has_value());
  ASSERT_EQ(result->profile->size(), 2u);
  EXPECT_EQ((*result->profile)[0].label, "Return");
  EXPECT_EQ((*result->profile)[0].rows_in, 1u);
  EXPECT_EQ((*result->profile)[0].rows_out, 1u);
  EXPECT_EQ((*result->profile)[1].label, "Union");
  EXPECT_EQ((*result->profile)[1].rows_in, 1u);
  EXPECT_EQ((*result->profile)[1].rows_out, 2u);
}

// The row limit is set here to show that it neither hides nor rewords an error raised while the
// row is computed.
TEST(RunQuery, FailuresPassThroughUnchanged) {
  RunFixture f;
  auto result = run_query(f.executor(), parse("RETURN 7 / 0 AS a"), 1);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(error_text(result.error()), "Integer division by zero");
}

// Without a column list the names come from the bindings, sorted: a, n, r, although n was inserted
// first. The path p gives no column, and neither does "gone", which only the second row binds, to
// an index past the two nodes. A node cell shows its title, the relationship cell is Null, and the
// second row has Null for a, which it does not bind.
TEST(MaterializeResultRows, RowsWithoutColumnsShowBindingsInByteOrder) {
  StableGraph slots;
  slots.add_node(node_test::own_record("Person", {}, Value::int64(1), Value::string("Ada")));
  slots.add_node(node_test::own_record("Person", {}, Value::int64(2), Value::string("Bob")));
  DirGraph graph(new_graph());
  graph.backend = GraphBackend::memory(memory_graph_from_stable_graph(std::move(slots)));
  const QueryParams params;
  const CypherExecutor executor(graph, params, Deadline::none());

  RowSet rows;
  ResultRow row;
  bindings_insert_node(row.node_bindings, "n", 0);
  bindings_insert_edge(row.edge_bindings, "r", EdgeBinding{0, 1, 0});
  bindings_insert_path(row.path_bindings, "p", PathBinding{{}, 1, 0});
  bindings_insert_value(row.projected, "a", Value::int64(3));
  rows.rows.push_back(row);
  ResultRow second;
  bindings_insert_node(second.node_bindings, "n", 1);
  bindings_insert_node(second.node_bindings, "gone", 9);
  rows.rows.push_back(second);
  auto result = materialize_result_rows(executor, std::move(rows));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result_text(*result),
            "a, n, r: [Int64(3), String(\"Ada\"), Null] [Null, String(\"Bob\"), Null]");
}

// The name gives one column for the node binding and one for the projected value, yet both cells
// read 1: the projected value wins over the node when a cell is looked up by name.
TEST(MaterializeResultRows, NameBoundTwiceIsListedTwice) {
  RunFixture f;
  RowSet rows;
  ResultRow row;
  bindings_insert_node(row.node_bindings, "n", 4);
  bindings_insert_value(row.projected, "n", Value::int64(1));
  rows.rows.push_back(row);
  auto result = materialize_result_rows(f.executor(), std::move(rows));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result_text(*result), "n, n: [Int64(1), Int64(1)]");
}

TEST(MaterializeResultRows, NoRowsAndNoColumnsGiveAnEmptyResult) {
  RunFixture f;
  auto result = materialize_result_rows(f.executor(), RowSet{});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->columns.empty());
  EXPECT_TRUE(result->rows.empty());
}

// With a column list, the list alone sets the columns and their order. Here b is set only in the
// first row, so the second shows Null, and c is set in no row, so it is Null in both.
TEST(MaterializeResultRows, ColumnNoRowProjectsIsNull) {
  RunFixture f;
  RowSet rows = run_test::projected_rows("a", {Value::int64(1), Value::int64(2)});
  bindings_insert_value(rows.rows[0].projected, "b", Value::string("x"));
  rows.columns = {"b", "a", "c"};
  auto result = materialize_result_rows(f.executor(), std::move(rows));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result_text(*result),
            "b, a, c: [String(\"x\"), Int64(1), Null] [Null, Int64(2), Null]");
}

// Each value equals its row index, so a lost, repeated or swapped row shows up at the first index
// where they differ. The size is asserted first because the loop indexes the result by the input's
// length.
TEST(MaterializeResultRows, ManyRowsKeepTheirOrder) {
  RunFixture f;
  std::vector<Value> values;
  for (std::int64_t i = 0; i < 10'000; ++i) values.push_back(Value::int64(i));
  RowSet rows = run_test::projected_rows("a", values);
  rows.columns = {"a"};
  auto result = materialize_result_rows(f.executor(), std::move(rows));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(result->rows[i][0].as_int64(), static_cast<std::int64_t>(i));
  }
}

// With deferred items set, nothing is evaluated: the result has its column names but no rows, and
// carries the binding rows and the items to compute later.
TEST(MaterializeResultRows, DeferredItemsKeepTheBindingRows) {
  RunFixture f;
  RowSet rows;
  ResultRow row;
  bindings_insert_node(row.node_bindings, "n", 2);
  rows.rows.push_back(row);
  rows.columns = {"n.name"};
  rows.deferred_items = std::vector<ReturnItem>{
      ReturnItem{Expression(Expression::PropertyAccess{"n", "name"}), std::nullopt}};
  auto result = materialize_result_rows(f.executor(), std::move(rows));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->columns, std::vector<std::string>{"n.name"});
  EXPECT_TRUE(result->rows.empty());
  ASSERT_TRUE(result->binding_rows.has_value());
  ASSERT_EQ(result->binding_rows->size(), 1u);
  EXPECT_EQ(*(*result->binding_rows)[0].node_binding("n"), 2u);
  ASSERT_TRUE(result->deferred_items.has_value());
  EXPECT_EQ(result->deferred_items->size(), 1u);
  // The bindings hold node indexes, which mean something only in the graph they came from, so the
  // result also records that graph's number and generation.
  EXPECT_EQ(result->graph_identity[0], f.graph().graph_number);
  EXPECT_EQ(result->graph_identity[1], f.graph().generation);
}

}  // namespace
}  // namespace query_run_tests
}  // namespace tarnel::engine::cypher
