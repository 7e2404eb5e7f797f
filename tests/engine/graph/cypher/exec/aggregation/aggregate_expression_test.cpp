/*
 * Evaluates whole RETURN items that contain aggregates over small hand-made groups and checks the
 * value or the error text. Most cases go through one path: an item is parsed, rows binding a
 * variable are turned into a group of pointers, and the result is rendered as text that keeps
 * integers and floats apart. The first tests cover single functions, with their argument checks,
 * work budget and deadline; the later ones put aggregates inside operators, slices, lists, maps
 * and CASE. The order of the rows matters, since anything outside an aggregate is read from the
 * first one.
 */
#include "engine/graph/cypher/exec/aggregation/aggregate_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace aggregate_expression_tests {
namespace {

using row_test::error_text;
using row_test::parse_expression;
using row_test::render_value;
using row_test::rows_of;
using row_test::TestExecutor;

// Adding 1 to this leaves the 64-bit range, which the two overflow cases of sum rely on.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The group points into rows and copies nothing, so the vector must outlive the group and must not
// grow while it is in use. For that reason the tests that build a group themselves keep rows in a
// named local.
std::vector<const ResultRow*> group_of(const std::vector<ResultRow>& rows) {
  std::vector<const ResultRow*> group;
  for (const ResultRow& row : rows) group.push_back(&row);
  return group;
}

// The debug text of the item over rows binding x, or "error: " and its text.
std::string over(CypherExecutor& executor, const std::string& item,
                 const std::vector<ResultRow>& rows) {
  // The group is rebuilt on each call, so a test may reorder its rows between calls.
  auto group = group_of(rows);
  auto result = evaluate_aggregate_expression(executor, parse_expression(item), group);
  return result ? render_value(*result) : "error: " + error_text(result.error());
}

// The three helpers fix the kind of each value: i(1) renders as Int64(1) and f(1.0) as
// Float64(1.0), which the cases on ties and DISTINCT tell apart.
Value i(std::int64_t v) { return Value::int64(v); }
Value f(double v) { return Value::float64(v); }
Value s(const char* v) { return Value::string(v); }

// Each entry of xs becomes one row, so an empty xs is an empty group. An expected failure is
// written as ordinary text that starts with "error: ".
struct Case {
  const char* name;
  const char* item;
  std::vector<Value> xs;
  std::string expected;
};

// One executor serves the whole list, so the params are visible as $name to each case in it.
void run_cases(const std::vector<Case>& cases, QueryParams params = {}) {
  TestExecutor executor(std::move(params));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(over(*executor, c.item, rows_of("x", c.xs)), c.expected);
  }
}

