/*
 * Recognises count items and type items in a projection and reports which position holds which
 * role. Small matchers test one expression for a call by name and argument; the two classifiers
 * build a type test and a count test from them and hand both to one shared pairing routine. A
 * variable that is absent matches nothing, so for an anonymous node or relationship only count(*)
 * is left to find.
 */
#include "engine/graph/cypher/optimizer/fusion/count/count_items.h"

#include <functional>

namespace tarnel::engine::cypher {
namespace {

// The pointer refers into `e` and is valid only as long as that expression.
const Expression::FunctionCall* call_named(const Expression& e, std::string_view name) {
  const auto* call = e.as<Expression::FunctionCall>();
  return call != nullptr && call->name == name ? call : nullptr;
}

bool is_variable(const Expression& e, std::optional<std::string_view> name) {
  const auto* v = e.as<Expression::Variable>();
  return v != nullptr && name && v->name == *name;
}

bool is_call_on_variable(const Expression& e, std::string_view function,
                         std::optional<std::string_view> variable) {
  const auto* call = call_named(e, function);
  return call != nullptr && call->args.size() == 1 && is_variable(call->args.front(), variable);
}

// An index means something only when its found flag is set, and one flag may be set without the
// other, so a caller needing the pair must check both. For labels(n), count(*) the result is
// type_index 0 and count_index 1. If item 0 fits neither role, item 1 is not looked at.
CountItemRoles pair_roles(const std::vector<ReturnItem>& items,
                          const std::function<bool(const Expression&)>& is_type,
                          const std::function<bool(const Expression&)>& is_count) {
  CountItemRoles roles;
  if (items.size() != 2) return roles;
  const Expression& first = items[0].expression;
  const Expression& second = items[1].expression;
  if (is_count(first)) {
    roles.count_found = true;
    roles.count_index = 0;
    if (is_type(second)) {
      roles.type_found = true;
      roles.type_index = 1;
    }
  } else if (is_type(first)) {
    roles.type_found = true;
    roles.type_index = 0;
    if (is_count(second)) {
      roles.count_found = true;
      roles.count_index = 1;
    }
  }
  return roles;
}

}  // namespace

bool is_count_of(const Expression& expression, std::optional<std::string_view> variable) {
  const auto* call = call_named(expression, "count");
  // The size test has to precede front(), since a call may have no arguments.
  if (call == nullptr || call->distinct || call->args.size() != 1) return false;
  const Expression& arg = call->args.front();
  return arg.is<Expression::Star>() || is_variable(arg, variable);
}

bool is_count_of_any(const Expression& expression,
                     const std::array<std::optional<std::string_view>, 3>& names) {
  // Tested apart from the names, so count(*) is accepted even if all three are absent.
  if (is_count_of(expression, std::nullopt)) return true;
  for (const auto& name : names) {
    if (name && is_count_of(expression, name)) return true;
  }
  return false;
}

bool is_labels_call_of(const Expression& expression, std::string_view variable) {
  return is_call_on_variable(expression, "labels", variable);
}

CountItemRoles classify_type_count_items(const std::vector<ReturnItem>& items,
                                         std::optional<std::string_view> variable,
                                         bool secondary_labels, bool has_type_property) {
  const auto is_type = [&](const Expression& e) {
    // Must come first: the tests below dereference `variable`.
    if (!variable) return false;
    if (!secondary_labels && is_labels_call_of(e, *variable)) return true;
    // Rules out only the property forms; labels(v) has been decided above. With both flags false,
    // labels(n) and n.type both match; with has_type_property alone set, only labels(n) does.
    if (has_type_property) return false;
    const auto* pa = e.as<Expression::PropertyAccess>();
    return pa != nullptr && pa->variable == *variable &&
           (pa->property == "node_type" || pa->property == "label" || pa->property == "type");
  };
  const auto is_count = [&](const Expression& e) { return is_count_of(e, variable); };
  return pair_roles(items, is_type, is_count);
}

// Needs no graph flags, as the type is read by type(r) and not through a property that stored data
// could shadow.
CountItemRoles classify_edge_type_count_items(const std::vector<ReturnItem>& items,
                                              std::optional<std::string_view> edge) {
  const auto is_type = [&](const Expression& e) { return is_call_on_variable(e, "type", edge); };
  const auto is_count = [&](const Expression& e) { return is_count_of(e, edge); };
  return pair_roles(items, is_type, is_count);
}

}  // namespace tarnel::engine::cypher
