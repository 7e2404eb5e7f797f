/*
 * Checks which function names count as aggregates and in which positions of an expression tree a
 * call to one is found. The trees are put together by hand with the sample helpers instead of
 * being parsed, so a name reaches the walker exactly as spelled in the test. The tables fix both
 * the positions that are searched and those that are passed over, and a change to either shows up
 * as a named case. The last test uses very deep trees to check that nesting does not exhaust the
 * stack.
 */
#include "engine/graph/cypher/parser/walkers.h"

#include <gtest/gtest.h>

#include "tests/engine/graph/cypher/ast/samples.h"

namespace tarnel::engine::cypher {
namespace walkers_tests {
namespace {

using namespace samples;
using E = Expression;
using P = Predicate;

TEST(IsAggregateFunctionName, KnowsExactlyTheSixteenNames) {
  for (const char* name :
       {"sum", "avg", "min", "max", "std", "mean", "mode", "count", "stdev", "median", "average",
        "collect", "variance", "var_samp", "percentile_cont", "percentile_disc"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(is_aggregate_function_name(name));
  }
  // Matching is exact and case-sensitive: Sum and COUNT are refused, and so are near misses such
  // as counts and percentile. The window functions row_number and rank are not aggregates either.
  for (const char* name :
       {"stddev", "percentile", "min_by", "Sum", "COUNT", "", "counts", "row_number", "rank"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(is_aggregate_function_name(name));
  }
}

TEST(ExpressionContainsAggregate, LooksWhereGroupingLooks) {
  // Turns an expression into the condition e > 0, for places in the tree that take a predicate.
  auto gt0 = [](Expression e) { return cmp(std::move(e), ComparisonOp::GreaterThan, int_lit(0)); };
  struct Case {
    const char* name;
    Expression expression;
    bool expected;
  };
  std::vector<Case> cases;
  cases.push_back({"count(*)", call("count", {E::Star{}}), true});
  cases.push_back({"sum(x) + 1", E::Add{box(call("sum", {var("x")})), box(int_lit(1))}, true});
  cases.push_back({"1 - max(x) on the right",
                   E::Subtract{box(int_lit(1)), box(call("max", {var("x")}))}, true});
  cases.push_back({"[collect(x)]", E::ListLiteral{{call("collect", {var("x")})}}, true});
  cases.push_back({"{a: max(x)}", E::MapLiteral{{{"a", call("max", {var("x")})}}}, true});
  cases.push_back({"n {total: sum(x)}",
                   E::MapProjection{"n",
                                    {MapProjectionItem::Property{"name"},
                                     MapProjectionItem::Alias{"total", call("sum", {var("x")})}}},
                   true});
  cases.push_back({"size(collect(x))", call("size", {call("collect", {var("x")})}), true});
  cases.push_back({"plain call", call("size", {var("x")}), false});
  // The walker does not fold case, so it finds an aggregate only if the name is already in lower
  // case.
  cases.push_back({"upper-case name as written", call("COUNT", {var("x")}), false});
  {
    // An aggregate in a WHEN condition is not reported, while the next case shows that one in a
    // THEN result is.
    E::Case c;
    c.when_clauses.push_back(CaseWhen{CaseCondition(gt0(call("count", {var("x")}))), int_lit(1)});
    cases.push_back({"CASE WHEN count(x) > 0 THEN 1 END", std::move(c), false});
  }
  {
    E::Case c;
    c.when_clauses.push_back(CaseWhen{CaseCondition(gt0(var("x"))), call("count", {var("y")})});
    cases.push_back({"CASE WHEN x THEN count(y) END", std::move(c), true});
  }
  {
    // The operand of CASE is passed over like the conditions, so sum(x) there gives false; the
    // ELSE branch is searched like the THEN results.
    E::Case c;
    c.operand = box(call("sum", {var("x")}));
    c.when_clauses.push_back(CaseWhen{CaseCondition(int_lit(1)), int_lit(2)});
    cases.push_back({"CASE sum(x) WHEN 1 THEN 2 END", std::move(c), false});
    E::Case d;
    d.when_clauses.push_back(CaseWhen{CaseCondition(gt0(var("x"))), int_lit(2)});
    d.else_expr = box(call("avg", {var("x")}));
    cases.push_back({"ELSE avg(x)", std::move(d), true});
  }
  // Of a comprehension, the source list and the mapped expression are searched but the filter is
  // not.
  cases.push_back({"[y IN list WHERE count(y) > 0]",
                   E::ListComprehension{"y", box(var("list")), box(gt0(call("count", {var("y")}))),
                                        std::nullopt},
                   false});
  cases.push_back(
      {"[y IN list | sum(y)]",
       E::ListComprehension{"y", box(var("list")), std::nullopt, box(call("sum", {var("y")}))},
       true});
  cases.push_back(
      {"[y IN collect(x)]",
       E::ListComprehension{"y", box(call("collect", {var("x")})), std::nullopt, std::nullopt},
       true});
  // The step expression of reduce and the condition of a quantifier are passed over, even when the
  // aggregate sits deeper, as in size(collect(x)).
  cases.push_back({"reduce(s = 0, x IN xs | s + sum(x))",
                   E::Reduce{"s", box(int_lit(0)), "x", box(var("xs")),
                             box(E::Add{box(var("s")), box(call("sum", {var("x")}))})},
                   false});
  cases.push_back({"any(x IN xs WHERE size(collect(x)) > 0)",
                   E::QuantifiedList{ListQuantifier::Any, "x", box(var("xs")),
                                     box(gt0(call("size", {call("collect", {var("x")})})))},
                   false});
  cases.push_back({"row_number() OVER ()", E::WindowFunction{"row_number", {}, {}}, false});
  cases.push_back({"xs[..count(x)]",
                   E::ListSlice{box(var("xs")), std::nullopt, box(call("count", {var("x")}))},
                   true});
  cases.push_back(
      {"xs[min(x)]", E::IndexAccess{box(var("xs")), box(call("min", {var("x")}))}, true});
  cases.push_back({"-sum(x)", E::Negate{box(call("sum", {var("x")}))}, true});
  cases.push_back(
      {"collect(x).k", E::ExprPropertyAccess{box(call("collect", {var("x")})), "k"}, true});
  // IS NULL built as an expression hides its operand from the search, unlike the comparison in the
  // next case.
  cases.push_back({"count(x) IS NULL", E::IsNull{box(call("count", {var("x")}))}, false});
  cases.push_back(
      {"count(x) > 1 as a value", E::PredicateExpr{box(gt0(call("count", {var("x")})))}, true});
  // For a predicate used as a value, the operands of a comparison, of both forms of IN and of
  // STARTS WITH are searched.
  cases.push_back({"x IN [count(y)]",
                   E::PredicateExpr{box(P(P::In{var("x"), {call("count", {var("y")})}}))}, true});
  cases.push_back({"x IN collect(y)",
                   E::PredicateExpr{box(P(P::InExpression{var("x"), call("collect", {var("y")})}))},
                   true});
  cases.push_back({"s STARTS WITH min(t)",
                   E::PredicateExpr{box(P(P::StartsWith{var("s"), call("min", {var("t")})}))},
                   true});
  // The search does not go through NOT or AND, so the comparison count(x) > 0, which is found when
  // it stands alone, is missed beneath them.
  cases.push_back({"NOT count(x) > 0 is not looked into",
                   E::PredicateExpr{box(P(P::Not{box(gt0(call("count", {var("x")})))}))}, false});
  cases.push_back(
      {"count(x) > 0 AND true is not looked into",
       E::PredicateExpr{box(P(P::And{box(gt0(call("count", {var("x")}))), box(gt0(var("y")))}))},
       false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expression_contains_aggregate(c.expression), c.expected);
  }
}

TEST(ExpressionContainsAggregate, WalksDeepChainsOfEitherLeaning) {
  // One stack frame per level would be at risk at this depth. The aggregate sits at the very
  // bottom, so a true answer needs the whole chain walked, first through left operands and then
  // through right ones. The trees are also destroyed at this depth when the test ends.
  constexpr int kDepth = 100000;
  Expression left = call("count", {var("x")});
  // Moving the previous tree into the new node keeps the build linear; copying it at each step
  // would make the work grow with the square of the depth.
  for (int i = 0; i < kDepth; ++i) left = E::Add{box(std::move(left)), box(int_lit(1))};
  EXPECT_TRUE(expression_contains_aggregate(left));
  Expression right = call("count", {var("x")});
  for (int i = 0; i < kDepth; ++i) right = E::Multiply{box(int_lit(1)), box(std::move(right))};
  EXPECT_TRUE(expression_contains_aggregate(right));
  // With no aggregate to stop at, the walk has to reach the leaf before it can answer false.
  Expression none = var("x");
  for (int i = 0; i < kDepth; ++i) none = E::Negate{box(std::move(none))};
  EXPECT_FALSE(expression_contains_aggregate(none));
}

}  // namespace
}  // namespace walkers_tests
}  // namespace tarnel::engine::cypher