// Integer sums are judged by their final total: kMax, 1 and -1 give kMax, while kMax and 1 fail.
// DISTINCT treats 1 and 1.0 as different values, so the average of 1, 1.0, 4 and 4 is 6 / 3 = 2.0;
// merging them would give 2.5. Strings sort below numbers in min and max, and among equal values
// the earliest row wins. A tie in mode goes to the smaller rendered text, so 10 beats 2 because
// "Int64(10)" sorts before "Int64(2)".
TEST(AggregateFunctions, ComputeOverAGroup) {
  // percentile_cont interpolates: for 1 to 4 and p = 0.5 the position is 0.5 * 3 = 1.5, halfway
  // between 2 and 3, so 2.5. percentile_disc returns a member of the group, here 2.0, as a float
  // even for integer input. The kind of p is checked even with no rows, so 'a' fails where a valid
  // p gives Null. NaN needs its own case because it is neither below 0 nor above 1, so a test of
  // those two comparisons alone would accept it.
  run_cases(
      {
          {"sum of integers", "sum(x)", {i(1), i(2)}, "Int64(3)"},
          {"sum with a float", "sum(x)", {i(1), f(2.5)}, "Float64(3.5)"},
          {"sum of nothing", "sum(x)", {}, "Int64(0)"},
          {"sum of nulls", "sum(x)", {Value::null(), Value::null()}, "Int64(0)"},
          {"sum of strings", "sum(x)", {s("a"), s("b")}, "Int64(0)"},
          {"sum ignores booleans", "sum(x)", {Value::boolean(true), i(2)}, "Int64(2)"},
          {"sum past the range",
           "sum(x)",
           {i(kMax), i(1)},
           "error: Integer overflow in sum: result is outside the 64-bit integer range"},
          {"sum back into the range",
           "sum(x)",
           {i(kMax), i(1), i(-1)},
           "Int64(9223372036854775807)"},
          {"avg", "avg(x)", {i(1), i(2)}, "Float64(1.5)"},
          {"avg of no numbers", "avg(x)", {s("a"), Value::boolean(true)}, "Null"},
          {"avg ignores booleans",
           "mean(x)",
           {Value::boolean(true), Value::boolean(false)},
           "Null"},
          {"avg distinct keeps 1 and 1.0 apart",
           "avg(DISTINCT x)",
           {i(1), f(1.0), i(4), i(4)},
           "Float64(2.0)"},
          {"count distinct keeps 1 and 1.0 apart",
           "count(DISTINCT x)",
           {i(1), f(1.0), i(1)},
           "Int64(2)"},
          {"count skips nulls", "count(x)", {Value::null(), Value::null()}, "Int64(0)"},
          {"count star", "count(*)", {Value::null(), i(1), i(1)}, "Int64(3)"},
          {"count distinct star", "count(DISTINCT *)", {i(1), i(1), i(1)}, "Int64(3)"},
          {"collect drops nulls",
           "collect(x)",
           {i(1), Value::null(), i(1)},
           "List([Int64(1), Int64(1)])"},
          {"collect distinct",
           "collect(DISTINCT x)",
           {i(1), Value::null(), i(1)},
           "List([Int64(1)])"},
          {"collect of nothing", "collect(x)", {}, "List([])"},
          {"min prefers a string", "min(x)", {i(3), s("a")}, "String(\"a\")"},
          {"max prefers a number", "max(x)", {i(3), s("a")}, "Int64(3)"},
          {"min keeps the earliest tie", "min(x)", {i(1), f(1.0)}, "Int64(1)"},
          {"max keeps the earliest tie", "max(x)", {f(1.0), i(1)}, "Float64(1.0)"},
          {"min of nulls", "min(x)", {Value::null()}, "Null"},
          {"median odd", "median(x)", {i(3), i(1), i(2)}, "Float64(2.0)"},
          {"median even", "median(x)", {i(1), i(2), i(3), i(4)}, "Float64(2.5)"},
          {"mode", "mode(x)", {i(1), i(2), i(2), i(3)}, "Int64(2)"},
          {"mode tie by text", "mode(x)", {i(2), i(10)}, "Int64(10)"},
          {"mode tie of kinds", "mode(x)", {i(1), f(1.0)}, "Float64(1.0)"},
          {"mode of nothing", "mode(x)", {Value::null()}, "Null"},
          {"stdev of one", "stdev(x)", {i(4)}, "Null"},
          {"variance", "variance(x)", {i(1), i(3)}, "Float64(2.0)"},
          {"percentile_cont", "percentile_cont(x, 0.5)", {i(1), i(2), i(3), i(4)}, "Float64(2.5)"},
          {"percentile_disc", "percentile_disc(x, 0.5)", {i(1), i(2), i(3), i(4)}, "Float64(2.0)"},
          {"percentile_disc of 0", "percentile_disc(x, 0)", {i(3), i(1), i(2)}, "Float64(1.0)"},
          {"percentile_cont of 1", "percentile_cont(x, 1)", {i(3), i(1), i(2)}, "Float64(3.0)"},
          {"percentile over nothing", "percentile_cont(x, 0.5)", {}, "Null"},
          {"p above 1",
           "percentile_cont(x, 1.5)",
           {i(1)},
           "error: percentile_cont(): p must be between 0 and 1"},
          {"p below 0",
           "percentile_disc(x, -0.1)",
           {i(1)},
           "error: percentile_disc(): p must be between 0 and 1"},
          {"p NaN",
           "percentile_cont(x, $nan)",
           {i(1)},
           "error: percentile_cont(): p must be between 0 and 1"},
          {"p a string over no rows",
           "percentile_cont(x, 'a')",
           {},
           "error: percentile_cont(): p must be numeric"},
          {"p null",
           "percentile_disc(x, null)",
           {i(1)},
           "error: percentile_disc(): p must be numeric"},
          {"argument error", "sum(x / 0)", {i(1)}, "error: Integer division by zero"},
      },
      {{"nan", Value::float64(std::numeric_limits<double>::quiet_NaN())}});
}

