/*
 * Evaluates a condition tree against one row by visiting the kind of its root and recursing
 * through evaluate_predicate for the children. Operands come from the expression evaluator, and
 * their values go on to the ternary equality, value order, regex or membership helpers. Failures
 * travel on the error side of Result, while Unknown is an ordinary answer that the connectives
 * combine. Nothing is kept here between calls, so the answer rests on the executor, the tree and
 * the row.
 */
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/overloaded.h"
#include "engine/base/stack_growth.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/node_labels.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/row_scope.h"
#include "engine/graph/cypher/exec/expression/walk_stop.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "engine/graph/cypher/values/numeric_conversions.h"
#include "engine/graph/cypher/values/regex_cache.h"
#include "engine/graph/cypher/values/ternary_equality.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using TriResult = Result<TriBool, EngineError>;

// For two numbers `1 < NaN` is False, so NOT of it is True; for an unordered pair of other kinds
// the answer is Unknown and stays Unknown under NOT.
TriBool ordering(const Value& left, ComparisonOp op, const Value& right) {
  const std::partial_ordering c = value_compare(left, right);
  // Must come before the switch: an unordered result compares false with 0 under each of the four
  // operators, so a pair without an order would otherwise come out as False.
  if (c == std::partial_ordering::unordered) {
    return (value_is_number(left) && value_is_number(right)) ? TriBool::False : TriBool::Unknown;
  }
  switch (op) {
    case ComparisonOp::LessThan:
      return tri_bool(c < 0);
    case ComparisonOp::LessThanEq:
      return tri_bool(c <= 0);
    case ComparisonOp::GreaterThan:
      return tri_bool(c > 0);
    // Stands for >=, since evaluate_comparison handles =, <> and =~ before it calls this.
    default:
      return tri_bool(c >= 0);
  }
}

// A comparison operand without a copy where the tree or the row holds it (a literal, a projected
// variable); anything else is computed into `scratch`, which the result then points at.
Result<const Value*, EngineError> comparison_operand(const CypherExecutor& ex, const Expression& e,
                                                     const ResultRow& row, Value& scratch) {
  if (const auto* literal = e.as<Expression::Literal>()) return &literal->value;
  if (const auto* var = e.as<Expression::Variable>()) {
    if (const Value* value = row.projected_value(var->name)) return value;
  }
  // Also taken by a variable without a projected value. The returned pointer is good only as long
  // as the caller's scratch, the tree and the row are.
  TARNEL_TRY(scratch, evaluate_expression(ex, e, row));
  return &scratch;
}

enum class TextTest { StartsWith, EndsWith, Contains };

// Both sides are evaluated before either is inspected, so an error in the pattern surfaces even
// when the text is Null. The tests compare bytes, so case matters, and an empty pattern matches
// every text.
TriResult text_test(const CypherExecutor& ex, const Expression& expr, const Expression& pattern,
                    const ResultRow& row, TextTest test) {
  TARNEL_TRY(const Value text, evaluate_expression(ex, expr, row));
  TARNEL_TRY(const Value wanted, evaluate_expression(ex, pattern, row));
  // Comes before the kind test, which would turn Null into False and so make NOT of the test True.
  if (text.is_null() || wanted.is_null()) return TriBool::Unknown;
  if (text.kind() != ValueKind::String || wanted.kind() != ValueKind::String) {
    return TriBool::False;
  }
  const std::string_view t = text.as_string();
  const std::string_view p = wanted.as_string();
  switch (test) {
    case TextTest::StartsWith:
      return tri_bool(t.starts_with(p));
    case TextTest::EndsWith:
      return tri_bool(t.ends_with(p));
    case TextTest::Contains:
      return tri_bool(t.find(p) != std::string_view::npos);
  }
  return TriBool::False;
}

