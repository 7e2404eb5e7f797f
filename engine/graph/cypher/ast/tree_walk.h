#pragma once
// A walk over every expression and predicate below a root, for the preparation steps that visit a
// whole tree (parameter resolution and collection). Works on const and non-const trees alike: the
// constness of the root is carried to every part the visitor receives.
//
// The visitor provides, each returning false to stop the walk:
//   bool parameter(const std::string& name)          -- a `Parameter` expression
//   bool label_check(LabelCheck& check)              -- a `LabelCheck` predicate
//   bool subquery_pattern(Pattern& pattern)          -- a pattern of EXISTS { } or COUNT { }
// Patterns are handed over before the subquery's WHERE is walked. Optionally also
//   Next function_call(FunctionCall& call)           -- before the call's arguments
//   Next enter_expression(Expression& expression)    -- before any expression's parts
//   Next enter_predicate(Predicate& predicate)       -- before any predicate's parts
// which decide whether the parts are walked. An `enter_expression` or `enter_predicate` hook may
// replace the node it is given; the walk then goes on with the replacement's parts.
//
// The walk continues on a fresh stack segment when the thread's stack runs low, so trees of any
// depth are safe.

#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher::tree_walk {

// What a `function_call` hook asks of the walk.
enum class Next { Stop, Children, SkipChildren };

template <class Like, class T>
using Same = std::conditional_t<std::is_const_v<Like>, const T, T>;

template <class Like, class T>
Same<Like, T>& open(const Box<T>& box) {
  return *box;
}

template <class E, class V>
bool walk_expression(E& expression, V& visitor);
template <class P, class V>
bool walk_predicate(P& predicate, V& visitor);