TEST(AggregateFunctions, SampleDeviationIsExact) {
  TestExecutor executor;
  // The mean is 40 / 8 = 5 and the squared distances add up to 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 =
  // 32. The sample form divides by 8 - 1 = 7.
  auto rows = rows_of("x", {i(2), i(4), i(4), i(4), i(5), i(5), i(7), i(9)});
  auto group = group_of(rows);
  auto result = evaluate_aggregate_expression(*executor, parse_expression("stdev(x)"), group);
  ASSERT_TRUE(result.has_value());
  // Compared as a double without tolerance, so a way of summing that rounds differently in the
  // last bit fails here.
  EXPECT_EQ(result->as_float64(), std::sqrt(32.0 / 7.0));
}

TEST(AggregateFunctions, PercentileNeedsTwoArguments) {
  TestExecutor executor;
  for (const char* name : {"percentile_cont", "percentile_disc"}) {
    SCOPED_TRACE(name);
    // One argument too few and one too many; both must give the same message.
    for (std::size_t n : {1u, 3u}) {
      // Built directly instead of parsed, so the call reaches the evaluator with this number of
      // arguments whatever the parser would accept.
      Expression::FunctionCall call{name, {}, false};
      for (std::size_t k = 0; k < n; ++k) call.args.push_back(parse_expression("x"));
      auto rows = rows_of("x", {i(1)});
      auto group = group_of(rows);
      auto result = evaluate_aggregate_expression(*executor, Expression(call), group);
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(error_text(result.error()),
                fmt::format("{0}() requires 2 arguments: {0}(expr, p)", name));
    }
  }
}

// Rows can bind a variable to a node or an edge instead of a value, and DISTINCT then compares
// indexes. Nodes 0, 0 and 2 count as two distinct and three in all.
TEST(AggregateFunctions, CountsBoundNodesAndEdgesByIndex) {
  TestExecutor executor;
  std::vector<ResultRow> rows(3);
  bindings_insert_node(rows[0].node_bindings, "n", 0);
  bindings_insert_node(rows[1].node_bindings, "n", 0);
  bindings_insert_node(rows[2].node_bindings, "n", 2);
  EXPECT_EQ(over(*executor, "count(DISTINCT n)", rows), "Int64(2)");
  EXPECT_EQ(over(*executor, "count(n)", rows), "Int64(3)");
  std::vector<ResultRow> edges(3);
  // The first two bindings share the last number, 5, with their ends swapped, and count as one
  // edge. The third has the same ends as the first but the number 6, and counts as another. So the
  // ends play no part in telling edges apart, which matters when an undirected pattern meets one
  // edge from both sides.
  bindings_insert_edge(edges[0].edge_bindings, "r", EdgeBinding{0, 1, 5});
  bindings_insert_edge(edges[1].edge_bindings, "r", EdgeBinding{1, 0, 5});
  bindings_insert_edge(edges[2].edge_bindings, "r", EdgeBinding{0, 1, 6});
  EXPECT_EQ(over(*executor, "count(DISTINCT r)", edges), "Int64(2)");
}

TEST(AggregateFunctions, CollectChargesTheWorkBudget) {
  TestExecutor executor;
  // Each collected item is charged. The third raises the use to 3, above the budget of 2, so the
  // whole item fails and no shortened list is returned.
  executor->work_budget = std::make_shared<WorkBudget>(2);
  EXPECT_EQ(over(*executor, "collect(x)", rows_of("x", {i(1), i(2), i(3)})),
            "error: Query consumed 3 collection items while executing collect(), exceeding the "
            "max_work_units budget of 2. Add a LIMIT clause or raise max_work_units.");
}

TEST(AggregateFunctions, TestTheDeadlineBeforeTheFirstRowButNotForCountStar) {
  TestExecutor executor;
  // A negative delay puts the deadline in the past, so it has already expired at the first check
  // and the test does not have to wait.
  executor->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  auto rows = rows_of("x", {i(1)});
  EXPECT_EQ(over(*executor, "sum(x)", rows), "error: " + std::string(kQueryTimeoutText));
  // count(*) needs only the size of the group and evaluates nothing per row, so it answers under
  // the same expired deadline.
  EXPECT_EQ(over(*executor, "count(*)", rows), "Int64(1)");
}

