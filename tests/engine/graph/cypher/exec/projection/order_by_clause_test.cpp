/*
 * Runs the ORDER BY, SKIP and LIMIT steps directly on hand-built row sets instead of through a
 * whole query. The key or count is parsed from text, the step runs on the rows, and the rows or
 * the error are flattened into one string to compare. The stability test reads the sorted bindings
 * itself, since up to 6000 rows are too many to write out. A row set is moved into the step, so
 * every case builds its own.
 */
#include "engine/graph/cypher/exec/projection/order_by_clause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace order_by_clause_tests {
namespace {

using row_test::error_text;
using row_test::parse_expression;
using row_test::render_rows;
using row_test::rows_of;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }

OrderByClause order_by(const std::string& key, bool ascending,
                       std::optional<NullsOrder> nulls = std::nullopt) {
  // With no nulls given, the direction decides the placement: null goes last when ascending and
  // first when descending.
  return OrderByClause{{OrderItem{parse_expression(key), ascending, nulls}}};
}

RowSet row_set(std::vector<ResultRow> rows) {
  RowSet set;
  set.rows = std::move(rows);
  // The column list stays x even for rows that bind k and pos; sort keys are resolved from the
  // bindings of each row, not from this list.
  set.columns = {"x"};
  return set;
}

std::string ordered(CypherExecutor& executor, const OrderByClause& clause,
                    std::vector<ResultRow> rows) {
  auto result = execute_order_by(executor, clause, row_set(std::move(rows)));
  if (!result) return "error: " + error_text(result.error());
  EXPECT_EQ(result->columns, std::vector<std::string>{"x"});
  return render_rows(result->rows);
}

TEST(OrderByClause, SortsByKeysWithNullPlacement) {
  TestExecutor executor;
  struct Case {
    const char* name;
    OrderByClause clause;
    std::string expected;
  };
  // In the failing case x=3 gives 10 / 2 = 5, while null gives null and x=1 divides by zero, which
  // also counts as null. The two nulls tie, so they keep input order: Null before Int64(1).
  const Case cases[] = {
      {"ascending", order_by("x", true), "x=Int64(1); x=Int64(3); x=Null"},
      {"descending puts null first", order_by("x", false), "x=Null; x=Int64(3); x=Int64(1)"},
      {"descending nulls last", order_by("x", false, NullsOrder::Last),
       "x=Int64(3); x=Int64(1); x=Null"},
      {"failing key sorts as null", order_by("10 / (x - 1)", true),
       "x=Int64(3); x=Null; x=Int64(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ordered(*executor, c.clause, rows_of("x", {i(3), Value::null(), i(1)})), c.expected);
  }
}

TEST(OrderByClause, KeepsEqualKeysInInputOrderSequentiallyAndInParallel) {
  for (bool parallel : {false, true}) {
    for (std::size_t n : {20u, 21u, 6000u}) {
      SCOPED_TRACE(fmt::format("parallel {} rows {}", parallel, n));
      TestExecutor executor;
      executor->parallel = parallel;
      std::vector<ResultRow> rows(n);
      for (std::size_t r = 0; r < n; ++r) {
        // k alternates 0, 1, 0, 1 and pos records the input index. For 20 rows the descending sort
        // must give pos 1, 3, ... 19 and then 0, 2, ... 18.
        bindings_insert_value(rows[r].projected, "k", i(static_cast<std::int64_t>(r % 2)));
        bindings_insert_value(rows[r].projected, "pos", i(static_cast<std::int64_t>(r)));
      }
      auto result = execute_order_by(*executor, order_by("k", false), row_set(std::move(rows)));
      ASSERT_TRUE(result.has_value());
      for (std::size_t r = 1; r < n; ++r) {
        const auto& a = result->rows[r - 1].projected;
        const auto& b = result->rows[r].projected;
        // Bindings are read by position: a[0] is k and a[1] is pos because they were inserted in
        // that order.
        ASSERT_GE(a[0].second.as_int64(), b[0].second.as_int64());
        if (a[0].second.as_int64() == b[0].second.as_int64()) {
          ASSERT_LT(a[1].second.as_int64(), b[1].second.as_int64());
        }
      }
    }
  }
}

TEST(OrderByClause, FailsOnlyOnAPassedDeadline) {
  TestExecutor executor;
  // A negative offset puts the deadline in the past before the sort begins. With no rows there is
  // no key that could fail, so the timeout has to be reported even for empty input.
  executor->deadline = Deadline::after(std::chrono::nanoseconds(-1));
  EXPECT_EQ(ordered(*executor, order_by("x", true), {}),
            "error: " + std::string(kQueryTimeoutText));
}

TEST(SkipAndLimit, CutRowsByANonNegativeIntegerCount) {
  TestExecutor executor({{"s", Value::string("2")}, {"two", i(2)}});
  struct Case {
    const char* name;
    bool skip;
    const char* count;
    std::string expected;
  };
  // A float is refused even when it is whole, as 2.0 is, and so is the string "2". Counts beyond
  // the three rows are no error: SKIP then leaves nothing and LIMIT keeps everything.
  const Case cases[] = {
      {"skip 0", true, "0", "x=Int64(1); x=Int64(2); x=Int64(3)"},
      {"skip 2", true, "2", "x=Int64(3)"},
      {"skip past the end", true, "5", ""},
      {"limit 0", false, "0", ""},
      {"limit 2", false, "$two", "x=Int64(1); x=Int64(2)"},
      {"limit beyond", false, "9", "x=Int64(1); x=Int64(2); x=Int64(3)"},
      {"limit float", false, "2.0", "error: LIMIT requires a non-negative integer"},
      {"limit negative", false, "-1", "error: LIMIT requires a non-negative integer"},
      {"limit string parameter", false, "$s", "error: LIMIT requires a non-negative integer"},
      {"limit null", false, "null", "error: LIMIT requires a non-negative integer"},
      {"skip float", true, "1.5", "error: SKIP requires a non-negative integer"},
      {"skip negative", true, "-3", "error: SKIP requires a non-negative integer"},
      {"missing parameter", true, "$nope", "error: Missing parameter: $nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowSet input = row_set(rows_of("x", {i(1), i(2), i(3)}));
    auto result =
        c.skip ? execute_skip(*executor, SkipClause{parse_expression(c.count)}, std::move(input))
               : execute_limit(*executor, LimitClause{parse_expression(c.count)}, std::move(input));
    // An empty expected string means success with no rows, since a failure always carries the
    // "error: " prefix.
    EXPECT_EQ(result ? render_rows(result->rows) : "error: " + error_text(result.error()),
              c.expected);
  }
}

}  // namespace
}  // namespace order_by_clause_tests
}  // namespace tarnel::engine::cypher
