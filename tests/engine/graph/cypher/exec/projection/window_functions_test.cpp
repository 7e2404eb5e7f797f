/*
 * Checks that window functions number rows inside their partitions while the rows stay in input
 * order. Queries are parsed into return clauses and evaluated over hand-built rows, and the
 * outcome is compared as rendered text. Some clauses are altered after parsing to reach states the
 * parser would not produce. The closing test covers the text form of partition values, which
 * explains why some values of different kinds share a partition and others do not.
 */
#include "engine/graph/cypher/exec/projection/window_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/projection/partition_text.h"
#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace window_functions_tests {
namespace {

using row_test::error_text;
using row_test::parse_return;
using row_test::render_rows;
using row_test::rows_of;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }
Value f(double v) { return Value::float64(v); }
Value s(const char* v) { return Value::string(v); }

RowSet row_set(std::vector<ResultRow> rows) {
  RowSet set;
  set.rows = std::move(rows);
  return set;
}

std::string windowed(CypherExecutor& executor, const ReturnClause& clause,
                     std::vector<ResultRow> rows) {
  auto result = evaluate_window(executor, clause, row_set(std::move(rows)));
  if (!result) return "error: " + error_text(result.error());
  return render_rows(result->rows);
}

// Pairs the two lists by index, so xs needs at least as many values as ps.
std::vector<ResultRow> px(std::vector<Value> ps, std::vector<Value> xs) {
  std::vector<ResultRow> rows = rows_of("p", std::move(ps));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    bindings_insert_value(rows[r].projected, "x", std::move(xs[r]));
  }
  return rows;
}

TEST(EvaluateWindow, NumbersRowsWithinPartitionsInWindowOrder) {
  TestExecutor executor;
  struct Case {
    const char* name;
    const char* query;
    std::vector<ResultRow> rows;
    std::string expected;
  };
  // Ranks follow the window order, but output follows the input: 20, 10, 10 gives 3, 1, 1.
  // Partitions compare by text, so "1" and 1 share one while 1 and 1.0 do not. A partition key
  // that fails, such as 1 / 0, counts as null and joins the row whose p is null. DISTINCT runs
  // after numbering: 1, 1, 2 ranks as 1, 1, 3 and then loses its duplicate, so 2 keeps rank 3
  // instead of moving up to 2.
  const Case cases[] = {
      {"rank with ties", "RETURN x AS x, rank() OVER (ORDER BY x) AS r",
       rows_of("x", {i(20), i(10), i(10)}),
       "x=Int64(20) r=Int64(3); x=Int64(10) r=Int64(1); "
       "x=Int64(10) r=Int64(1)"},
      {"dense rank", "RETURN x AS x, dense_rank() OVER (ORDER BY x) AS r",
       rows_of("x", {i(10), i(10), i(20)}),
       "x=Int64(10) r=Int64(1); x=Int64(10) r=Int64(1); x=Int64(20) r=Int64(2)"},
      {"row number", "RETURN x AS x, row_number() OVER (ORDER BY x) AS r",
       rows_of("x", {i(10), i(20), i(10)}),
       "x=Int64(10) r=Int64(1); x=Int64(20) r=Int64(3); x=Int64(10) r=Int64(2)"},
      {"1 and 1.0 rank apart", "RETURN rank() OVER (ORDER BY x) AS r", rows_of("x", {i(1), f(1.0)}),
       "r=Int64(1); r=Int64(2)"},
      {"null first descending whatever nulls says",
       "RETURN x AS x, row_number() OVER (ORDER BY x DESC NULLS LAST) AS r",
       rows_of("x", {i(1), Value::null(), i(2)}),
       "x=Int64(1) r=Int64(3); x=Null r=Int64(1); x=Int64(2) r=Int64(2)"},
      {"text and integer share a partition",
       "RETURN row_number() OVER (PARTITION BY p ORDER BY x) AS r",
       px({s("1"), i(1)}, {i(2), i(1)}), "r=Int64(2); r=Int64(1)"},
      {"integer and float do not", "RETURN row_number() OVER (PARTITION BY p ORDER BY x) AS r",
       px({i(1), f(1.0)}, {i(2), i(1)}), "r=Int64(1); r=Int64(1)"},
      {"failing partition joins null",
       "RETURN row_number() OVER (PARTITION BY 1 / p ORDER BY x) AS r",
       px({i(0), i(1), Value::null()}, {i(0), i(0), i(0)}), "r=Int64(1); r=Int64(1); r=Int64(2)"},
      {"distinct sees the numbers", "RETURN DISTINCT x AS x, rank() OVER (ORDER BY x) AS r",
       rows_of("x", {i(1), i(1), i(2)}), "x=Int64(1) r=Int64(1); x=Int64(2) r=Int64(3)"},
      {"ordinary item failure", "RETURN x / 0 AS q, rank() OVER (ORDER BY x) AS r",
       rows_of("x", {i(1)}), "error: Integer division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows are passed by value, so the const table keeps its own copy while the evaluation
    // consumes another.
    EXPECT_EQ(windowed(*executor, parse_return(c.query), c.rows), c.expected);
  }
}

TEST(EvaluateWindow, WithoutOrderNumbersInInputOrderAndRanksAllFirst) {
  // The parser asks for an ORDER BY; planned clauses may come without one.
  TestExecutor executor;
  ReturnClause clause =
      parse_return("RETURN row_number() OVER (ORDER BY x) AS n, rank() OVER (ORDER BY x) AS r");
  for (ReturnItem& item : clause.items) {
    // std::get throws if the item holds another kind of expression, so each item of this clause
    // must be a window function.
    std::get<Expression::WindowFunction>(item.expression.kind).order_by.clear();
  }
  // Without an order all rows tie. Row numbers then follow arrival as 1, 2, 3, and each row has
  // rank 1.
  EXPECT_EQ(windowed(*executor, clause, rows_of("x", {i(5), i(4), i(3)})),
            "n=Int64(1) r=Int64(1); n=Int64(2) r=Int64(1); n=Int64(3) r=Int64(1)");
}

TEST(EvaluateWindow, KeepsTheColumnsOverNoRows) {
  TestExecutor executor;
  auto result =
      evaluate_window(*executor, parse_return("RETURN x, rank() OVER (ORDER BY x)"), row_set({}));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->rows.empty());
  // Both columns must be named even though no row is there to derive them from. The second item
  // has no alias, so just the count covers it.
  ASSERT_EQ(result->columns.size(), 2u);
  EXPECT_EQ(result->columns[0], "x");
}

