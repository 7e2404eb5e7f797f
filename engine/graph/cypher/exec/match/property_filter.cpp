/*
 * Decides whether a stored value, a text or a whole node satisfies one property condition of a
 * pattern. The general route reads the property as a `Value` and dispatches on the kind of
 * condition; shorter routes compare string data directly. The node test tries the shortest route
 * that the property name and the condition permit and ends with the general one. No state is kept
 * between calls, and a comparison that cannot be decided comes out false.
 */
#include "engine/graph/cypher/exec/match/property_filter.h"

#include <compare>

#include "engine/base/overloaded.h"
#include "engine/datatypes/value_compare.h"
#include "engine/graph/core/node_property_access.h"
#include "engine/graph/cypher/values/filter_equality.h"
#include "engine/graph/cypher/values/membership_set.h"
#include "engine/graph/cypher/values/ternary_equality.h"
#include "engine/graph/indexes/index_probe_keys.h"
#include "engine/graph/storage/node_view.h"

namespace tarnel::engine::cypher {
namespace {

using C = PropertyCondition;

// The stored value is the left operand, so the predicates read as "stored is above the bound":
// stored 7 against bound 5 compares as greater and passes `o >= 0`. Operands without a common
// order are rejected before `accept` is asked.
bool ordered(const Value& stored, const Value& bound, bool (*accept)(std::partial_ordering)) {
  const std::partial_ordering c = value_compare(stored, bound);
  return c != std::partial_ordering::unordered && accept(c);
}

// Only a definite True counts for two lists or two maps, so a comparison left undecided by a null
// element is no match. A list against a text is not such a pair and goes to the filter equality.
// The stored side is screened for null by the caller.
bool equal_to(const Value& stored, const Value& wanted) {
  if (wanted.is_null()) return false;
  const bool lists = stored.kind() == ValueKind::List && wanted.kind() == ValueKind::List;
  const bool maps = stored.kind() == ValueKind::Map && wanted.kind() == ValueKind::Map;
  if (lists || maps) return values_equal_ternary(stored, wanted) == TriBool::True;
  return filter_values_equal(stored, wanted);
}

// These names can resolve to a node field or the type name when no property of that name is
// stored, so a plain lookup by key would miss them. They must go through the property resolver
// instead of `stored_text_equals`.
bool is_pseudo_property(std::string_view name) {
  return name == "id" || name == "name" || name == "type" || name == "title" || name == "label" ||
         name == "node_type";
}

// The fast text equality on a stored (non-pseudo) property.
bool stored_text_equals(const NodeView& view, InternedKey key, std::string_view text) {
  // A columnar record keeps its values in the column store under `view.row`, so the cell is
  // compared there; any outcome but True is no match.
  if (view.store != nullptr && view.record->is_columnar()) {
    return column_store_cell_matches_text(*view.store, view.row, key, text) == CellTextMatch::True;
  }
  // Other records carry their own property map, which may be missing altogether. The kind is
  // tested before `as_string` because a property may hold any kind of value.
  const OwnProperties* own = view.record->own_properties();
  if (own == nullptr) return false;
  const auto it = own->find(key);
  return it != own->end() && it->second.kind() == ValueKind::String &&
         string_equals_lenient(it->second.as_string(), text);
}

}  // namespace

// An `Equals` counts only when its value is a text: `{name: "Ada"}` takes the text route, `{age:
// 5}` is left to the `Value` route. The answer also guards the precondition of
// `text_matches_condition`.
bool is_text_condition(const PropertyCondition& condition) {
  if (const auto* eq = std::get_if<C::Equals>(&condition.kind)) {
    return eq->value.kind() == ValueKind::String;
  }
  return std::holds_alternative<C::StartsWith>(condition.kind) ||
         std::holds_alternative<C::Contains>(condition.kind) ||
         std::holds_alternative<C::EndsWith>(condition.kind);
}

bool text_matches_condition(const PropertyCondition& condition, std::string_view text) {
  // Equality uses the lenient string comparison while the other three tests compare characters
  // exactly. The last branch takes every remaining kind as false, so a new text condition added to
  // the variant would compile here and silently match nothing.
  return std::visit(
      Overloaded{
          [&](const C::Equals& c) {
            return c.value.kind() == ValueKind::String &&
                   string_equals_lenient(text, c.value.as_string());
          },
          [&](const C::StartsWith& c) { return text.starts_with(c.text); },
          [&](const C::Contains& c) { return text.find(c.text) != std::string_view::npos; },
          [&](const C::EndsWith& c) { return text.ends_with(c.text); },
          [](const auto&) { return false; },
      },
      condition.kind);
}

bool value_matches_condition(const QueryParams* params, const Value& value,
                             const PropertyCondition& condition) {
  // Null is turned away before the dispatch, so no branch below, set membership included, ever
  // sees a null value.
  if (value.is_null()) return false;
  // A value that is not a text yields none and is not converted, so the number 42 does not start
  // with "4".
  const auto text = [&]() -> std::optional<std::string_view> {
    if (value.kind() != ValueKind::String) return std::nullopt;
    return value.as_string();
  };
  // Every kind has a branch of its own and there is no catch-all, so a kind added to the variant
  // needs a decision here.
  return std::visit(
      Overloaded{
          [&](const C::Equals& c) { return equal_to(value, c.value); },
          [&](const C::EqualsParam& c) {
            // Missing parameters, an unknown name and a null parameter all end as no match instead
            // of an error; `equal_to` handles the null.
            if (params == nullptr) return false;
            const auto it = params->find(c.name);
            return it != params->end() && equal_to(value, it->second);
          },
          [](const C::EqualsVar&) { return false; },
          [](const C::EqualsNodeProp&) { return false; },
          [&](const C::In& c) { return membership_set_contains(c.set, value); },
          [&](const C::GreaterThan& c) {
            return ordered(value, c.value, [](std::partial_ordering o) { return o > 0; });
          },
          [&](const C::GreaterOrEqual& c) {
            return ordered(value, c.value, [](std::partial_ordering o) { return o >= 0; });
          },
          [&](const C::LessThan& c) {
            return ordered(value, c.value, [](std::partial_ordering o) { return o < 0; });
          },
          [&](const C::LessOrEqual& c) {
            return ordered(value, c.value, [](std::partial_ordering o) { return o <= 0; });
          },
          [&](const C::Range& c) {
            // The two ends choose their strictness separately. With 10 inclusive and 20 exclusive,
            // 10 compares equal to the lower bound and passes, while 20 compares equal to the
            // upper bound and fails `o < 0`.
            const bool low =
                c.lower_inclusive
                    ? ordered(value, c.lower, [](std::partial_ordering o) { return o >= 0; })
                    : ordered(value, c.lower, [](std::partial_ordering o) { return o > 0; });
            if (!low) return false;
            return c.upper_inclusive
                       ? ordered(value, c.upper, [](std::partial_ordering o) { return o <= 0; })
                       : ordered(value, c.upper, [](std::partial_ordering o) { return o < 0; });
          },
          [&](const C::StartsWith& c) {
            const auto t = text();
            return t && t->starts_with(c.text);
          },
          [&](const C::Contains& c) {
            const auto t = text();
            return t && t->find(c.text) != std::string_view::npos;
          },
          [&](const C::EndsWith& c) {
            const auto t = text();
            return t && t->ends_with(c.text);
          },
      },
      condition.kind);
}

bool node_matches_property_filter(const QueryParams* params, const NodeView& view,
                                  std::string_view type_name, std::string_view name,
                                  InternedKey key, const PropertyCondition& condition) {
  if (view.record == nullptr) return false;
  // An equality with a text on an ordinary property is settled in storage; pseudo-properties skip
  // this and use the resolver below.
  if (!is_pseudo_property(name)) {
    if (const auto* eq = std::get_if<C::Equals>(&condition.kind);
        eq != nullptr && eq->value.kind() == ValueKind::String) {
      return stored_text_equals(view, key, eq->value.as_string());
    }
  }
  if (is_text_condition(condition)) {
    const StrLookup text = node_view_property_str(view, type_name, name, key);
    // Only these two kinds carry a text, so any other outcome of the lookup fails the condition.
    if (text.kind != StrLookup::Kind::Borrowed && text.kind != StrLookup::Kind::Owned) {
      return false;
    }
    return text_matches_condition(condition, text.text());
  }
  // The lookup stays in a named local so that it outlives the use of `v`, the pointer obtained
  // from it.
  const ValueLookup value = node_view_property(view, type_name, name, key);
  const Value* v = value.get();
  return v != nullptr && value_matches_condition(params, *v, condition);
}

}  // namespace tarnel::engine::cypher
