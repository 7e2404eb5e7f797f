/*
 * Decides whether an expression aggregates by searching it for a call whose name is in a fixed
 * table. The search is a depth-first walk on an explicit stack that stops at the first hit. Its
 * branches also define which positions count: a child that is not pushed cannot influence the
 * answer, so adding or removing a push changes which queries are grouped.
 */
#include "engine/graph/cypher/parser/walkers.h"

#include <array>
#include <vector>

namespace tarnel::engine::cypher {

// The comparison is exact, so `count` matches and `COUNT` does not; callers must pass the
// lower-case form.
bool is_aggregate_function_name(std::string_view name) {
  // The array size must equal the number of names. A larger size would leave empty entries at the
  // end, and an empty name would then count as an aggregate.
  static constexpr std::array<std::string_view, 16> kNames = {"sum",
                                                              "avg",
                                                              "min",
                                                              "max",
                                                              "std",
                                                              "mean",
                                                              "mode",
                                                              "count",
                                                              "stdev",
                                                              "median",
                                                              "average",
                                                              "collect",
                                                              "variance",
                                                              "var_samp",
                                                              "percentile_cont",
                                                              "percentile_disc"};
  for (std::string_view n : kNames) {
    if (n == name) return true;
  }
  return false;
}

// For `coalesce(sum(x), 0) + 1` the sum pushes `1` and then the call; the call is no aggregate, so
// its arguments are pushed, and `sum` is popped next and ends the walk before `0` or `1` is looked
// at.
bool expression_contains_aggregate(const Expression& expression) {
  using E = Expression;
  using P = Predicate;
  // Children are pushed in reverse so that they are looked at in source order (left before
  // right); the first aggregate found ends the walk.
  std::vector<const Expression*> stack{&expression};
  auto push = [&](const Expression& e) { stack.push_back(&e); };
  auto push_list = [&](const std::vector<Expression>& items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(&*it);
  };
  while (!stack.empty()) {
    // Bound to the tree node and not to the vector element, so the pushes in the visitor cannot
    // invalidate it.
    const Expression& e = *stack.back();
    stack.pop_back();
    bool found = false;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, E::FunctionCall>) {
            // The name alone decides, so the arguments of an aggregate are not examined. Any other
            // function is transparent and passes the question on to its arguments.
            if (is_aggregate_function_name(x.name)) {
              found = true;
            } else {
              push_list(x.args);
            }
          } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                               std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                               std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
            push(*x.right);
            push(*x.left);
          } else if constexpr (std::is_same_v<T, E::IndexAccess>) {
            push(*x.index);
            push(*x.expr);
          } else if constexpr (std::is_same_v<T, E::Negate>) {
            push(*x.operand);
          } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
            push(*x.expr);
          } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
            push_list(x.items);
          } else if constexpr (std::is_same_v<T, E::Case>) {
            // Only the values a CASE can produce are pushed. `CASE WHEN count(x) > 0 THEN 1 ELSE 0
            // END` therefore gives false, since its results are both literals.
            if (x.else_expr) push(**x.else_expr);
            for (auto it = x.when_clauses.rbegin(); it != x.when_clauses.rend(); ++it) {
              push(it->result);
            }
          } else if constexpr (std::is_same_v<T, E::ListComprehension>) {
            // The filter is left out on purpose of the rule above: an aggregate that occurs only
            // there does not make the comprehension aggregate.
            if (x.map_expr) push(**x.map_expr);
            push(*x.list_expr);
          } else if constexpr (std::is_same_v<T, E::ListSlice>) {
            if (x.end) push(**x.end);
            if (x.start) push(**x.start);
            push(*x.expr);
          } else if constexpr (std::is_same_v<T, E::MapProjection>) {
            for (auto it = x.items.rbegin(); it != x.items.rend(); ++it) {
              if (const auto* alias = std::get_if<MapProjectionItem::Alias>(&it->kind)) {
                push(alias->expr);
              }
            }
          } else if constexpr (std::is_same_v<T, E::MapLiteral>) {
            for (auto it = x.entries.rbegin(); it != x.entries.rend(); ++it) push(it->second);
          } else if constexpr (std::is_same_v<T, E::PredicateExpr>) {
            // Looks one level into the predicate, at its direct operands. `count(x) > 1` used as a
            // value pushes `1` and `count(x)` and gives true, but the same comparison under an AND
            // gives false. `predicate_contains_aggregate`, when handed that AND itself, descends
            // into it and gives true.
            const Predicate& p = *x.predicate;
            if (const auto* c = p.as<P::Comparison>()) {
              push(c->right);
              push(c->left);
            } else if (const auto* s = p.as<P::StartsWith>()) {
              push(s->pattern);
              push(s->expr);
            } else if (const auto* en = p.as<P::EndsWith>()) {
              push(en->pattern);
              push(en->expr);
            } else if (const auto* co = p.as<P::Contains>()) {
              push(co->pattern);
              push(co->expr);
            } else if (const auto* ie = p.as<P::InExpression>()) {
              push(ie->list_expr);
              push(ie->expr);
            } else if (const auto* in = p.as<P::In>()) {
              push_list(in->list);
              push(in->expr);
            }
            // And, Or, Xor, Not, IsNull, IsNotNull, InLiteralSet, Exists, LabelCheck: not looked
            // into.
          }
          // PropertyAccess, Variable, Literal, Star, Parameter, IsNull, IsNotNull, QuantifiedList,
          // Reduce, WindowFunction, CountSubquery: no aggregate for this test.
        },
        e.kind);
    // Tested after the visit because the visitor cannot return from this function; children still
    // on the stack are simply dropped.
    if (found) return true;
  }
  return false;
}

}  // namespace tarnel::engine::cypher