TEST(EvaluateWindow, RefusesAnUnknownWindowFunction) {
  TestExecutor executor;
  ReturnClause clause = parse_return("RETURN rank() OVER (ORDER BY x) AS r");
  // The name is replaced after parsing, so the refusal must come from the evaluation itself.
  std::get<Expression::WindowFunction>(clause.items[0].expression.kind).name = "ntile";
  EXPECT_EQ(windowed(*executor, clause, rows_of("x", {i(1)})),
            "error: Unknown window function: ntile");
}

TEST(PartitionText, PrintsEachKindItsOwnWay) {
  struct Case {
    const char* name;
    Value value;
    const char* expected;
  };
  // Integral floats keep their ".0", which separates 3.0 from 3, and negative zero keeps its sign.
  // Text is printed without quotes, so the text "1" and the integer 1 look the same.
  const Case cases[] = {
      {"integer", i(-4), "-4"},
      {"integral float", f(3.0), "3.0"},
      {"negative zero", f(-0.0), "-0.0"},
      {"fraction", f(2.5), "2.5"},
      {"infinity", f(std::numeric_limits<double>::infinity()), "inf"},
      {"text", s("a b"), "a b"},
      {"null", Value::null(), "null"},
      {"boolean", Value::boolean(false), "false"},
      {"node ref", Value::node_ref(3), "node#3"},
      {"duration", Value::duration({1, 2, -3}), "duration(M=1, D=2, S=-3)"},
      {"point", Value::point(59.9, 10.75), "point(59.9, 10.75)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(partition_value_text(c.value), c.expected);
  }
  std::vector<Value> parts = {i(1), s("x")};
  // Parts are joined by the control character 0x1F rather than by a printable one. In the literal
  // the hex escape ends before the x because x is not a hex digit; a part starting with a letter
  // from a to f would be swallowed by the escape.
  EXPECT_EQ(partition_text(parts), "1\x1Fx");
}

}  // namespace
}  // namespace window_functions_tests
}  // namespace tarnel::engine::cypher