// Comparisons giving False, Unknown, True make the answer True; False, Unknown, False make it
// Unknown, because the undecided item might have been equal. An Unknown therefore does not end the
// loop.
TriResult in_list(const CypherExecutor& ex, const Predicate::In& in, const ResultRow& row) {
  TARNEL_TRY(const Value value, evaluate_expression(ex, in.expr, row));
  // Precedes the Null test so that Null IN [] is False: with no items there is nothing that could
  // be equal. The value has been evaluated by then, so its errors still surface.
  if (in.list.empty()) return TriBool::False;
  // Returns without evaluating the items, so their errors do not surface for a Null value.
  if (value.is_null()) return TriBool::Unknown;
  bool unknown = false;
  for (const Expression& item : in.list) {
    TARNEL_TRY(const Value candidate, evaluate_expression(ex, item, row));
    const TriBool t = values_equal_ternary(value, candidate);
    if (t == TriBool::True) return TriBool::True;
    unknown = unknown || t == TriBool::Unknown;
  }
  return unknown ? TriBool::Unknown : TriBool::False;
}

// Unlike in_list, a Null value is not singled out here but handed to list_any_equal_ternary along
// with the list. A source that is not a list is converted by value_to_list first.
TriResult in_expression(const CypherExecutor& ex, const Predicate::InExpression& in,
                        const ResultRow& row) {
  TARNEL_TRY(const Value value, evaluate_expression(ex, in.expr, row));
  TARNEL_TRY(const Value list, evaluate_expression(ex, in.list_expr, row));
  if (list.is_null()) return TriBool::Unknown;
  if (list.kind() == ValueKind::List) return list_any_equal_ternary(value, list.as_list());
  return list_any_equal_ternary(value, value_to_list(list));
}

// Gives True or False, never Unknown, so NOT of a failed test is True. A binding is looked up
// before a projected value of the same name.
TriBool label_check(const CypherExecutor& ex, const Predicate::LabelCheck& check,
                    const ResultRow& row) {
  std::uint32_t node = 0;
  if (const std::uint32_t* bound = row.node_binding(check.variable)) {
    node = *bound;
  } else {
    // A node carried through WITH under another name (`WITH p AS q`) is a value of the row, not
    // a binding: it carries its labels all the same.
    const Value* value = row.projected_value(check.variable);
    if (value == nullptr) return TriBool::False;
    // A full node value carries its own label texts, so it is answered from them without the
    // graph; a node reference holds just an index and goes on to the graph below.
    if (value->kind() == ValueKind::Node) {
      const std::vector<std::string>& labels = value->as_node().labels;
      return tri_bool(std::ranges::find(labels, check.label) != labels.end());
    }
    if (value->kind() != ValueKind::NodeRef) return TriBool::False;
    node = value->as_node_ref();
  }
  const DirGraph& graph = executor_graph(ex);
  // An index for which the backend has no type is answered here, before the label lookup.
  if (!backend_node_type(graph.backend, node)) return TriBool::False;
  return tri_bool(node_has_type(graph, node, InternedKey::of(check.label)));
}

// One routine for both connectives: `decisive` is False for AND and True for OR. An Unknown left
// side does not stop it, since the right may still decide: Unknown AND False is False, Unknown AND
// True is Unknown.
TriResult and_or(const CypherExecutor& ex, const Predicate& left, const Predicate& right,
                 const ResultRow& row, TriBool decisive) {
  TARNEL_TRY(const TriBool l, evaluate_predicate(ex, left, row));
  if (l == decisive) return decisive;
  TARNEL_TRY(const TriBool r, evaluate_predicate(ex, right, row));
  if (r == decisive) return decisive;
  if (l == TriBool::Unknown || r == TriBool::Unknown) return TriBool::Unknown;
  // Both sides are now the opposite of `decisive`: True AND True gives not False, which is True.
  return tri_not(decisive);
}

}  // namespace

Result<TriBool, EngineError> evaluate_comparison(const Value& left, ComparisonOp op,
                                                 const Value& right) {
  // Null on either side is settled before the operator is looked at, so both Null = Null and Null
  // <> Null are Unknown, and =~ with a Null pattern does not reach the regex code.
  if (left.is_null() || right.is_null()) return TriBool::Unknown;
  switch (op) {
    case ComparisonOp::Equals:
      return values_equal_ternary(left, right);
    case ComparisonOp::NotEquals:
      // Negates the ternary answer, so an Unknown equality makes <> Unknown as well.
      return tri_not(values_equal_ternary(left, right));
    case ComparisonOp::RegexMatch: {
      auto matched = pattern_full_match(left, right);
      if (!matched) return std::unexpected(EngineError::execution(std::move(matched).error()));
      return tri_bool(*matched);
    }
    default:
      return ordering(left, op, right);
  }
}

