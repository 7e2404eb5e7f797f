/*
 * Exercises ORDER BY with a row limit k over a stream: order_by_limit_stream takes an input
 * RowStream and returns another that yields at most k rows in sort order. The helper ordered
 * drives this from a vector of rows to rendered text, folding in an error from either stage. Rows
 * made by xs also carry their arrival position, which makes the order of tied rows visible. A
 * stream that fails part-way checks that input errors are reported when the sorted stream is
 * built, not while it is collected.
 */
#include "engine/graph/cypher/exec/projection/order_by_limit_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/row_set_test_support.h"

namespace tarnel::engine::cypher {
namespace order_by_limit_stream_tests {
namespace {

using row_test::error_text;
using row_test::parse_expression;
using row_test::render_rows;
using row_test::rows_of;
using row_test::TestExecutor;

Value i(std::int64_t v) { return Value::int64(v); }

OrderItem item(const std::string& text, bool ascending,
               std::optional<NullsOrder> nulls = std::nullopt) {
  return OrderItem{parse_expression(text), ascending, nulls};
}

// Rows binding x and their input position pos.
std::vector<ResultRow> xs(std::vector<Value> values) {
  std::vector<ResultRow> rows = rows_of("x", std::move(values));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // pos is bound on the row but left out of the stream's column list, so it shows in the
    // rendered text and can serve as a sort key while the columns stay x alone.
    bindings_insert_value(rows[r].projected, "pos", i(static_cast<std::int64_t>(r)));
  }
  return rows;
}

std::string ordered(std::vector<ResultRow> rows, std::vector<OrderItem> items, std::uint64_t k) {
  TestExecutor executor;
  auto stream =
      order_by_limit_stream(*executor, row_stream_from_vec(std::move(rows), {"x"}), items, k);
  // Building the stream and collecting from it can each fail, and both failures end up as the same
  // kind of text.
  if (!stream) return "error: " + error_text(stream.error());
  auto collected = collect_row_stream(std::move(*stream));
  if (!collected) return "error: " + error_text(collected.error());
  EXPECT_EQ(collected->columns, (std::vector<std::string>{"x"}));
  return render_rows(collected->rows);
}

TEST(OrderByLimitStream, KeepsTheBestRowsWithTheirNullPlacement) {
  // These three values are used with k = 10, more than there are rows, so nothing is cut and only
  // the placement of null varies.
  const std::vector<Value> three = {i(3), Value::null(), i(1)};
  struct Case {
    const char* name;
    std::vector<Value> values;
    std::vector<OrderItem> items;
    std::uint64_t k;
    const char* expected;
  };
  // For 10 / x the inputs 2, 0, 1 give 5, a failure and 10; the failure counts as null, so the
  // order is 2, 1, 0. In the two-key case both rows with x=1 tie, and descending pos puts position
  // 1 before 0. With no sort items every row ties, so the first k arrivals are kept.
  const Case cases[] = {
      {"ascending",
       three,
       {item("x", true)},
       10,
       "x=Int64(1) pos=Int64(2); x=Int64(3) pos=Int64(0); x=Null pos=Int64(1)"},
      {"descending",
       three,
       {item("x", false)},
       10,
       "x=Null pos=Int64(1); x=Int64(3) pos=Int64(0); x=Int64(1) pos=Int64(2)"},
      {"ascending nulls first",
       three,
       {item("x", true, NullsOrder::First)},
       10,
       "x=Null pos=Int64(1); x=Int64(1) pos=Int64(2); x=Int64(3) pos=Int64(0)"},
      {"descending nulls last",
       three,
       {item("x", false, NullsOrder::Last)},
       10,
       "x=Int64(3) pos=Int64(0); x=Int64(1) pos=Int64(2); x=Null pos=Int64(1)"},
      {"equal keys keep arrival",
       {i(4), i(4), i(4)},
       {item("x", true)},
       2,
       "x=Int64(4) pos=Int64(0); x=Int64(4) pos=Int64(1)"},
      {"integer and float tie",
       {i(2), Value::float64(2.0), i(1)},
       {item("x", true)},
       3,
       "x=Int64(1) pos=Int64(2); x=Int64(2) pos=Int64(0); x=Float64(2.0) pos=Int64(1)"},
      {"descending ties keep arrival",
       {i(5), Value::float64(5.0), i(7)},
       {item("x", false)},
       3,
       "x=Int64(7) pos=Int64(2); x=Int64(5) pos=Int64(0); x=Float64(5.0) pos=Int64(1)"},
      {"strings, booleans, numbers",
       {i(1), Value::boolean(true), Value::string("a")},
       {item("x", true)},
       3,
       "x=String(\"a\") pos=Int64(2); x=Boolean(true) pos=Int64(1); x=Int64(1) pos=Int64(0)"},
      {"failing key sorts as null",
       {i(2), i(0), i(1)},
       {item("10 / x", true)},
       3,
       "x=Int64(2) pos=Int64(0); x=Int64(1) pos=Int64(2); x=Int64(0) pos=Int64(1)"},
      {"no items keep arrival",
       {i(3), i(1), i(2)},
       {},
       2,
       "x=Int64(3) pos=Int64(0); x=Int64(1) pos=Int64(1)"},
      {"second key decides",
       {i(1), i(1), i(0)},
       {item("x", true), item("pos", false)},
       3,
       "x=Int64(0) pos=Int64(2); x=Int64(1) pos=Int64(1); x=Int64(1) pos=Int64(0)"},
      {"limit zero", {i(1), i(2)}, {item("x", true)}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ordered(xs(c.values), c.items, c.k), c.expected);
  }
}

// A stream of two rows and then an error.
RowStream failing_stream() {
  // The counter sits behind a shared_ptr held by the lambda, so it outlives this function and can
  // be advanced although the lambda is not mutable.
  auto step = std::make_shared<int>(0);
  return RowStream({"x"}, [step]() -> std::optional<StreamItem> {
    const int n = (*step)++;
    if (n < 2) {
      ResultRow row;
      bindings_insert_value(row.projected, "x", i(n));
      return StreamItem(std::move(row));
    }
    // An error is an item of the stream, whereas nullopt marks its end.
    if (n == 2) return StreamItem(std::unexpected(EngineError::execution("input failed")));
    return std::nullopt;
  });
}

TEST(OrderByLimitStream, ReturnsTheInputsErrorAlsoForLimitZero) {
  TestExecutor executor;
  // k = 1 is already filled by the first row and k = 0 keeps none, yet the error that follows the
  // second row must still surface. The input therefore has to be read past the point where the
  // limit is met.
  for (std::uint64_t k : {0u, 1u, 5u}) {
    SCOPED_TRACE(k);
    const std::vector<OrderItem> items = {item("x", true)};
    auto stream = order_by_limit_stream(*executor, failing_stream(), items, k);
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(error_text(stream.error()), "input failed");
  }
}

TEST(OrderByLimitStream, KeepsAtMostKOfManyRows) {
  std::vector<Value> values;
  // 7919 shares no factor with 5000, so the values are a permutation of 0 to 4999 without ties.
  // The greatest comes at position 2321, as 2321 * 7919 = 18379999 leaves 4999; doubling the
  // position gives 4998 at 4642. Better rows thus keep arriving late and must displace ones
  // already held.
  for (std::int64_t n = 0; n < 5000; ++n) values.push_back(i((n * 7919) % 5000));
  EXPECT_EQ(ordered(xs(values), {item("x", false)}, 3),
            "x=Int64(4999) pos=Int64(2321); x=Int64(4998) pos=Int64(4642); x=Int64(4997) "
            "pos=Int64(1963)");
}

}  // namespace
}  // namespace order_by_limit_stream_tests
}  // namespace tarnel::engine::cypher
