/*
 * Follows a function name from the query text to the function that answers it, or to the error for
 * a name nobody claims. The tests evaluate expressions through a fixture, go through a condition,
 * or supply a row that already holds an aggregate's result.
 */
#include "engine/graph/cypher/exec/functions/function_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace function_dispatch_tests {
namespace {

using query_test::QueryFixture;

// For plain expressions expected includes the "error: " prefix; for conditions it is the bare
// message, since that test reads the error itself.
struct Case {
  const char* name;
  const char* input;
  const char* expected;
};

// Names are matched without regard to case and after removing the tarnel. prefix, and errors show
// that reduced form: tarnel.Foo(1) reports foo. The unknown name wins over 1 / 0 in its argument,
// so the name is resolved first.
TEST(CallScalarFunction, RoutesNamesAndFailsOnUnclaimedOnes) {
  const QueryFixture f;
  const std::vector<Case> cases{
      {"unknown", "foo()", "error: Unknown function: foo"},
      {"unknown upper case", "FOO()", "error: Unknown function: foo"},
      {"prefix removed", "tarnel.Foo(1)", "error: Unknown function: foo"},
      {"numeric in any case", "ABS(-5)", "Int64(5)"},
      {"numeric with prefix", "tarnel.abs(-5)", "Int64(5)"},
      {"claimed aggregate", "count(1)",
       "error: Aggregate function 'count' cannot be used outside of RETURN/WITH"},
      {"claimed aggregate alias", "mean(1)",
       "error: Aggregate function 'mean' cannot be used outside of RETURN/WITH"},
      {"unclaimed aggregate", "median(1)", "error: Unknown function: median"},
      {"unclaimed aggregate alias", "var_samp(1)", "error: Unknown function: var_samp"},
      {"argument error passes unchanged", "abs(1 / 0)", "error: Integer division by zero"},
      {"unknown arguments never evaluated", "foo(1 / 0)", "error: Unknown function: foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.eval(c.input), c.expected);
  }
}

TEST(CallScalarFunction, AggregatesInConditionsFailWithTheirOwnTexts) {
  const QueryFixture f;
  const std::vector<Case> cases{
      {"count", "count(n) > 1", "Aggregate function 'count' cannot be used outside of RETURN/WITH"},
      {"median", "median(n.x) > 1", "Unknown function: median"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is empty, so n is unbound, yet the errors speak of the function and not of the
    // variable.
    const auto result = evaluate_predicate(f.executor(), query_test::parse_condition(c.input), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(query_test::error_text(result.error()), c.expected);
  }
}

TEST(CallScalarFunction, ReadsAnAggregateTheRowAlreadyHolds) {
  const QueryFixture f;
  ResultRow row;
  // The key is the text of the whole call, so a stored count(n) answers count(n), also inside a
  // larger expression, but not sum(n).
  bindings_insert_value(row.projected, "count(n)", Value::int64(3));
  EXPECT_EQ(f.eval("count(n)", row), "Int64(3)");
  EXPECT_EQ(f.eval("count(n) + 1", row), "Int64(4)");
  EXPECT_EQ(f.eval("sum(n)", row),
            "error: Aggregate function 'sum' cannot be used outside of RETURN/WITH");
}

}  // namespace
}  // namespace function_dispatch_tests
}  // namespace tarnel::engine::cypher