namespace {

// The visitor has no catch-all, so a new predicate kind does not compile until it gets a case
// here. std::visit needs one return type from all cases, which is why those returning a plain
// TriBool spell out TriResult.
Result<TriBool, EngineError> evaluate_predicate_here(const CypherExecutor& ex,
                                                     const Predicate& predicate,
                                                     const ResultRow& row) {
  using P = Predicate;
  return std::visit(
      Overloaded{
          [&](const P::Comparison& c) -> TriResult {
            // Two scratches because both pointers are live at once: with a shared one, `a + 1 < b
            // + 2` would compare the right value with itself.
            Value left_scratch;
            Value right_scratch;
            TARNEL_TRY(const Value* left, comparison_operand(ex, c.left, row, left_scratch));
            TARNEL_TRY(const Value* right, comparison_operand(ex, c.right, row, right_scratch));
            // Needs both values, and must run before the comparison starts; an error from it is
            // returned in place of an answer.
            TARNEL_TRY_VOID(check_stop_before_walk(ex, *left, *right));
            return evaluate_comparison(*left, c.op, *right);
          },
          [&](const P::And& p) { return and_or(ex, *p.left, *p.right, row, TriBool::False); },
          [&](const P::Or& p) { return and_or(ex, *p.left, *p.right, row, TriBool::True); },
          [&](const P::Xor& p) -> TriResult {
            // No single side fixes an XOR, so the right one is evaluated even when the left is
            // Unknown, and its errors surface.
            TARNEL_TRY(const TriBool l, evaluate_predicate(ex, *p.left, row));
            TARNEL_TRY(const TriBool r, evaluate_predicate(ex, *p.right, row));
            if (l == TriBool::Unknown || r == TriBool::Unknown) return TriBool::Unknown;
            return tri_bool(l != r);
          },
          [&](const P::Not& p) -> TriResult {
            TARNEL_TRY(const TriBool t, evaluate_predicate(ex, *p.operand, row));
            return tri_not(t);
          },
          [&](const P::IsNull& p) -> TriResult {
            TARNEL_TRY(const Value v, evaluate_expression(ex, p.operand, row));
            return tri_bool(v.is_null());
          },
          [&](const P::IsNotNull& p) -> TriResult {
            TARNEL_TRY(const Value v, evaluate_expression(ex, p.operand, row));
            return tri_bool(!v.is_null());
          },
          [&](const P::In& p) { return in_list(ex, p, row); },
          [&](const P::InLiteralSet& p) -> TriResult {
            // The candidates are already values stored in the predicate, so only the left side is
            // evaluated for the row.
            TARNEL_TRY(const Value v, evaluate_expression(ex, p.expr, row));
            return membership_set_contains_ternary(p.values, v);
          },
          [&](const P::StartsWith& p) {
            return text_test(ex, p.expr, p.pattern, row, TextTest::StartsWith);
          },
          [&](const P::EndsWith& p) {
            return text_test(ex, p.expr, p.pattern, row, TextTest::EndsWith);
          },
          [&](const P::Contains& p) {
            return text_test(ex, p.expr, p.pattern, row, TextTest::Contains);
          },
          [&](const P::Exists& p) { return evaluate_exists(ex, p, row); },
          [&](const P::InExpression& p) { return in_expression(ex, p, row); },
          [&](const P::LabelCheck& p) -> TriResult { return label_check(ex, p, row); },
      },
      predicate.kind);
}

}  // namespace

// Deep levels continue on a fresh stack segment, as the expression evaluator's do.
Result<TriBool, EngineError> evaluate_predicate(const CypherExecutor& ex,
                                                const Predicate& predicate, const ResultRow& row) {
  // Children must be evaluated through this function and not evaluate_predicate_here, or a deep
  // chain of NOT or AND would recurse without the stack check.
  return maybe_grow([&] { return evaluate_predicate_here(ex, predicate, row); });
}

}  // namespace tarnel::engine::cypher