// Parts outside the aggregates take their variables from the first row: x + count(*) over 5, 6 and
// 7 is 5 + 3 = 8. An empty group has no first row, so there x + count(*) is Null, while literals
// and parameters still work: count(*) + $two * 2 is 0 + 4.
TEST(AggregateExpressions, CombineAggregatesWithTheRestOfTheItem) {
  // An index and a slice bound follow different rules. A string or float index gives Null, but a
  // float bound is truncated, so [2.7..] starts at index 2, and a string or null bound is an
  // error. The end of a slice is exclusive, so [1..3] gives two elements. Map entries render in
  // key order, with rows before total although total is written first.
  run_cases(
      {
          {"operator", "count(*) + 1", {i(5), i(6), i(7)}, "Int64(4)"},
          {"first row beside", "x + count(*)", {i(5), i(6), i(7)}, "Int64(8)"},
          {"last element", "collect(x)[-1]", {i(1), i(2), i(3)}, "Int64(3)"},
          {"first element", "collect(x)[0]", {i(1), i(2), i(3)}, "Int64(1)"},
          {"beyond the end", "collect(x)[10]", {i(1), i(2)}, "Null"},
          {"string index on a list", "collect(x)['a']", {i(1), i(2)}, "Null"},
          {"float index", "collect(x)[1.0]", {i(1), i(2)}, "Null"},
          {"slice", "collect(x)[1..3]", {i(1), i(2), i(3), i(4)}, "List([Int64(2), Int64(3)])"},
          {"slice to", "collect(x)[..2]", {i(1), i(2), i(3)}, "List([Int64(1), Int64(2)])"},
          {"slice from the end",
           "collect(x)[-2..]",
           {i(1), i(2), i(3)},
           "List([Int64(2), Int64(3)])"},
          {"float start truncates",
           "collect(x)[2.7..]",
           {i(1), i(2), i(3), i(4)},
           "List([Int64(3), Int64(4)])"},
          {"backwards slice", "collect(x)[3..1]", {i(1), i(2), i(3), i(4)}, "List([])"},
          {"string start",
           "collect(x)['a'..]",
           {i(1)},
           "error: Slice start must be integer, got String(\"a\")"},
          {"null end", "collect(x)[..null]", {i(1)}, "error: Slice end must be integer, got Null"},
          {"list of aggregates", "[count(*), sum(x)]", {i(1), i(2)}, "List([Int64(2), Int64(3)])"},
          {"map of aggregates",
           "{total: sum(x), rows: count(*)}",
           {i(1), i(2)},
           "Map(PropMap([(\"rows\", Int64(2)), (\"total\", Int64(3))]))"},
          {"comparison", "count(x) > 1", {i(1), i(2)}, "Boolean(true)"},
          {"negation", "-sum(x)", {i(1), i(2)}, "Int64(-3)"},
          {"comprehension source",
           "[v IN collect(x) WHERE v > 1]",
           {i(1), i(2), i(3)},
           "List([Int64(2), Int64(3)])"},
          {"empty group literal", "count(*) + 1", {}, "Int64(1)"},
          {"empty group variable", "x + count(*)", {}, "Null"},
          {"empty group parameter", "count(*) + $two * 2", {}, "Int64(4)"},
      },
      {{"two", Value::int64(2)}});
}

TEST(AggregateExpressions, CaseComputesEveryBranchAndPicksByTheFirstRow) {
  // Each row carries v and, added below, its own flag, so the CASE condition differs between the
  // two rows of one group.
  std::vector<ResultRow> rows = rows_of("v", {i(10), i(20)});
  bindings_insert_value(rows[0].projected, "flag", Value::boolean(true));
  bindings_insert_value(rows[1].projected, "flag", Value::boolean(false));
  TestExecutor executor;
  const char* item = "CASE WHEN flag THEN count(*) ELSE sum(v) END";
  EXPECT_EQ(over(*executor, item, rows), "Int64(2)");
  // Only the order changes. The first row now has a false flag, so the answer moves from the
  // count, 2, to the sum, 10 + 20 = 30.
  std::swap(rows[0], rows[1]);
  EXPECT_EQ(over(*executor, item, rows), "Int64(30)");
  // The branch not taken still fails the item.
  EXPECT_EQ(over(*executor, "CASE WHEN flag THEN count(*) ELSE sum(v / 0) END", rows),
            "error: Integer division by zero");
}

TEST(AggregateExpressions, RefusesAnAggregateWithoutArguments) {
  TestExecutor executor;
  // The call has no argument and the group below is empty. Since sum(x) over no rows gives
  // Int64(0), the error here can only come from the missing argument.
  Expression call = Expression::FunctionCall{"sum", {}, false};
  auto result = evaluate_aggregate_expression(*executor, call, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(error_text(result.error()), "sum() requires an argument");
}

}  // namespace
}  // namespace aggregate_expression_tests
}  // namespace tarnel::engine::cypher
