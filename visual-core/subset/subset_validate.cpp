/*
 * Checks a filter list in three stages: its length, then each filter's id and predicate in list
 * order, and last the JSON size of the whole list. Small helpers answer yes or no about one part,
 * and the predicate check pairs a failed answer with its refusal text. The first failure returns
 * at once, so the JSON is measured only for a list whose parts all passed.
 */
#include "visual-core/subset/subset_validate.h"

#include <string>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include "engine/base/json/counting_writer.h"
#include "visual-core/protocol/wire_subset_records.h"
#include "visual-core/subset/typed_value_numbers.h"

namespace tarnel::visual {

namespace {

std::unexpected<CoreError> subset_refusal(std::string_view text) {
  return std::unexpected(CoreError::request(std::string(text)));
}

// Both limits are inclusive and an empty list passes. Sizes count bytes, so a name of 100
// three-byte characters has 300 bytes and fails.
bool subset_names_within_limit(const std::vector<std::string>& names) {
  if (names.size() > kSubsetMaxNames) return false;
  for (const std::string& name : names) {
    if (name.size() > kSubsetMaxNameBytes) return false;
  }
  return true;
}

bool subset_field_name_ok(std::string_view name) {
  return !name.empty() && name.size() <= kSubsetMaxFieldNameBytes;
}

bool subset_field_ref_ok(const FieldRef& field) {
  if (const auto* property = field.as<FieldRef::Property>()) {
    return subset_field_name_ok(property->name);
  }
  const auto& derived = std::get<FieldRef::Derived>(field.target);
  return subset_field_name_ok(derived.calculation_id) && subset_field_name_ok(derived.column);
}

bool subset_category_value_ok(const TypedValue& value) {
  const TypedValueType type = value.type();
  return type != TypedValueType::Null && type != TypedValueType::List &&
         type != TypedValueType::Map;
}

std::expected<void, CoreError> subset_check_predicate(const SubsetPredicate& predicate) {
  return std::visit(
      [](const auto& p) -> std::expected<void, CoreError> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, SubsetPredicate::Type>) {
          if (!subset_names_within_limit(p.node_types)) return subset_refusal(kSubsetNamesLimit);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::Relation>) {
          if (!subset_names_within_limit(p.names)) return subset_refusal(kSubsetNamesLimit);
        } else if constexpr (std::is_same_v<P, SubsetPredicate::HideIsolated>) {
          // Nothing to check.
        } else {
          // This branch takes every kind not named above and reads `p.field`, so a new predicate
          // kind without a field needs its own branch to compile.
          if (!subset_field_ref_ok(p.field)) return subset_refusal(kSubsetFieldNameBytes);
          if constexpr (std::is_same_v<P, SubsetPredicate::Category>) {
            if (p.values.size() > kSubsetMaxCategoryValues) {
              return subset_refusal(kSubsetCategoryValues);
            }
            for (const TypedValue& value : p.values) {
              if (!subset_category_value_ok(value)) return subset_refusal(kSubsetCategoryValues);
            }
          } else if constexpr (std::is_same_v<P, SubsetPredicate::NumericRange>) {
            if (p.min && !typed_value_as_number(*p.min)) return subset_refusal(kSubsetNumericBound);
            if (p.max && !typed_value_as_number(*p.max)) return subset_refusal(kSubsetNumericBound);
            // An absent bound skips its checks. Both bounds have a numeric reading by now, so they
            // always compare: an int64 "3" as minimum with a float 2.5 as maximum is Greater and
            // refused.
            if (p.min && p.max &&
                typed_value_numeric_cmp(*p.min, *p.max) == NumericOrder::Greater) {
              return subset_refusal(kSubsetMinExceedsMax);
            }
          }
        }
        return {};
      },
      predicate.kind);
}

}  // namespace

std::expected<void, CoreError> subset_validate_filters(std::span<const SubsetFilter> filters) {
  if (filters.size() > kSubsetMaxFilters) return subset_refusal(kSubsetTooManyFilters);
  std::unordered_set<std::string_view> ids;
  for (const SubsetFilter& filter : filters) {
    // The insert stands last so that only ids of valid length enter the set; it reports false for
    // a repeated id.
    if (filter.id.empty() || filter.id.size() > kSubsetMaxIdBytes ||
        !ids.insert(filter.id).second) {
      return subset_refusal(kSubsetBadId);
    }
    if (auto checked = subset_check_predicate(filter.predicate); !checked) return checked;
  }
  const auto size = engine::json::measure_json(
      kSubsetMaxListBytes,
      [&](engine::json::JsonWriter& w) { return wire_write_subset_filters(w, filters); });
  // This refusal takes its text from the measuring call, not from one of the constants used above.
  if (!size) return std::unexpected(CoreError::request(size.error().message));
  return {};
}

}  // namespace tarnel::visual
