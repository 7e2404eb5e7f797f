/*
 * Tests expressions, predicates and membership sets through their rendered text. Samples are
 * copied by clone, by copy construction or by assignment and must render the same, while tables of
 * fixed strings pin the format. Other tests edit a copy to show that it shares nothing with its
 * source, or assign a tree from its own child. The chains at the end are deep enough to exhaust
 * the stack if copying, rendering or destruction used a call per level.
 */
#include "engine/graph/cypher/ast/expression.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/graph/cypher/ast/render.h"
#include "tests/engine/graph/cypher/ast/samples.h"

namespace tarnel::engine::cypher {
namespace expression_tests {
namespace {

using namespace samples;

TEST(ExpressionTree, EveryVariantCopiesToIdenticalRendering) {
  std::set<std::size_t> seen;
  for (const Expression& e : all_expression_variants()) {
    seen.insert(e.kind.index());
    const std::string original = debug_string(e);
    SCOPED_TRACE(original);
    // Cloning and copy assignment are checked separately, since either one could miss a field that
    // the other handles. The assignment target starts as a default expression.
    Expression copy = clone_expression(e);
    EXPECT_EQ(debug_string(copy), original);
    Expression assigned;
    assigned = e;
    EXPECT_EQ(debug_string(assigned), original);
  }
  // The variant size catches a new alternative that has no sample; the literal makes a change in
  // the number of kinds visible here too. Case has two samples, so 29 entries give 28 kinds.
  EXPECT_EQ(seen.size(), std::variant_size_v<Expression::Kind>);
  EXPECT_EQ(seen.size(), 28u);
}

TEST(PredicateTree, EveryVariantCopiesToIdenticalRendering) {
  std::set<std::size_t> seen;
  for (const Predicate& p : all_predicate_variants()) {
    seen.insert(p.kind.index());
    const std::string original = debug_string(p);
    SCOPED_TRACE(original);
    EXPECT_EQ(debug_string(clone_predicate(p)), original);
  }
  EXPECT_EQ(seen.size(), 15u);
}

TEST(ExpressionTree, RendersFieldsByNameInDeclarationOrder) {
  using E = Expression;
  struct Case {
    const char* name;
    Expression expression;
    const char* expected;
  };
  // Rows for compound kinds check field names and order, and the float rows check the notation.
  // 0.0001 prints in plain form and 1.5e-5 with an exponent, so the lower switch lies between
  // them; 1e16 is already in exponent form.
  std::vector<Case> cases;
  cases.push_back({"chained property access", E::ExprPropertyAccess{box(prop("a", "b")), "c"},
                   "ExprPropertyAccess { expr: PropertyAccess { variable: \"a\", property: \"b\" "
                   "}, property: \"c\" }"});
  cases.push_back({"count star", call("count", {E::Star{}}),
                   "FunctionCall { name: \"count\", args: [Star], distinct: false }"});
  cases.push_back({"comparison as value",
                   E::PredicateExpr{box(cmp(var("a"), ComparisonOp::Equals, var("b")))},
                   "PredicateExpr(Comparison { left: Variable(\"a\"), operator: Equals, right: "
                   "Variable(\"b\") })"});
  cases.push_back({"binary operator", E::Add{box(var("a")), box(int_lit(1))},
                   "Add(Variable(\"a\"), Literal(Int64(1)))"});
  cases.push_back(
      {"integral float keeps fraction", E::Literal{Value::float64(2.0)}, "Literal(Float64(2.0))"});
  cases.push_back(
      {"large float in exponent form", E::Literal{Value::float64(1e16)}, "Literal(Float64(1e16))"});
  cases.push_back({"small float in exponent form", E::Literal{Value::float64(1.5e-5)},
                   "Literal(Float64(1.5e-5))"});
  cases.push_back({"float just below the exponent range", E::Literal{Value::float64(0.0001)},
                   "Literal(Float64(0.0001))"});
  cases.push_back(
      {"quoted text", E::Literal{Value::string("a\"b\n")}, "Literal(String(\"a\\\"b\\n\"))"});
  cases.push_back({"null and boolean",
                   E::ListLiteral{{E::Literal{Value::null()}, E::Literal{Value::boolean(true)}}},
                   "ListLiteral([Literal(Null), Literal(Boolean(true))])"});
  // Absent bounds print as None instead of being dropped, so a slice shows all its fields.
  cases.push_back({"slice with absent bounds",
                   E::ListSlice{box(var("xs")), std::nullopt, std::nullopt},
                   "ListSlice { expr: Variable(\"xs\"), start: None, end: None }"});
  cases.push_back({"parameter", E::Parameter{"p"}, "Parameter(\"p\")"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_string(c.expression), c.expected);
  }
}

TEST(ExpressionTree, CopyIsIndependentOfTheOriginal) {
  Expression original = Expression::Add{box(var("a")), box(call("f", {var("x")}))};
  const std::string before = debug_string(original);
  Expression copy = original;
  // as<T>() gives a pointer into the tree, null when the node is of another kind, so writes
  // through it change the copy itself.
  auto* add = copy.as<Expression::Add>();
  ASSERT_NE(add, nullptr);
  *add->left = int_lit(9);
  // The first edit replaces a whole child and this one grows a list two levels down. A copy that
  // shared a Box at either level would change the original's text.
  add->right->as<Expression::FunctionCall>()->args.push_back(var("y"));
  EXPECT_EQ(debug_string(original), before);
  EXPECT_NE(debug_string(copy), before);
}

TEST(ExpressionTree, CaseCopyKeepsConditionKindsAndOptionalParts) {
  // Kept in a named vector because entries 13 and 14, the searched and the simple Case, are read
  // again after the loop.
  const auto variants = all_expression_variants();
  for (const Expression& e : variants) {
    const auto* c = e.as<Expression::Case>();
    if (c == nullptr) continue;
    Expression copy = e;
    const auto* cc = copy.as<Expression::Case>();
    ASSERT_NE(cc, nullptr);
    EXPECT_EQ(cc->operand.has_value(), c->operand.has_value());
    EXPECT_EQ(cc->else_expr.has_value(), c->else_expr.has_value());
    ASSERT_EQ(cc->when_clauses.size(), c->when_clauses.size());
    for (std::size_t i = 0; i < c->when_clauses.size(); ++i) {
      // A searched Case holds predicates as conditions and a simple one holds expressions.
      // Comparing the variant index makes sure the copy does not turn one into the other.
      EXPECT_EQ(cc->when_clauses[i].condition.kind.index(),
                c->when_clauses[i].condition.kind.index());
    }
  }
  EXPECT_EQ(debug_string(variants[13]),
            "Case { operand: None, when_clauses: [(Predicate(Comparison { left: Variable(\"x\"), "
            "operator: GreaterThan, right: Literal(Int64(0)) }), Literal(Int64(1)))], else_expr: "
            "None }");
  EXPECT_EQ(debug_string(variants[14]),
            "Case { operand: Some(Variable(\"x\")), when_clauses: [(Expression(Literal(Int64(1))), "
            "Literal(String(\"one\")))], else_expr: Some(Literal(String(\"other\"))) }");
}

TEST(MembershipSet, RendersIndexSetsInSortedOrder) {
  MembershipSet a = membership_set(10);
  // The same set built in the opposite insertion order.
  MembershipSet b;
  // Only the values are shared with a. The index is filled by hand with the same keys in reverse
  // order, so equal text shows that rendering sorts them and does not depend on insertion order.
  b.values = a.values;
  b.has_null = true;
  MembershipIndex index;
  index.strings.insert("alpha");
  index.strings.insert("zeta");
  index.scalars.insert(ScalarKey{ScalarKeyKind::Boolean, 1});
  index.scalars.insert(ScalarKey{ScalarKeyKind::Float64, std::bit_cast<std::uint64_t>(2.5)});
  for (int i = 9; i >= 0; --i) {
    index.scalars.insert(ScalarKey{ScalarKeyKind::Int64, static_cast<std::uint64_t>(i * 7)});
  }
  index.residual.push_back(Value::null());
  b.index = Box<MembershipIndex>(std::move(index));
  const std::string text = debug_string(a);
  EXPECT_EQ(debug_string(b), text);
  EXPECT_NE(text.find("strings: {\"alpha\", \"zeta\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("scalars: {Int(0), Int(7), Int(14)"), std::string::npos) << text;
  // Integer keys come first in numeric order, then floats, then booleans. The float is the bit
  // pattern of 2.5, and 63 is 9 * 7, the last integer.
  EXPECT_NE(text.find("Int(63), Float(4612811918334230528), Bool(true)}"), std::string::npos)
      << text;
  // The index sits behind a Box, so this copy must duplicate it along with the values.
  EXPECT_EQ(debug_string(MembershipSet(a)), text);
}

TEST(MembershipSet, ShortSetHasNoIndex) {
  // Two integers, two strings and a null make five values, which is below the index threshold. The
  // values print in insertion order, with "zeta" before "alpha", unlike the sorted index.
  const MembershipSet set = membership_set(2);
  EXPECT_EQ(debug_string(set),
            "MembershipSet { values: [Int64(0), Int64(7), String(\"zeta\"), String(\"alpha\"), "
            "Null], has_null: true, index: None }");
}

TEST(ExpressionTree, MoveAssigningOwnChildKeepsIt) {
  Expression e = Expression::Add{box(call("f", {var("x")})), box(int_lit(1))};
  const std::string child = debug_string(*e.as<Expression::Add>()->left);
  // The source is a child owned by the destination. Releasing the old Add before taking over the
  // child would destroy what is being moved.
  e = std::move(*e.as<Expression::Add>()->left);
  EXPECT_EQ(debug_string(e), child);
  Predicate p = Predicate::Not{box(Predicate(Predicate::IsNull{var("a")}))};
  p = std::move(*p.as<Predicate::Not>()->operand);
  EXPECT_EQ(debug_string(p), "IsNull(Variable(\"a\"))");
}

TEST(ExpressionTree, BoxSelfAssignmentKeepsChild) {
  Box<Expression> b = box(var("a"));
  // The second name puts the same object on both sides of the assignments below. A move that
  // emptied its target before reading the source would lose the child.
  Box<Expression>& alias = b;
  b = std::move(alias);
  ASSERT_TRUE(static_cast<bool>(b));
  EXPECT_EQ(debug_string(*b), "Variable(\"a\")");
  b = alias;
  EXPECT_EQ(debug_string(*b), "Variable(\"a\")");
}

// Left-deep operator chains come from plain input such as 1 + 1 + ... + 1; the parser builds them
// in a loop, so their depth is not limited by the nesting limit.
Expression left_deep_sum(int terms) {
  // Each round wraps the sum so far as the left operand: three terms give Add(Add(1, 1), 1). With
  // one term or fewer the result is a single literal.
  Expression e = int_lit(1);
  for (int i = 1; i < terms; ++i) e = Expression::Add{box(std::move(e)), box(int_lit(1))};
  return e;
}

TEST(ExpressionTree, DeepChainsCopyRenderAndReleaseSafely) {
  constexpr int kTerms = 100000;
  Expression sum = left_deep_sum(kTerms);
  Expression copy = sum;
  const std::string a = debug_string(sum);
  const std::string b = debug_string(copy);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.rfind("Add(Add(Add(", 0), 0u);
  // Each Add adds "Add(", ", " and ")"; each leaf is Literal(Int64(1)).
  EXPECT_EQ(a.size(), 7u * (kTerms - 1) + 17u * kTerms);
}

TEST(PredicateTree, DeepChainsCopyRenderAndReleaseSafely) {
  constexpr int kDepth = 100000;
  Predicate p = Predicate::IsNull{var("x")};
  for (int i = 0; i < kDepth; ++i) p = Predicate::Not{box(std::move(p))};
  Predicate q = p;
  const std::string text = debug_string(q);
  // Each Not adds "Not(" and ")", five characters, around the 21 characters of the innermost
  // IsNull.
  EXPECT_EQ(text.size(), 5u * kDepth + std::string("IsNull(Variable(\"x\"))").size());
  Predicate chain = Predicate::IsNull{var("x")};
  for (int i = 0; i < kDepth; ++i) {
    // Unlike the Not chain, each level here has two children, so copying and rendering must also
    // handle the right-hand leaf while working down the left side.
    chain = Predicate::And{box(std::move(chain)), box(Predicate(Predicate::IsNull{var("y")}))};
  }
  Predicate chain_copy = chain;
  EXPECT_EQ(debug_string(chain_copy), debug_string(chain));
}

}  // namespace
}  // namespace expression_tests
}  // namespace tarnel::engine::cypher
