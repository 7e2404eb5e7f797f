/*
 * Renders expressions as comparison keys and looks for given names inside them. Both jobs are
 * recursive walks over the syntax tree behind thin public functions, and each nested step goes
 * through maybe_grow so that deep expressions do not exhaust the stack.
 */
#include "engine/graph/cypher/optimizer/fusion/fusion_keys.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace {

// The call sum(n.x) gives the text sum(n.x), its argument rendered by the same rules. Arithmetic
// goes to debug_append as a whole, even within a call, so these texts serve for comparison and are
// not Cypher to be parsed again.
void append_key_text(std::string& out, const Expression& e) {
  if (const auto* v = e.as<Expression::Variable>()) {
    out += v->name;
  } else if (const auto* pa = e.as<Expression::PropertyAccess>()) {
    out += pa->variable;
    out += '.';
    out += pa->property;
  } else if (const auto* call = e.as<Expression::FunctionCall>()) {
    out += call->name;
    out += '(';
    for (std::size_t i = 0; i < call->args.size(); ++i) {
      // The separator is part of the key: changing it on one side of a comparison only would stop
      // equal calls from matching.
      if (i > 0) out += ", ";
      maybe_grow([&] { append_key_text(out, call->args[i]); });
    }
    out += ')';
  } else {
    debug_append(out, e);
  }
}

bool uses_names_here(const Expression& e, const NameSet& names) {
  using E = Expression;
  const auto uses = [&](const Expression& x) {
    return maybe_grow([&] { return uses_names_here(x, names); });
  };
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, E::Variable>) {
          return names.contains(x.name);
        } else if constexpr (std::is_same_v<T, E::PropertyAccess>) {
          // Only the variable matters: with names {age}, the access n.age gives false and age.x
          // gives true.
          return names.contains(x.variable);
        } else if constexpr (std::is_same_v<T, E::Add> || std::is_same_v<T, E::Subtract> ||
                             std::is_same_v<T, E::Multiply> || std::is_same_v<T, E::Divide> ||
                             std::is_same_v<T, E::Modulo> || std::is_same_v<T, E::Concat>) {
          return uses(*x.left) || uses(*x.right);
        } else if constexpr (std::is_same_v<T, E::Negate>) {
          return uses(*x.operand);
        } else if constexpr (std::is_same_v<T, E::FunctionCall>) {
          // Stops before the arguments: for count(n) AS n, the key count(n) gives false even
          // though n is among the names. In count(n) + n the right operand still gives true.
          if (x.name == "count") return false;
          return std::any_of(x.args.begin(), x.args.end(), uses);
        } else {
          return false;
        }
      },
      e.kind);
}

}  // namespace

std::string fusion_key_text(const Expression& expression) {
  std::string out;
  append_key_text(out, expression);
  return out;
}

std::string return_item_column_text(const ReturnItem& item) {
  // An alias is used as it stands, so an aliased item is found by its alias and not by the text of
  // its expression.
  return item.alias ? *item.alias : fusion_key_text(item.expression);
}

bool name_in_list(std::string_view name, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool expression_uses_names(const Expression& expression, const NameSet& names) {
  return uses_names_here(expression, names);
}

}  // namespace tarnel::engine::cypher
