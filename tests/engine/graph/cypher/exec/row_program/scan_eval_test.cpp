/*
 * Checks that conditions and expressions over one node variable, once lowered to a scan form, give
 * the same answers as the general evaluator. Query text is parsed, in some tests folded, and then
 * lowered; lowering collects the property names it meets as numbered slots. A ScanContext is built
 * from those names, so it has to come after lowering, and it resolves each node to a view that the
 * scan evaluator reads. The first tests compare the lowered tree as text, while the later ones run
 * both evaluators on the same nodes and compare results, errors included.
 */
#include "engine/graph/cypher/exec/row_program/scan_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher::scan_eval {
namespace scan_eval_tests {
namespace {

// The operator tables are indexed by the enumerator's numeric value, so their order must follow
// the enums. Reordering an enum alone would print another operator's name, and appending an
// enumerator would read past the end of its table.
const char* const kTextOps[] = {"Equals",     "NotEquals",   "LessThan",
                                "LessThanEq", "GreaterThan", "GreaterThanEq",
                                "StartsWith", "EndsWith",    "Contains"};
const char* const kCompareOps[] = {"Equals",      "NotEquals",     "LessThan",  "LessThanEq",
                                   "GreaterThan", "GreaterThanEq", "RegexMatch"};
const char* const kInfixOps[] = {"Add", "Subtract", "Multiply", "Divide", "Modulo", "Concat"};

std::string text(const ScanExpr& e) {
  if (const auto* c = std::get_if<ScanExpr::Column>(&e.kind)) {
    return "Column(" + std::to_string(c->slot) + ")";
  }
  if (const auto* l = std::get_if<ScanExpr::Literal>(&e.kind)) {
    return "Literal(" + debug_string(l->value) + ")";
  }
  if (const auto* x = std::get_if<ScanExpr::Infix>(&e.kind)) {
    return std::string("Infix(") + kInfixOps[static_cast<int>(x->op)] + ", " + text(*x->left) +
           ", " + text(*x->right) + ")";
  }
  if (const auto* n = std::get_if<ScanExpr::Negate>(&e.kind)) {
    return "Negate(" + text(*n->operand) + ")";
  }
  // Kinds without a branch above, such as SplitPiece and SplitCount, also print as Fallback. Tests
  // that must tell them apart therefore ask for the variant alternative instead of comparing this
  // text.
  return "Fallback";
}

// Renders the tree recursively, handing operands to the ScanExpr overload, so one expected string
// pins both the predicate's shape and its slot numbers.
std::string text(const ScanPredicate& p) {
  using SP = ScanPredicate;
  if (const auto* x = std::get_if<SP::And>(&p.kind)) {
    return "And(" + text(*x->left) + ", " + text(*x->right) + ")";
  }
  if (const auto* x = std::get_if<SP::Or>(&p.kind)) {
    return "Or(" + text(*x->left) + ", " + text(*x->right) + ")";
  }
  if (const auto* x = std::get_if<SP::Xor>(&p.kind)) {
    return "Xor(" + text(*x->left) + ", " + text(*x->right) + ")";
  }
  if (const auto* x = std::get_if<SP::Not>(&p.kind)) return "Not(" + text(*x->operand) + ")";
  if (const auto* x = std::get_if<SP::Compare>(&p.kind)) {
    return std::string("Compare(") + kCompareOps[static_cast<int>(x->op)] + ", " + text(x->left) +
           ", " + text(x->right) + ")";
  }
  if (const auto* x = std::get_if<SP::ColumnText>(&p.kind)) {
    return std::string("ColumnText(") + kTextOps[static_cast<int>(x->op)] + ", " +
           std::to_string(x->slot) + ", '" + x->text + "')";
  }
  // Prints the literals drawn from the pattern, not the pattern itself: the text a match must
  // start with and a text it must contain.
  if (const auto* x = std::get_if<SP::ColumnRegex>(&p.kind)) {
    return "ColumnRegex(" + std::to_string(x->slot) + ", '" + x->literals.prefix + "', '" +
           x->literals.required + "')";
  }
  if (const auto* x = std::get_if<SP::IsNull>(&p.kind)) return "IsNull(" + text(x->operand) + ")";
  if (const auto* x = std::get_if<SP::IsNotNull>(&p.kind)) {
    return "IsNotNull(" + text(x->operand) + ")";
  }
  // Set members are left out here, and ColumnTextIn below gives just their number, so the expected
  // strings pin the chosen form and not the list's contents.
  if (const auto* x = std::get_if<SP::InLiteralSet>(&p.kind)) {
    return "InLiteralSet(" + text(x->operand) + ")";
  }
  if (const auto* x = std::get_if<SP::ColumnTextIn>(&p.kind)) {
    return "ColumnTextIn(" + std::to_string(x->slot) + ", " + std::to_string(x->texts.size()) + ")";
  }
  return "Fallback";
}

TEST(ScanLowering, LowersPropertyReadsOfTheNodeVariable) {
  struct Case {
    const char* condition;
    const char* expected;
  };
  // A text literal on the left is moved to the right and its operator mirrored, so 'b' > n.name
  // becomes n.name < 'b', while a number comparison keeps its written order. A regex cannot be
  // mirrored, so 'a' =~ n.name stays a Compare, and so does the malformed pattern '('. The four
  // backslashes reach the regex as one, which makes the dot literal and yields '@lists.'. A
  // comparison with one usable side keeps a Fallback inside it, as in m.x = 1, but m.x = $p has
  // none and falls back whole.
  const std::vector<Case> cases{
      {"n.name = 'x'", "ColumnText(Equals, 0, 'x')"},
      {"'x' = n.name", "ColumnText(Equals, 0, 'x')"},
      {"5 < n.age", "Compare(LessThan, Literal(Int64(5)), Column(0))"},
      {"'b' > n.name", "ColumnText(LessThan, 0, 'b')"},
      {"'b' <= n.name", "ColumnText(GreaterThanEq, 0, 'b')"},
      {"toUpper(n.name) = 'X'", "Compare(Equals, Fallback, Literal(String(\"X\")))"},
      {"n.a + $p = 1", "Compare(Equals, Infix(Add, Column(0), Fallback), Literal(Int64(1)))"},
      {"n.name =~ 'a.*'", "ColumnRegex(0, 'a', 'a')"},
      {"n.name =~ '.*@lists\\\\..*'", "ColumnRegex(0, '', '@lists.')"},
      {"n.name =~ '('", "Compare(RegexMatch, Column(0), Literal(String(\"(\")))"},
      {"'a' =~ n.name", "Compare(RegexMatch, Literal(String(\"a\")), Column(0))"},
      {"n.name STARTS WITH 'a'", "ColumnText(StartsWith, 0, 'a')"},
      {"n.name ENDS WITH $p", "Fallback"},
      {"n.name CONTAINS 'a' AND m.x = 1",
       "And(ColumnText(Contains, 0, 'a'), Compare(Equals, Fallback, Literal(Int64(1))))"},
      {"m.x = $p", "Fallback"},
      {"NOT n.a IS NULL", "Not(IsNull(Column(0)))"},
      {"n.a IS NOT NULL XOR -n.b > 2",
       "Xor(IsNotNull(Column(0)), Compare(GreaterThan, Negate(Column(1)), Literal(Int64(2))))"},
      {"-m.b > 2 OR n.a = n.b",
       "Or(Compare(GreaterThan, Fallback, Literal(Int64(2))), Compare(Equals, Column(0), "
       "Column(1)))"},
      {"n.a IN [1, 2]", "Fallback"},
      {"m IS NULL", "Fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const Predicate predicate = query_test::parse_condition(c.condition);
    // A fresh lowering for each case, since slots are numbered across all calls that share one and
    // the expected texts count from 0.
    ScanLowering lowering{{}, "n", true};
    EXPECT_EQ(text(lower_scan_predicate(lowering, predicate)), c.expected);
  }
}

TEST(ScanLowering, NumbersSlotsInFirstReferenceOrderAndTellsFallbacks) {
  // Traced left to right, b takes slot 0 and a slot 1; the second n.b reuses slot 0, and c takes
  // slot 2.
  const Predicate predicate = query_test::parse_condition("n.b = n.a AND n.b > n.c");
  ScanLowering lowering{{}, "n", true};
  const ScanPredicate lowered = lower_scan_predicate(lowering, predicate);
  EXPECT_EQ(lowering.slot_names, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(scan_predicate_is_lowered(lowered));
  ScanLowering again{{}, "n", true};
  // One Fallback anywhere below makes the whole tree count as not lowered: n.a = 1 is lowered
  // here, but size(n.a) on the other side of the OR is not.
  EXPECT_FALSE(scan_predicate_is_lowered(
      lower_scan_predicate(again, query_test::parse_condition("n.a = 1 OR size(n.a) = 1"))));
  EXPECT_FALSE(scan_expr_is_lowered(
      lower_scan_expr(again, query_test::parse_expression("n.a * toInteger(n.b)"))));
  EXPECT_TRUE(
      scan_expr_is_lowered(lower_scan_expr(again, query_test::parse_expression("n.a * 2"))));
}

// When disabled, the root itself becomes the Fallback, not just the leaves, and no property name
// is collected, so a context built from it would have no columns.
TEST(ScanLowering, DisabledLoweringFallsBackEverywhere) {
  ScanLowering lowering{{}, "n", false};
  EXPECT_EQ(text(lower_scan_predicate(lowering, query_test::parse_condition("n.name = 'x'"))),
            "Fallback");
  EXPECT_EQ(text(lower_scan_expr(lowering, query_test::parse_expression("n.a + 1"))), "Fallback");
  EXPECT_TRUE(lowering.slot_names.empty());
}

TEST(ScanLowering, FoldedParametersAndListsLowerToo) {
  query_test::QueryFixture fixture;
  // The parameter has to be set before folding, because folding is what replaces $p with its
  // value; unfolded, these lists and parameters would reach lowering as expressions and fall back.
  fixture.params.insert_or_assign("p", Value::string("x"));
  struct Case {
    const char* condition;
    const char* expected;
  };
  // ColumnTextIn is chosen for a bare column and a short list of texts, as with the three texts
  // after $p becomes 'x'. A null or a number among the elements, a computed operand such as n.a +
  // 1, or a list as long as the nine texts takes the general set form instead.
  const std::vector<Case> cases{
      {"n.name = $p", "ColumnText(Equals, 0, 'x')"},
      {"n.a IN ['x', null]", "InLiteralSet(Column(0))"},
      {"n.a IN [$p, 1 + 1]", "InLiteralSet(Column(0))"},
      {"n.a IN ['x', $p, 'y']", "ColumnTextIn(0, 3)"},
      {"n.a + 1 IN ['x']", "InLiteralSet(Infix(Add, Column(0), Literal(Int64(1))))"},
      {"n.a IN ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']", "InLiteralSet(Column(0))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const Predicate folded =
        fold_constant_predicate(fixture.executor(), query_test::parse_condition(c.condition));
    ScanLowering lowering{{}, "n", true};
    EXPECT_EQ(text(lower_scan_predicate(lowering, folded)), c.expected);
  }
}

// Turns an error into text as well, so that two evaluators can be compared on failures by message.
// Unknown stays apart from False, because three-valued logic treats them differently under NOT.
std::string truth_text(const Result<Truth, EngineError>& t) {
  if (!t) return "error: " + query_test::error_text(t.error());
  return *t == Truth::True ? "True" : *t == Truth::False ? "False" : "Unknown";
}

// Every condition tested on every node of the scan graph, lowered and through the general
// evaluator, on the memory and the columnar backend.
TEST(ScanEval, AgreesWithTheGeneralEvaluator) {
  // The conditions deliberately mix kinds: an age compared with the text '36', a name with the
  // number 5, and the integer 36 with 36.0. Others aim at places where a short cut could drift
  // from the general path: absent properties, a literal on the left, division by zero, a malformed
  // regex, and the list-shaped text '["Bob"]', which must not be taken for a list.
  const char* const conditions[] = {
      "n.name = 'Ada'",
      "n.name <> 'Ada'",
      "n.name < 'B'",
      "n.name >= 'Bob'",
      "'B' > n.name",
      "n.name STARTS WITH 'A'",
      "n.name ENDS WITH 'n'",
      "n.name CONTAINS 'o'",
      "n.age = '36'",
      "n.age > '3'",
      "n.age STARTS WITH '3'",
      "n.missing = 'x'",
      "n.type = 'Person'",
      "n.label = 'City'",
      "n.id = 7",
      "n.age + 1 > 37",
      "-n.age < -30",
      "n.age IS NULL",
      "n.age IS NOT NULL",
      "n.age % 7 = 1",
      "n.name || '!' = 'Ada!'",
      "n.age > 30 AND n.name =~ 'A.*'",
      "n.name =~ 'P.*s'",
      "n.name =~ '.*o.*'",
      "n.name =~ 'Ada|Bob'",
      "n.name =~ 'ada'",
      "n.name =~ '(?i)ada'",
      "n.age =~ '3.*'",
      "n.missing =~ 'x'",
      "n.name =~ '('",
      "n.age > 30 OR n.missing = 1",
      "n.age > 30 XOR n.name = 'Bob'",
      "NOT n.age > 30",
      "toLower(n.name) = 'rome'",
      "n.age / 0 > 1",
      "split(n.name, 'a')[0] = 'P'",
      "split(n.age, '6')[0] = '3'",
      "n.age IN [36, '41', null]",
      "n.age > 36",
      "36 >= n.age",
      "n.age <> 20",
      "20 = n.age",
      "n.age <= 41",
      "41 < n.age",
      "n.name < 5",
      "n.age = 36.0",
      "n.missing > 1",
      "n.name IN ['Ada', 'Rome']",
      "n.name IN ['[\"Bob\"]', 'x']",
      "n.age IN ['36', '41']",
      "n.missing IN ['x']",
      "n.type IN ['City', 'Town']",
  };
  for (const auto backend : {scan_test::Backend::Memory, scan_test::Backend::Mapped}) {
    query_test::QueryFixture fixture(backend);
    const CypherExecutor& executor = fixture.executor();
    for (const char* condition : conditions) {
      // Both evaluators get this same folded predicate, so a difference between them comes from
      // lowering or scan evaluation and not from folding.
      const Predicate folded =
          fold_constant_predicate(executor, query_test::parse_condition(condition));
      ScanLowering lowering{{}, "n", true};
      const ScanPredicate lowered = lower_scan_predicate(lowering, folded);
      // Slot i in the lowered tree means slot_names[i], so the context must be built from the
      // names this very lowering collected.
      ScanContext context(lowering.slot_names);
      for (std::uint32_t node = 0; node < 5; ++node) {
        SCOPED_TRACE(std::string(condition) + " / node " + std::to_string(node) + " / " +
                     scan_test::backend_name(backend));
        ResultRow row;
        // The general evaluator finds the node only through this binding, and the scan evaluator
        // receives the row too, for the parts that did not lower.
        bindings_insert_node(row.node_bindings, "n", node);
        const NodeView view = resolve_node_record(context, fixture.graph(), node);
        EXPECT_EQ(truth_text(scan_eval_predicate(lowered, executor, context, view, row)),
                  truth_text(evaluate_predicate(executor, folded, row)));
      }
    }
  }
}

// `split(n.p, 'd')[i]` cut in place gives the general evaluator's value on every node: pieces from
// either end, past either end, around leading and trailing delimiters, and for a number (which the
// general evaluator splits as text), a missing property and an empty piece.
TEST(ScanEval, SplitPiecesAgreeWithTheGeneralEvaluator) {
  // With 'a' as delimiter, "Paris" gives "P" and "ris": index 0 and -2 both name "P", 1 and -1
  // name "ris", and 2 and -3 lie outside. Splitting "Ada" by 'Ada' leaves two empty pieces, and a
  // delimiter that does not occur, such as 'zz', leaves the whole text as piece 0.
  const char* const expressions[] = {
      "split(n.name, 'a')[0]",   "split(n.name, 'a')[1]",  "split(n.name, 'a')[2]",
      "split(n.name, 'a')[-1]",  "split(n.name, 'a')[-2]", "split(n.name, 'a')[-3]",
      "split(n.name, 'ar')[1]",  "split(n.name, 'A')[0]",  "split(n.name, 'Ada')[1]",
      "split(n.age, '6')[0]",    "split(n.age, '1')[-1]",  "split(n.missing, 'x')[0]",
      "split(n.name, 'o')[100]", "split(n.type, 'e')[1]",  "split(n.name, 'zz')[0]",
  };
  for (const auto backend : {scan_test::Backend::Memory, scan_test::Backend::Mapped}) {
    query_test::QueryFixture fixture(backend);
    const CypherExecutor& executor = fixture.executor();
    for (const char* expression : expressions) {
      const Expression e =
          fold_constant_subexpressions(executor, query_test::parse_expression(expression));
      ScanLowering lowering{{}, "n", true};
      const ScanExpr lowered = lower_scan_expr(lowering, e);
      // Without this check the test could pass for nothing: a Fallback would also agree with the
      // general evaluator.
      EXPECT_TRUE(std::holds_alternative<ScanExpr::SplitPiece>(lowered.kind)) << expression;
      ScanContext context(lowering.slot_names);
      for (std::uint32_t node = 0; node < 5; ++node) {
        SCOPED_TRACE(std::string(expression) + " / node " + std::to_string(node) + " / " +
                     scan_test::backend_name(backend));
        ResultRow row;
        bindings_insert_node(row.node_bindings, "n", node);
        const NodeView view = resolve_node_record(context, fixture.graph(), node);
        auto fused = scan_eval_expr(lowered, executor, context, view, row);
        auto general = evaluate_expression(executor, e, row);
        ASSERT_TRUE(fused.has_value() && general.has_value());
        // Debug texts show the kind as well as the content, so Null and an empty string do not
        // pass as equal.
        EXPECT_EQ(debug_string(*fused), debug_string(*general));
      }
    }
  }
  // An empty or computed delimiter, or an index that is no integer literal, stays general.
  for (const char* expression :
       {"split(n.name, '')[0]", "split(n.name, n.type)[0]", "split(n.name, 'a')[n.age]",
        "split(n.name, 'a')['x']", "split(n.name)[0]"}) {
    // These shapes are settled by lowering alone, so no executor or node is needed. A split with a
    // missing delimiter argument is among them.
    ScanLowering lowering{{}, "n", true};
    EXPECT_TRUE(std::holds_alternative<ScanExpr::Fallback>(
        lower_scan_expr(lowering, query_test::parse_expression(expression)).kind))
        << expression;
  }
}

TEST(ScanEval, SplitCountsAgreeWithTheGeneralEvaluator) {
  // With 'r' as delimiter, "Paris" gives "Pa" and "is". Uppercase sorts first, so x < 'is' counts
  // just "Pa", and the mirrored 'is' <= x counts just "is". Without a WHERE every piece counts,
  // empty ones included, so "Ada" split by 'Ada' counts 2. In the last case the loop variable
  // hides the node: n.type still reads the node, but n > 'P' tests the piece, so "Person" gives
  // "P" and "rson" and counts 1.
  const char* const expressions[] = {
      "size([x IN split(n.name, 'a') WHERE x = 'Ad'])",
      "size([x IN split(n.name, 'a') WHERE '' = x])",
      "size([x IN split(n.name, 'a') WHERE x <> 'P'])",
      "size([x IN split(n.name, 'r') WHERE x < 'is'])",
      "size([x IN split(n.name, 'r') WHERE 'is' <= x])",
      "size([x IN split(n.name, 'a') WHERE x STARTS WITH 'r'])",
      "size([x IN split(n.name, 'a') WHERE x ENDS WITH 's'])",
      "size([x IN split(n.name, 'a') WHERE x CONTAINS 'i'])",
      "size([x IN split(n.name, 'Ada')])",
      "size([x IN split(n.age, '6') WHERE x = '3'])",
      "size([x IN split(n.missing, 'x') WHERE x = 'y'])",
      "size([n IN split(n.type, 'e') WHERE n > 'P'])",
  };
  for (const auto backend : {scan_test::Backend::Memory, scan_test::Backend::Mapped}) {
    query_test::QueryFixture fixture(backend);
    const CypherExecutor& executor = fixture.executor();
    for (const char* expression : expressions) {
      const Expression e =
          fold_constant_subexpressions(executor, query_test::parse_expression(expression));
      ScanLowering lowering{{}, "n", true};
      const ScanExpr lowered = lower_scan_expr(lowering, e);
      // As with the pieces, this proves that the count form was chosen, since a Fallback would
      // agree trivially.
      EXPECT_TRUE(std::holds_alternative<ScanExpr::SplitCount>(lowered.kind)) << expression;
      ScanContext context(lowering.slot_names);
      for (std::uint32_t node = 0; node < 5; ++node) {
        SCOPED_TRACE(std::string(expression) + " / node " + std::to_string(node) + " / " +
                     scan_test::backend_name(backend));
        ResultRow row;
        bindings_insert_node(row.node_bindings, "n", node);
        const NodeView view = resolve_node_record(context, fixture.graph(), node);
        auto fused = scan_eval_expr(lowered, executor, context, view, row);
        auto general = evaluate_expression(executor, e, row);
        // Stops before the dereferences below, since an error in either result would leave no
        // value to read.
        ASSERT_TRUE(fused.has_value() && general.has_value());
        EXPECT_EQ(debug_string(*fused), debug_string(*general));
      }
    }
  }
  // A test on anything but the part and a literal, a mapped comprehension, an empty delimiter or
  // another measure stays general.
  for (const char* expression :
       {"size([x IN split(n.name, 'a') WHERE x = n.type])",
        "size([x IN split(n.name, 'a') WHERE y = 'b'])",
        "size([x IN split(n.name, 'a') WHERE x =~ 'b'])",
        "size([x IN split(n.name, 'a') WHERE x = 'b' | x])", "size([x IN split(n.name, '')])",
        "length([x IN split(n.name, 'a')])", "size([x IN split(n.name, 'a') WHERE x = 1])"}) {
    // The number in x = 1 is a literal too, yet the form still stays general: the lowered tests
    // above all compare the piece with text. A y in the condition is not the loop variable, so it
    // does not test the piece either.
    ScanLowering lowering{{}, "n", true};
    EXPECT_TRUE(std::holds_alternative<ScanExpr::Fallback>(
        lower_scan_expr(lowering, query_test::parse_expression(expression)).kind))
        << expression;
  }
}

TEST(ScanEval, ReadsNamesTypesAndNegations) {
  query_test::QueryFixture fixture(scan_test::Backend::Mapped);
  const CypherExecutor& executor = fixture.executor();
  struct Case {
    const char* expression;
    std::uint32_t node;
    const char* expected;
  };
  // Both n.type and n.node_type read the node's type. Negating a text gives Null and not an error,
  // and an absent property reads as Null. For node 0 with age 36, the arithmetic gives 36 * 2 + 1
  // = 73.
  const std::vector<Case> cases{
      {"n.name", 1, "String(\"Paris\")"},
      {"n.type", 1, "String(\"City\")"},
      {"n.node_type", 0, "String(\"Person\")"},
      {"n.id", 2, "Int64(8)"},
      {"-n.age", 3, "Int64(-41)"},
      {"-n.name", 3, "Null"},
      {"n.age * 2 + 1", 0, "Int64(73)"},
      {"n.missing", 0, "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const Expression e = query_test::parse_expression(c.expression);
    ScanLowering lowering{{}, "n", true};
    const ScanExpr lowered = lower_scan_expr(lowering, e);
    // Full lowering is required here, so the values below come from the scan evaluator's own reads
    // and not from a fallback to the general one.
    EXPECT_TRUE(scan_expr_is_lowered(lowered));
    ScanContext context(lowering.slot_names);
    ResultRow row;
    bindings_insert_node(row.node_bindings, "n", c.node);
    const NodeView view = resolve_node_record(context, fixture.graph(), c.node);
    auto value = scan_eval_expr(lowered, executor, context, view, row);
    ASSERT_TRUE(value.has_value()) << query_test::error_text(value.error());
    EXPECT_EQ(debug_string(*value), c.expected);
  }
  // A missing node has no record: its columns are Null and its text tests Unknown.
  ScanLowering lowering{{}, "n", true};
  const ScanPredicate test =
      lower_scan_predicate(lowering, query_test::parse_condition("n.name = 'Ada'"));
  ScanContext context(lowering.slot_names);
  // The graph has nodes 0 to 4, so 99 is past the end; resolving it gives a view with a null
  // record instead of failing.
  const NodeView none = resolve_node_record(context, fixture.graph(), 99);
  EXPECT_EQ(none.record, nullptr);
  // The row stays without a binding for n, which works because the lowered text test reads its
  // column through the view.
  ResultRow row;
  EXPECT_EQ(truth_text(scan_eval_predicate(test, executor, context, none, row)), "Unknown");
}

}  // namespace
}  // namespace scan_eval_tests
}  // namespace tarnel::engine::cypher::scan_eval
