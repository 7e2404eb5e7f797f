/*
 * Walks an expression or predicate tree bottom-up and returns a rebuilt copy in which each
 * constant part that evaluates without error has become a literal. Every recursive step on an
 * expression returns the new node together with a flag saying whether its source was constant, so
 * a parent decides from its children's flags instead of walking the subtree again. Predicates are
 * rebuilt around their folded expressions and carry no such flag; only the two IN forms may change
 * kind, into a membership set. Recursion passes through wrappers that can grow the stack, which is
 * what lets deep trees through.
 */
#include "engine/graph/cypher/exec/constant_folding.h"

#include <utility>
#include <vector>

#include "engine/base/overloaded.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/parser/walkers.h"
#include "engine/graph/cypher/values/membership_set.h"

namespace tarnel::engine::cypher {
namespace {

using E = Expression;

// The comparison is exact, so it matches only names already in lower case. Folding such a call
// would give every row the same value instead of a fresh one.
bool is_random_function(std::string_view name) {
  return name == "rand" || name == "random" || name == "randomuuid";
}

// A call may fold when it is neither random nor an aggregate; its arguments decide the rest.
bool call_may_fold(const E::FunctionCall& call) {
  return !is_random_function(call.name) && !is_aggregate_function_name(call.name);
}

// Operators with a left and a right operand that share one folding rule. A type listed here must
// be buildable from two boxed operands, because the fold rebuilds it that way.
template <class T>
constexpr bool kIsBinary =
    std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> || std::is_same_v<T, E::Multiply> ||
    std::is_same_v<T, E::Divide> || std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>;

// Answers without evaluating anything. The kinds accepted here and the constant flags set in
// fold_node describe the same rule, so a kind added to one has to be added to the other.
bool is_constant(const Expression& e) {
  return std::visit(
      [](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::Literal> || std::is_same_v<T, E::Parameter>) {
          return true;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          if (!call_may_fold(x)) return false;
          for (const Expression& arg : x.args) {
            if (!expr_is_constant(arg)) return false;
          }
          // Also reached by a call with no arguments, which is therefore constant once
          // call_may_fold accepts it.
          return true;
        } else if constexpr (kIsBinary<T>) {
          return expr_is_constant(*x.left) && expr_is_constant(*x.right);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return expr_is_constant(*x.operand);
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          for (const Expression& item : x.items) {
            if (!expr_is_constant(item)) return false;
          }
          return true;
        } else {
          // Kinds such as IS NULL or an index access land here even over literal operands, so an
          // expression containing one is not constant as a whole.
          return false;
        }
      },
      e.kind);
}

// A folded expression, and whether the expression it came from was constant.
struct Folded {
  Expression expr;
  // Stays true when evaluation failed and expr is not a literal; parents test the two facts
  // separately.
  bool constant = false;
};

Folded fold(const CypherExecutor& ex, const Expression& e);

// The whole of a constant `e` evaluated against no row: its literal, or `e` unchanged when the
// evaluation fails. `folded` is `e` rebuilt from its folded children; when each child became a
// literal it gives the same value as `e` without evaluating the subtrees again.
Folded evaluate_constant(const CypherExecutor& ex, const Expression& e, Expression folded,
                         bool children_are_literals) {
  // A constant reads no binding, so a row without any is enough.
  const ResultRow empty;
  EvalResult value = evaluate_expression(ex, children_are_literals ? folded : e, empty);
  // The error is dropped and the original returned, not the partly folded copy. The parent still
  // sees a constant child that is no literal, so it evaluates its own original expression.
  if (!value) return {e, true};
  return {E::Literal{std::move(*value)}, true};
}

Box<Expression> fold_box(const CypherExecutor& ex, const Box<Expression>& e) {
  return box(fold(ex, *e).expr);
}

std::optional<Box<Expression>> fold_optional(const CypherExecutor& ex,
                                             const std::optional<Box<Expression>>& e) {
  if (!e) return std::nullopt;
  return fold_box(ex, *e);
}

// Folds a list of children; reports whether all were constant and all became literals.
std::vector<Expression> fold_all(const CypherExecutor& ex, const std::vector<Expression>& items,
                                 bool& all_constant, bool& all_literals) {
  std::vector<Expression> out;
  out.reserve(items.size());
  for (const Expression& item : items) {
    Folded f = fold(ex, item);
    // Both flags only ever go from true to false, and the loop never stops early, so later items
    // are folded even after a row-dependent one. An empty list leaves the flags as the caller set
    // them.
    all_constant = all_constant && f.constant;
    all_literals = all_literals && f.expr.is<E::Literal>();
    out.push_back(std::move(f.expr));
  }
  return out;
}

// For 1 + 2 * 3 the product folds to 6 first, then the sum is evaluated over the literals 1 and 6
// and becomes 7. Nothing is regrouped: (n.x + 1) + 2 keeps both additions, since its left side
// depends on the row.
Folded fold_node(const CypherExecutor& ex, const Expression& e) {
  return std::visit(
      Overloaded{
          [&](const E::Literal&) -> Folded {
            return {e, true};
          },
          [&](const E::Parameter&) -> Folded { return evaluate_constant(ex, e, e, false); },
          [&](const E::FunctionCall& x) -> Folded {
            // Starting from call_may_fold makes a random or aggregate call non-constant whatever
            // its arguments are, while those arguments are still folded.
            bool constant = call_may_fold(x);
            bool literals = true;
            E::FunctionCall call{x.name, fold_all(ex, x.args, constant, literals), x.distinct};
            if (constant) return evaluate_constant(ex, e, std::move(call), literals);
            return {std::move(call), false};
          },
          [&](const E::Negate& x) -> Folded {
            Folded operand = fold(ex, *x.operand);
            // Has to be read before the next line moves the operand's expression away.
            const bool literal = operand.expr.is<E::Literal>();
            E::Negate folded{box(std::move(operand.expr))};
            if (operand.constant) return evaluate_constant(ex, e, std::move(folded), literal);
            return {std::move(folded), false};
          },
          [&](const E::ListLiteral& x) -> Folded {
            bool constant = true;
            bool literals = true;
            E::ListLiteral list{fold_all(ex, x.items, constant, literals)};
            if (constant) return evaluate_constant(ex, e, std::move(list), literals);
            return {std::move(list), false};
          },
          [&](const E::IsNull& x) -> Folded { return {E::IsNull{fold_box(ex, x.operand)}}; },
          [&](const E::IsNotNull& x) -> Folded { return {E::IsNotNull{fold_box(ex, x.operand)}}; },
          [&](const E::IndexAccess& x) -> Folded {
            return {E::IndexAccess{fold_box(ex, x.expr), fold_box(ex, x.index)}};
          },
          [&](const E::ListSlice& x) -> Folded {
            return {E::ListSlice{fold_box(ex, x.expr), fold_optional(ex, x.start),
                                 fold_optional(ex, x.end)}};
          },
          [&](const E::ExprPropertyAccess& x) -> Folded {
            return {E::ExprPropertyAccess{fold_box(ex, x.expr), x.property}};
          },
          [&](const E::PredicateExpr& x) -> Folded {
            // The predicate's inner expressions are folded, but the result is never marked
            // constant, so an enclosing operator keeps it as an operand.
            return {E::PredicateExpr{box(fold_constant_predicate(ex, *x.predicate))}};
          },
          [&](const auto& x) -> Folded {
            using T = std::decay_t<decltype(x)>;
            if constexpr (kIsBinary<T>) {
              Folded left = fold(ex, *x.left);
              Folded right = fold(ex, *x.right);
              const bool literals =
                  left.expr.template is<E::Literal>() && right.expr.template is<E::Literal>();
              T folded{box(std::move(left.expr)), box(std::move(right.expr))};
              if (left.constant && right.constant) {
                return evaluate_constant(ex, e, std::move(folded), literals);
              }
              return {std::move(folded), false};
            } else {
              // Variables and every kind not handled above are copied whole, with nothing inside
              // them folded.
              return {e, false};
            }
          },
      },
      e.kind);
}

// Every descent into a child expression comes through here, so the stack is checked at each level.
Folded fold(const CypherExecutor& ex, const Expression& e) {
  return maybe_grow([&] { return fold_node(ex, e); });
}

Expression fold_expr(const CypherExecutor& ex, const Expression& e) { return fold(ex, e).expr; }

Box<Predicate> fold_pred_box(const CypherExecutor& ex, const Box<Predicate>& p) {
  return box(fold_constant_predicate(ex, *p));
}

// With $p = 5, x IN [1, 1 + 1, $p] becomes a set built from 1, 2 and 5, while x IN [1, n.y] keeps
// its item list because n.y needs a row. An empty list also becomes a set.
Predicate fold_in(const CypherExecutor& ex, const Predicate::In& in) {
  Expression expr = fold_expr(ex, in.expr);
  bool constant = true;
  bool literals = true;
  std::vector<Expression> items = fold_all(ex, in.list, constant, literals);
  // The test is on literals, not on constant: an item whose evaluation failed is constant but has
  // no value to put in a set, and must stay an expression so its error can surface.
  if (!literals) return Predicate::In{std::move(expr), std::move(items)};
  std::vector<Value> values;
  values.reserve(items.size());
  // The items are local copies, so their values can be moved out; the check above guarantees that
  // each one is a literal.
  for (Expression& item : items) values.push_back(std::move(item.as<E::Literal>()->value));
  return Predicate::InLiteralSet{std::move(expr), membership_set_build(std::move(values))};
}

// Handles a list given as one expression, such as x IN $ids. It becomes a set only if that
// expression folds to a list value; a null or any other kind keeps the general form and is judged
// per row.
Predicate fold_in_expression(const CypherExecutor& ex, const Predicate::InExpression& in) {
  Expression expr = fold_expr(ex, in.expr);
  Expression list = fold_expr(ex, in.list_expr);
  if (const auto* literal = list.as<E::Literal>();
      literal != nullptr && literal->value.kind() == ValueKind::List) {
    return Predicate::InLiteralSet{std::move(expr), membership_set_build(literal->value.as_list())};
  }
  return Predicate::InExpression{std::move(expr), std::move(list)};
}

// Each connective keeps its shape and both sides, even when a side has become constant. Kinds
// without a case, among them sets that are already built, are returned as a copy.
Predicate fold_predicate_node(const CypherExecutor& ex, const Predicate& p) {
  using P = Predicate;
  return std::visit(
      Overloaded{
          [&](const P::Comparison& x) -> Predicate {
            return P::Comparison{fold_expr(ex, x.left), x.op, fold_expr(ex, x.right)};
          },
          [&](const P::And& x) -> Predicate {
            return P::And{fold_pred_box(ex, x.left), fold_pred_box(ex, x.right)};
          },
          [&](const P::Or& x) -> Predicate {
            return P::Or{fold_pred_box(ex, x.left), fold_pred_box(ex, x.right)};
          },
          [&](const P::Xor& x) -> Predicate {
            return P::Xor{fold_pred_box(ex, x.left), fold_pred_box(ex, x.right)};
          },
          [&](const P::Not& x) -> Predicate { return P::Not{fold_pred_box(ex, x.operand)}; },
          [&](const P::IsNull& x) -> Predicate { return P::IsNull{fold_expr(ex, x.operand)}; },
          [&](const P::IsNotNull& x) -> Predicate {
            return P::IsNotNull{fold_expr(ex, x.operand)};
          },
          [&](const P::StartsWith& x) -> Predicate {
            return P::StartsWith{fold_expr(ex, x.expr), fold_expr(ex, x.pattern)};
          },
          [&](const P::EndsWith& x) -> Predicate {
            return P::EndsWith{fold_expr(ex, x.expr), fold_expr(ex, x.pattern)};
          },
          [&](const P::Contains& x) -> Predicate {
            return P::Contains{fold_expr(ex, x.expr), fold_expr(ex, x.pattern)};
          },
          [&](const P::In& x) -> Predicate { return fold_in(ex, x); },
          [&](const P::InExpression& x) -> Predicate { return fold_in_expression(ex, x); },
          [&](const auto&) -> Predicate { return p; },
      },
      p.kind);
}

}  // namespace

bool expr_is_constant(const Expression& expression) {
  return maybe_grow([&] { return is_constant(expression); });
}

Expression fold_constant_subexpressions(const CypherExecutor& executor,
                                        const Expression& expression) {
  return fold_expr(executor, expression);
}

// Nested predicates re-enter through this function rather than fold_predicate_node, so long AND or
// OR chains get the stack check at each level too.
Predicate fold_constant_predicate(const CypherExecutor& executor, const Predicate& predicate) {
  return maybe_grow([&] { return fold_predicate_node(executor, predicate); });
}

}  // namespace tarnel::engine::cypher
