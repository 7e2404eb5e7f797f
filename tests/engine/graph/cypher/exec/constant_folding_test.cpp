/*
 * Folds parsed conditions with an executor that carries the fixture's parameters and compares the
 * debug text of the result with that of a second condition or a hand-built predicate. A part that
 * gives no value, such as 1 / 0, has to come out of the fold as written, so that its error appears
 * when a row is evaluated. The later tests call the expression-level fold and expr_is_constant
 * directly.
 */
#include "engine/graph/cypher/exec/constant_folding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace constant_folding_tests {
namespace {

using query_test::parse_condition;
using query_test::parse_expression;

class ConstantFolding : public ::testing::Test {
 protected:
  // No parameter named missing is set, so $missing + 1 has no value to fold to.
  ConstantFolding() {
    f.params.emplace("p", Value::int64(5));
    f.params.emplace("list", Value::list({Value::int64(1), Value::string("a")}));
    f.params.emplace("text", Value::string("[1, 2]"));
  }
  std::string folded(const std::string& condition) const {
    return debug_string(fold_constant_predicate(f.executor(), parse_condition(condition)));
  }
  query_test::QueryFixture f;
};

Expression n_x() { return Expression::PropertyAccess{"n", "x"}; }

TEST_F(ConstantFolding, ReplacesRowIndependentPartsByTheirValues) {
  struct Case {
    const char* input;
    const char* expected;  // parsed the same way
  };
  // The second text is parsed but not folded, so it must be written in its final form: with p = 5,
  // n.x > $p * 2 prints as n.x > 10. pi(1 / 0) and round(null, 1 / 0) fold although their argument
  // 1 / 0 fails alone.
  const std::vector<Case> cases{
      {"n.x > 1 + 2", "n.x > 3"},
      {"n.x > $p * 2", "n.x > 10"},
      {"abs(-3) = n.x", "3 = n.x"},
      {"n.x = -(2 - 3)", "n.x = 1"},
      {"pi(1 / 0) < n.x", "3.141592653589793 < n.x"},
      {"round(null, 1 / 0) = n.x", "null = n.x"},
      {"n.x IN [1 + 1, n.y]", "n.x IN [2, n.y]"},
      {"true AND n.x = 1 + 1", "true AND n.x = 2"},
      {"n.name STARTS WITH 'a' + 'b'", "n.name STARTS WITH 'ab'"},
      {"(n.x + (1 + 1)) IS NULL", "(n.x + 2) IS NULL"},
      {"n.l[1 + 1] = 1", "n.l[2] = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(folded(c.input), debug_string(parse_condition(c.expected)));
  }
}

TEST_F(ConstantFolding, LeavesRandomAggregateFailingAndOpaquePartsAsWritten) {
  // The reasons differ: random calls may change from row to row, count(n) needs its group, 1 / 0
  // and $missing + 1 give an error, and the CASE, the comprehension, the EXISTS body and the map
  // stay whole although they hold constant parts.
  for (const char* input : {
           "rand() < 0.5",
           "random() < 0.5",
           "randomUUID() = n.id",
           "count(n) > 1",
           "abs(count(n)) > 1",
           "n.x = 1 / 0",
           "n.x = $missing + 1",
           "CASE WHEN 1 = 1 THEN 2 END = n.x",
           "n.x IN [1, n.y]",
           "[x IN [1 + 1] | x] = n.l",
           "EXISTS { (n)-[:R]->(m) WHERE m.x = 1 + 1 }",
           "n.x = {a: 1 + 1}",
       }) {
    SCOPED_TRACE(input);
    EXPECT_EQ(folded(input), debug_string(parse_condition(input)));
  }
}

TEST_F(ConstantFolding, TurnsConstantInListsIntoMembershipSets) {
  struct Case {
    const char* input;
    Predicate expected;
  };
  // With p = 5 the first set holds 1, 2 and 5. $text is a string that merely looks like a list, so
  // the parameter becomes a literal but the predicate stays an InExpression.
  const std::vector<Case> cases{
      {"n.x IN [1, 2, $p]",
       Predicate::InLiteralSet{
           n_x(), membership_set_build({Value::int64(1), Value::int64(2), Value::int64(5)})}},
      {"n.x IN $list",
       Predicate::InLiteralSet{n_x(), membership_set_build({Value::int64(1), Value::string("a")})}},
      {"n.x IN []", Predicate::InLiteralSet{n_x(), membership_set_build({})}},
      {"n.x IN $text",
       Predicate::InExpression{n_x(), Expression::Literal{Value::string("[1, 2]")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(folded(c.input), debug_string(c.expected));
  }
}

TEST_F(ConstantFolding, FoldsListsIntoOneLiteral) {
  const Expression result = fold_constant_subexpressions(f.executor(), parse_expression("[1, $p]"));
  EXPECT_EQ(debug_string(result),
            debug_string(Expression::Literal{Value::list({Value::int64(1), Value::int64(5)})}));
  EXPECT_TRUE(expr_is_constant(parse_expression("[1, $p, abs(-1) + 2]")));
  EXPECT_FALSE(expr_is_constant(parse_expression("[1, x]")));
  EXPECT_FALSE(expr_is_constant(parse_expression("rand()")));
  EXPECT_TRUE(expr_is_constant(parse_expression("pi()")));
}

TEST_F(ConstantFolding, KeepsAFailingPartUntilARowEvaluatesIt) {
  const Predicate result = fold_constant_predicate(f.executor(), parse_condition("n.x = 1 / 0"));
  ResultRow row;
  // The row has to bind n, here to an empty map, so that the error reported is the division's.
  bindings_insert_value(row.projected, "n", Value::map(PropMap()));
  const auto outcome = evaluate_predicate(f.executor(), result, row);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(query_test::error_text(outcome.error()), "Integer division by zero");
}

TEST_F(ConstantFolding, WalksDeepChainsOnce) {
  Expression chain = Expression::Variable{"x"};
  // The row variable sits at the bottom, so no level is constant. One visit per level is 100,000
  // steps; searching the rest of the chain anew from each level would take about 5 billion.
  for (int i = 0; i < 100'000; ++i) {
    chain = Expression::Add{box(std::move(chain)), box(Expression::Literal{Value::int64(1)})};
  }
  const Expression result = fold_constant_subexpressions(f.executor(), chain);
  EXPECT_TRUE(result.is<Expression::Add>());
  EXPECT_FALSE(expr_is_constant(chain));
}

}  // namespace
}  // namespace constant_folding_tests
}  // namespace tarnel::engine::cypher
