/*
 * Walks a condition or expression tree and reports whether a given name occurs in it. The
 * predicate walk handles the logical structure and hands its operands to the expression walk,
 * which does not call back into predicates. Each walk is a pair: an entry point that goes through
 * maybe_grow, and a _here function that examines one node and recurses through the entry points.
 * Nothing is stored between calls, and a search stops at the first occurrence it finds.
 */
#include "engine/graph/cypher/exec/match/variable_mentions.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"

namespace tarnel::engine::cypher {
namespace {

// An empty list yields false, so a function call without arguments or an empty list literal
// mentions nothing.
bool any_mentions(const std::vector<Expression>& items, std::string_view name) {
  return std::any_of(items.begin(), items.end(), [&](const Expression& item) {
    return expression_mentions_variable(item, name);
  });
}

}  // namespace

// Examines one node and sends its children back through expression_mentions_variable rather than
// calling itself, so that maybe_grow wraps every nesting level. For n.age + 1 and the name n, the
// Add node asks its left side first, the property access matches, and the literal 1 is never
// visited.
static bool expression_mentions_variable_here(const Expression& expression, std::string_view name) {
  using E = Expression;
  return std::visit(
      [&](const auto& e) -> bool {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::Variable>) {
          return e.name == name;
        } else if constexpr (std::is_same_v<T, E::PropertyAccess>) {
          // Only the object's name counts, not the property key: searching n.age for age gives
          // false.
          return e.variable == name;
        } else if constexpr (std::is_same_v<T, E::Literal> || std::is_same_v<T, E::Parameter> ||
                             std::is_same_v<T, E::Star>) {
          return false;
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          return any_mentions(e.args, name);
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return expression_mentions_variable(*e.left, name) ||
                 expression_mentions_variable(*e.right, name);
        } else if constexpr (std::is_same_v<T, E::Negate> || std::is_same_v<T, E::IsNull> ||
                             std::is_same_v<T, E::IsNotNull>) {
          return expression_mentions_variable(*e.operand, name);
        } else if constexpr (std::is_same_v<T, E::ListLiteral>) {
          return any_mentions(e.items, name);
        } else if constexpr (std::is_same_v<T, E::ExprPropertyAccess>) {
          return expression_mentions_variable(*e.expr, name);
        } else {
          // This branch also takes an alternative newly added to Expression: it compiles without a
          // change here and answers true for every name until it gets a branch of its own.
          return true;
        }
      },
      expression.kind);
}

bool expression_mentions_variable(const Expression& expression, std::string_view name) {
  return maybe_grow([&] { return expression_mentions_variable_here(expression, name); });
}

// For n.age > 5 AND m:Person and the name m, the left comparison gives false through its two
// expressions, then the label check on the right gives true.
static bool predicate_mentions_variable_here(const Predicate& predicate, std::string_view name) {
  using P = Predicate;
  return std::visit(
      [&](const auto& p) -> bool {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, P::Comparison>) {
          return expression_mentions_variable(p.left, name) ||
                 expression_mentions_variable(p.right, name);
        } else if constexpr (std::is_same_v<T, P::And> || std::is_same_v<T, P::Or> ||
                             std::is_same_v<T, P::Xor>) {
          return predicate_mentions_variable(*p.left, name) ||
                 predicate_mentions_variable(*p.right, name);
        } else if constexpr (std::is_same_v<T, P::Not>) {
          return predicate_mentions_variable(*p.operand, name);
        } else if constexpr (std::is_same_v<T, P::IsNull> || std::is_same_v<T, P::IsNotNull>) {
          return expression_mentions_variable(p.operand, name);
        } else if constexpr (std::is_same_v<T, P::In>) {
          return expression_mentions_variable(p.expr, name) || any_mentions(p.list, name);
        } else if constexpr (std::is_same_v<T, P::InLiteralSet>) {
          // Only the tested expression is searched; the set itself is not consulted.
          return expression_mentions_variable(p.expr, name);
        } else if constexpr (std::is_same_v<T, P::StartsWith> || std::is_same_v<T, P::EndsWith> ||
                             std::is_same_v<T, P::Contains>) {
          return expression_mentions_variable(p.expr, name) ||
                 expression_mentions_variable(p.pattern, name);
        } else if constexpr (std::is_same_v<T, P::InExpression>) {
          return expression_mentions_variable(p.expr, name) ||
                 expression_mentions_variable(p.list_expr, name);
        } else if constexpr (std::is_same_v<T, P::LabelCheck>) {
          return p.variable == name;
        } else {
          // As in the expression walk, an unlisted alternative ends here and answers true whatever
          // the name.
          return true;
        }
      },
      predicate.kind);
}

bool predicate_mentions_variable(const Predicate& predicate, std::string_view name) {
  return maybe_grow([&] { return predicate_mentions_variable_here(predicate, name); });
}

}  // namespace tarnel::engine::cypher
