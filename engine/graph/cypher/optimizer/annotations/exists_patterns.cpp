/*
 * Finds EXISTS pattern lists by a depth-first walk over two mutually recursive functions, one for
 * expressions and one for predicates, which hand over to each other wherever one kind of tree
 * embeds the other. The caller's step receives each list by mutable reference and may edit the
 * patterns in place; the walk itself changes nothing. The two entry points differ only in the kind
 * of root they start from.
 */
#include "engine/graph/cypher/optimizer/annotations/exists_patterns.h"

#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

void walk_predicate(Predicate& p, const ExistsPatternStep& step);

void walk_expression(Expression& e, const ExistsPatternStep& step) {
  using E = Expression;
  // Each descent goes through maybe_grow, so that deep nesting does not exhaust the stack. A
  // direct recursive call in a branch below would bypass that.
  const auto expr = [&](Expression& x) { maybe_grow([&] { walk_expression(x, step); }); };
  const auto pred = [&](Predicate& x) { maybe_grow([&] { walk_predicate(x, step); }); };
  std::visit(
      [&](auto& x) {
        using T = std::remove_cvref_t<decltype(x)>;
        // Kinds that match no branch are passed over silently. A new expression kind with children
        // needs a branch here, or an EXISTS beneath it is never reached and the build does not
        // complain.
        if constexpr (std::is_same_v<T, E::FunctionCall>) {
          for (Expression& a : x.args) expr(a);
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          expr(*x.left);
          expr(*x.right);
        } else if constexpr (std::is_same_v<T, E::Negate> || std::is_same_v<T, E::IsNull> ||
                             std::is_same_v<T, E::IsNotNull>) {
          expr(*x.operand);
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          for (Expression& item : x.items) expr(item);
        } else if constexpr (std::is_same_v<T, E::Case>) {
          // The operand is present only in the form that compares one value with each WHEN; the
          // ELSE part is optional too.
          if (x.operand) expr(**x.operand);
          for (CaseWhen& when : x.when_clauses) {
            // A WHEN condition holds either a predicate, at index 0, or an expression, at index 1.
            // Access is by position, so reordering those alternatives would break these two lines.
            if (auto* p = std::get_if<0>(&when.condition.kind)) pred(*p);
            if (auto* c = std::get_if<1>(&when.condition.kind)) expr(*c);
            expr(when.result);
          }
          if (x.else_expr) expr(**x.else_expr);
        } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
          expr(*x.list_expr);
          if (x.filter) pred(**x.filter);
          if (x.map_expr) expr(**x.map_expr);
        } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
          expr(*x.expr);
          expr(*x.index);
        } else if constexpr (std::is_same_v<T, E::ListSlice>) {
          expr(*x.expr);
          if (x.start) expr(**x.start);
          if (x.end) expr(**x.end);
        } else if constexpr (std::is_same_v<T, E::MapProjection>) {
          for (MapProjectionItem& item : x.items) {
            // Only alias items are descended into; the other item kinds are skipped.
            if (auto* alias = std::get_if<MapProjectionItem::Alias>(&item.kind)) expr(alias->expr);
          }
        } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
          for (auto& entry : x.entries) expr(entry.second);
        } else if constexpr (std::is_same_v<T, E::QuantifiedList>) {
          expr(*x.list_expr);
          pred(*x.filter);
        } else if constexpr (std::is_same_v<T, E::Reduce>) {
          expr(*x.init);
          expr(*x.list_expr);
          expr(*x.body);
        } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
          pred(*x.predicate);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          expr(*x.expr);
        } else if constexpr (std::is_same_v<T, E::WindowFunction>) {
          for (Expression& p : x.partition_by) expr(p);
          for (OrderItem& o : x.order_by) expr(o.expression);
        } else if constexpr (std::is_same_v<T, E::CountSubquery>) {
          if (x.where_clause) pred(**x.where_clause);
        }
      },
      e.kind);
}

void walk_predicate(Predicate& p, const ExistsPatternStep& step) {
  using P = Predicate;
  const auto expr = [&](Expression& x) { maybe_grow([&] { walk_expression(x, step); }); };
  const auto pred = [&](Predicate& x) { maybe_grow([&] { walk_predicate(x, step); }); };
  std::visit(
      [&](auto& x) {
        using T = std::remove_cvref_t<decltype(x)>;
        // The same rule holds as for expressions: a predicate kind without a branch ends the walk
        // at that point.
        if constexpr (std::is_same_v<T, P::Comparison>) {
          expr(x.left);
          expr(x.right);
        } else if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                             std::is_same_v<T, P::Xor>) {
          pred(*x.left);
          pred(*x.right);
        } else if constexpr (std::is_same_v<T, P::Not>) {
          pred(*x.operand);
        } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
          expr(x.operand);
        } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
          // Only the tested expression is walked here, whereas the plain IN below also walks its
          // list items.
          expr(x.expr);
        } else if constexpr (std::is_same_v<T, P::In>) {
          expr(x.expr);
          for (Expression& item : x.list) expr(item);
        } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith> ||
                             std::is_same_v<T, P::Contains>) {
          expr(x.expr);
          expr(x.pattern);
        } else if constexpr (std::is_same_v<T, P::InExpression>) {
          expr(x.expr);
          expr(x.list_expr);
        } else if constexpr (std::is_same_v<T, P::Exists>) {
          // The step runs before the WHERE is entered, so outer lists come before nested ones. For
          // NOT (a = 1 OR EXISTS { p WHERE EXISTS { q } }) the walk passes the comparison, calls
          // the step with p's list, then with q's. Since the WHERE is read after the step returns,
          // the step must leave the enclosing tree intact.
          step(x.patterns);
          if (x.where_clause) pred(**x.where_clause);
        }
      },
      p.kind);
}

}  // namespace

void visit_predicate_exists_patterns(Predicate& predicate, const ExistsPatternStep& step) {
  // The root call is wrapped too, because the caller may itself already be deep in the stack.
  maybe_grow([&] { walk_predicate(predicate, step); });
}

void visit_expression_exists_patterns(Expression& expression, const ExistsPatternStep& step) {
  maybe_grow([&] { walk_expression(expression, step); });
}

}  // namespace tarnel::engine::cypher
