/*
 * Reads argument expressions as literal forms in three parallel ways: literal_to_value builds a
 * form, value_equals_literal compares a stored form with an expression, and has_literal_form only
 * tests whether a form exists. The three have to accept the same shapes, so a change to one
 * belongs in the others too. Recursion happens only through map values, since list elements must
 * be plain literals, and each of those steps goes through maybe_grow so that deep nesting does not
 * exhaust the stack. literal_form_value goes the other way, from a form to the Value it stands
 * for.
 */
#include "engine/graph/cypher/exec/functions/literal_call_args.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "engine/base/overloaded.h"
#include "engine/base/stack_growth.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/cypher/ast/expression.h"

namespace tarnel::engine::cypher {
namespace {

using E = Expression;

// Elements are not passed back to literal_to_value, which is why [$a, 1] has no form although $a
// alone has one. An empty list gives an empty List form, not none.
std::optional<LiteralValue> list_form(const E::ListLiteral& list) {
  LiteralValue::List form;
  form.items.reserve(list.items.size());
  for (const Expression& item : list.items) {
    const auto* literal = item.as<E::Literal>();
    if (literal == nullptr) return std::nullopt;
    form.items.push_back(literal->value);
  }
  return LiteralValue{std::move(form)};
}

// Mutually recursive with literal_to_value, so parameters, lists and further maps are allowed as
// values here. Repeated keys stay as separate entries, which keeps the form aligned with the
// source for map_equals.
std::optional<LiteralValue> map_form(const E::MapLiteral& map) {
  LiteralValue::Map form;
  form.entries.reserve(map.entries.size());
  for (const auto& [key, item] : map.entries) {
    std::optional<LiteralValue> value = maybe_grow([&] { return literal_to_value(item); });
    if (!value) return std::nullopt;
    form.entries.push_back(LiteralMapEntry{key, std::move(*value)});
  }
  return LiteralValue{std::move(form)};
}

bool list_equals(const LiteralValue::List& stored, const E::ListLiteral& list) {
  // Equal sizes are established first because the loop uses one index for both sequences.
  if (stored.items.size() != list.items.size()) return false;
  for (std::size_t i = 0; i < stored.items.size(); ++i) {
    const auto* literal = list.items[i].as<E::Literal>();
    if (literal == nullptr || !value_eq(stored.items[i], literal->value)) return false;
  }
  return true;
}

// Entries are compared by position, so a form built from {a: 1, b: 2} does not match {b: 2, a: 1}:
// the keys already differ at index 0.
bool map_equals(const LiteralValue::Map& stored, const E::MapLiteral& map) {
  if (stored.entries.size() != map.entries.size()) return false;
  for (std::size_t i = 0; i < stored.entries.size(); ++i) {
    const auto& [key, item] = map.entries[i];
    if (stored.entries[i].key != key) return false;
    const bool equal =
        maybe_grow([&] { return value_equals_literal(stored.entries[i].value, item); });
    if (!equal) return false;
  }
  return true;
}

}  // namespace

std::optional<LiteralValue> literal_to_value(const Expression& expression) {
  if (const auto* literal = expression.as<E::Literal>()) return LiteralValue{literal->value};
  if (const auto* parameter = expression.as<E::Parameter>()) {
    return LiteralValue{LiteralValue::Parameter{parameter->name}};
  }
  if (const auto* list = expression.as<E::ListLiteral>()) return list_form(*list);
  if (const auto* map = expression.as<E::MapLiteral>()) return map_form(*map);
  return std::nullopt;
}

// The stored alternative decides which node type the expression must have; a different type is a
// mismatch, and no conversion between shapes is tried.
bool value_equals_literal(const LiteralValue& stored, const Expression& expression) {
  return std::visit(Overloaded{
                        [&](const Value& value) {
                          const auto* literal = expression.as<E::Literal>();
                          return literal != nullptr && value_eq(value, literal->value);
                        },
                        [&](const LiteralValue::Parameter& parameter) {
                          const auto* other = expression.as<E::Parameter>();
                          return other != nullptr && other->name == parameter.name;
                        },
                        [&](const LiteralValue::List& list) {
                          const auto* other = expression.as<E::ListLiteral>();
                          return other != nullptr && list_equals(list, *other);
                        },
                        [&](const LiteralValue::Map& map) {
                          const auto* other = expression.as<E::MapLiteral>();
                          return other != nullptr && map_equals(map, *other);
                        },
                    },
                    stored.form);
}

// The first argument is skipped without a look at its shape: f(n.x, [1, 2], $k) gives a List form
// and a Parameter form. An empty vector means there was nothing to describe, while none means some
// later argument has no form.
std::optional<std::vector<LiteralValue>> literal_call_args(std::span<const Expression> args) {
  std::vector<LiteralValue> forms;
  // Besides answering short calls, this keeps args.size() - 1 from wrapping and subspan(1) from
  // running past the end when there are no arguments.
  if (args.size() <= 1) return forms;
  forms.reserve(args.size() - 1);
  for (const Expression& arg : args.subspan(1)) {
    std::optional<LiteralValue> form = literal_to_value(arg);
    if (!form) return std::nullopt;
    forms.push_back(std::move(*form));
  }
  return forms;
}

// Mirrors literal_to_value branch by branch. all_of is true for an empty range, so [] and {} count
// as having a form, just as the building functions return one for them.
bool has_literal_form(const Expression& expression) {
  if (expression.as<E::Literal>() != nullptr || expression.as<E::Parameter>() != nullptr) {
    return true;
  }
  if (const auto* list = expression.as<E::ListLiteral>()) {
    return std::all_of(list->items.begin(), list->items.end(),
                       [](const Expression& item) { return item.as<E::Literal>() != nullptr; });
  }
  if (const auto* map = expression.as<E::MapLiteral>()) {
    return std::all_of(map->entries.begin(), map->entries.end(), [](const auto& entry) {
      return maybe_grow([&] { return has_literal_form(entry.second); });
    });
  }
  return false;
}

bool literal_call_args_have_forms(std::span<const Expression> args) {
  // Needed before subspan(1), which requires at least one argument.
  if (args.size() <= 1) return true;
  const auto rest = args.subspan(1);
  return std::all_of(rest.begin(), rest.end(), has_literal_form);
}

// A single parameter anywhere makes the result none: {a: 1, b: {c: $p}} fails at the inner map and
// the failure passes up through the outer one. A list form always succeeds, because its items are
// already Values.
std::optional<Value> literal_form_value(const LiteralValue& form) {
  return std::visit(
      Overloaded{
          [](const Value& value) -> std::optional<Value> { return value; },
          [](const LiteralValue::Parameter&) -> std::optional<Value> { return std::nullopt; },
          [](const LiteralValue::List& list) -> std::optional<Value> {
            return Value::list(list.items);
          },
          [](const LiteralValue::Map& map) -> std::optional<Value> {
            std::vector<PropEntry> entries;
            entries.reserve(map.entries.size());
            for (const LiteralMapEntry& entry : map.entries) {
              std::optional<Value> value =
                  maybe_grow([&] { return literal_form_value(entry.value); });
              if (!value) return std::nullopt;
              entries.push_back(PropEntry{entry.key, std::move(*value)});
            }
            // Source order and repeated keys end here. Forms of {a: 1, b: 2} and {b: 2, a: 1} are
            // unequal as forms but give maps with the same contents.
            return Value::map(prop_map_from_pairs(std::move(entries)));
          },
      },
      form.form);
}

}  // namespace tarnel::engine::cypher