template <class E, class V>
bool walk_expression_here(E& expression, V& visitor) {
  using Expr = Same<E, Expression>;
  const auto expr = [&](Expr& e) { return walk_expression(e, visitor); };
  const auto boxed = [&](const Box<Expression>& b) { return expr(open<E>(b)); };
  const auto pred = [&](const Box<Predicate>& b) {
    return walk_predicate(open<E, Predicate>(b), visitor);
  };
  if constexpr (requires { visitor.enter_expression(expression); }) {
    const Next next = visitor.enter_expression(expression);
    if (next == Next::Stop) return false;
    if (next == Next::SkipChildren) return true;
  }
  return std::visit(
      [&](auto& node) -> bool {
        using T = std::remove_cvref_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Expression::Parameter>) {
          return visitor.parameter(node.name);
        } else if constexpr (std::is_same_v<T, Expression::FunctionCall>) {
          if constexpr (requires { visitor.function_call(node); }) {
            const Next next = visitor.function_call(node);
            if (next == Next::Stop) return false;
            if (next == Next::SkipChildren) return true;
          }
          for (auto& a : node.args) {
            if (!expr(a)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, Expression::Add> ||
                             std::is_same_v<T, Expression::Subtract> ||
                             std::is_same_v<T, Expression::Multiply> ||
                             std::is_same_v<T, Expression::Divide> ||
                             std::is_same_v<T, Expression::Modulo> ||
                             std::is_same_v<T, Expression::Concat>) {
          return boxed(node.left) && boxed(node.right);
        } else if constexpr (std::is_same_v<T, Expression::Negate> ||
                             std::is_same_v<T, Expression::IsNull> ||
                             std::is_same_v<T, Expression::IsNotNull>) {
          return boxed(node.operand);
        } else if constexpr (std::is_same_v<T, Expression::ListLiteral>) {
          for (auto& item : node.items) {
            if (!expr(item)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, Expression::Case>) {
          if (node.operand && !boxed(*node.operand)) return false;
          for (auto& when : node.when_clauses) {
            if (auto* p = std::get_if<0>(&when.condition.kind)) {
              if (!walk_predicate(*p, visitor)) return false;
            } else if (auto* x = std::get_if<1>(&when.condition.kind)) {
              if (!expr(*x)) return false;
            }
            if (!expr(when.result)) return false;
          }
          return !node.else_expr || boxed(*node.else_expr);
        } else if constexpr (std::is_same_v<T, Expression::ListComprehension>) {
          if (!boxed(node.list_expr)) return false;
          if (node.filter && !pred(*node.filter)) return false;
          return !node.map_expr || boxed(*node.map_expr);
        } else if constexpr (std::is_same_v<T, Expression::IndexAccess>) {
          return boxed(node.expr) && boxed(node.index);
        } else if constexpr (std::is_same_v<T, Expression::ListSlice>) {
          if (!boxed(node.expr)) return false;
          if (node.start && !boxed(*node.start)) return false;
          return !node.end || boxed(*node.end);
        } else if constexpr (std::is_same_v<T, Expression::MapProjection>) {
          for (auto& item : node.items) {
            if (auto* alias = std::get_if<MapProjectionItem::Alias>(&item.kind)) {
              if (!expr(alias->expr)) return false;
            }
          }
          return true;
        } else if constexpr (std::is_same_v<T, Expression::MapLiteral>) {
          for (auto& entry : node.entries) {
            if (!expr(entry.second)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, Expression::QuantifiedList>) {
          return boxed(node.list_expr) && pred(node.filter);
        } else if constexpr (std::is_same_v<T, Expression::Reduce>) {
          return boxed(node.init) && boxed(node.list_expr) && boxed(node.body);
        } else if constexpr (std::is_same_v<T, Expression::PredicateExpr>) {
          return pred(node.predicate);
        } else if constexpr (std::is_same_v<T, Expression::ExprPropertyAccess>) {
          return boxed(node.expr);
        } else if constexpr (std::is_same_v<T, Expression::WindowFunction>) {
          for (auto& p : node.partition_by) {
            if (!expr(p)) return false;
          }
          for (auto& o : node.order_by) {
            if (!expr(o.expression)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, Expression::CountSubquery>) {
          for (auto& pattern : node.patterns) {
            if (!visitor.subquery_pattern(pattern)) return false;
          }
          return !node.where_clause || pred(*node.where_clause);
        } else {
          return true;  // property access, variable, literal, star: no children
        }
      },
      expression.kind);
}

template <class P, class V>
bool walk_predicate_here(P& predicate, V& visitor) {
  using Expr = Same<P, Expression>;
  const auto expr = [&](Expr& e) { return walk_expression(e, visitor); };
  const auto pred = [&](const Box<Predicate>& b) { return walk_predicate(open<P>(b), visitor); };
  if constexpr (requires { visitor.enter_predicate(predicate); }) {
    const Next next = visitor.enter_predicate(predicate);
    if (next == Next::Stop) return false;
    if (next == Next::SkipChildren) return true;
  }
  return std::visit(
      [&](auto& node) -> bool {
        using T = std::remove_cvref_t<decltype(node)>;
        if constexpr (std::is_same_v<T, Predicate::Comparison>) {
          return expr(node.left) && expr(node.right);
        } else if constexpr (std::is_same_v<T, Predicate::And> ||
                             std::is_same_v<T, Predicate::Or> ||
                             std::is_same_v<T, Predicate::Xor>) {
          return pred(node.left) && pred(node.right);
        } else if constexpr (std::is_same_v<T, Predicate::Not>) {
          return pred(node.operand);
        } else if constexpr (std::is_same_v<T, Predicate::IsNull> ||
                             std::is_same_v<T, Predicate::IsNotNull>) {
          return expr(node.operand);
        } else if constexpr (std::is_same_v<T, Predicate::In>) {
          if (!expr(node.expr)) return false;
          for (auto& item : node.list) {
            if (!expr(item)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, Predicate::InLiteralSet>) {
          return expr(node.expr);
        } else if constexpr (std::is_same_v<T, Predicate::StartsWith> ||
                             std::is_same_v<T, Predicate::EndsWith> ||
                             std::is_same_v<T, Predicate::Contains>) {
          return expr(node.expr) && expr(node.pattern);
        } else if constexpr (std::is_same_v<T, Predicate::Exists>) {
          for (auto& pattern : node.patterns) {
            if (!visitor.subquery_pattern(pattern)) return false;
          }
          return !node.where_clause || pred(*node.where_clause);
        } else if constexpr (std::is_same_v<T, Predicate::InExpression>) {
          return expr(node.expr) && expr(node.list_expr);
        } else {
          static_assert(std::is_same_v<T, Predicate::LabelCheck>);
          return visitor.label_check(node);
        }
      },
      predicate.kind);
}

template <class E, class V>
bool walk_expression(E& expression, V& visitor) {
  return maybe_grow([&] { return walk_expression_here(expression, visitor); });
}

template <class P, class V>
bool walk_predicate(P& predicate, V& visitor) {
  return maybe_grow([&] { return walk_predicate_here(predicate, visitor); });
}

}  // namespace tarnel::engine::cypher::tree_walk
