/*
 * Reads literal expressions as values without evaluating them against a row. One function builds
 * the value, one compares a stored value with an expression while building as little as possible,
 * and one collects the values of a call's arguments after the first. A single part that is not
 * literal makes the whole result none, or unequal.
 */
#include "engine/graph/cypher/exec/literal_call_args.h"

#include <string>
#include <utility>
#include <variant>

#include "engine/base/stack_growth.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {

std::optional<Value> literal_to_value(const Expression& expression) {
  if (const auto* literal = std::get_if<Expression::Literal>(&expression.kind)) {
    return literal->value;
  }
  if (const auto* list = std::get_if<Expression::ListLiteral>(&expression.kind)) {
    std::vector<Value> items;
    items.reserve(list->items.size());
    for (const Expression& item : list->items) {
      // Nesting depth is set by the query text, so each level of recursion goes through maybe_grow
      // to keep a deep literal from exhausting the stack.
      auto value = maybe_grow([&] { return literal_to_value(item); });
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
    }
    return Value::list(std::move(items));
  }
  if (const auto* map = std::get_if<Expression::MapLiteral>(&expression.kind)) {
    std::vector<PropEntry> entries;
    entries.reserve(map->entries.size());
    for (const auto& [key, item] : map->entries) {
      auto value = maybe_grow([&] { return literal_to_value(item); });
      if (!value) return std::nullopt;
      entries.push_back(PropEntry{key, std::move(*value)});
    }
    return Value::map(prop_map_from_pairs(std::move(entries)));
  }
  return std::nullopt;
}

bool value_equals_literal(const Value& stored, const Expression& expression) {
  if (const auto* literal = std::get_if<Expression::Literal>(&expression.kind)) {
    return value_eq(stored, literal->value);
  }
  if (const auto* list = std::get_if<Expression::ListLiteral>(&expression.kind)) {
    // The sizes are compared first, so the loop below can index both lists with the same i.
    if (stored.kind() != ValueKind::List || stored.as_list().size() != list->items.size()) {
      return false;
    }
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      const bool equal =
          maybe_grow([&] { return value_equals_literal(stored.as_list()[i], list->items[i]); });
      if (!equal) return false;
    }
    return true;
  }
  if (std::holds_alternative<Expression::MapLiteral>(expression.kind)) {
    // Maps are built and compared whole, since entries cannot be paired by position as list items
    // are.
    const std::optional<Value> value = literal_to_value(expression);
    return value && value_eq(stored, *value);
  }
  // False covers both a different value and an expression that is not literal; a caller cannot
  // tell the two apart.
  return false;
}

std::optional<std::vector<Value>> literal_call_args(std::span<const Expression> args) {
  std::vector<Value> values;
  // Returns early for no arguments too, where size() - 1 would wrap and subspan(1) would be out of
  // range. Otherwise f(n, [1, 2], 'x') gives the values [1, 2] and 'x', while f(n, $p) gives none.
  if (args.size() <= 1) return values;
  values.reserve(args.size() - 1);
  for (const Expression& arg : args.subspan(1)) {
    auto value = literal_to_value(arg);
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  return values;
}

}  // namespace tarnel::engine::cypher
