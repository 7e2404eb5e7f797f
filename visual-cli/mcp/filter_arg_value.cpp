/*
 * Converts decoded filter arguments into viewer records and, from those, into JSON values. Scalars
 * and field references are rewrapped first, predicates are built from them by a visitor, and
 * filters are built from predicates. The JSON functions convert to the viewer record before they
 * write, so the argument types need no writer of their own. The inputs are only read: strings and
 * payloads are copied into the results.
 */
#include "visual-cli/mcp/filter_arg_value.h"

#include <string>
#include <utility>

#include "visual-core/protocol/wire_subset_values.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::server {

visual::TypedValue typed_value_from_scalar_arg(const ScalarArg& scalar) {
  // The nine payloads are the typed value's first nine, in the same order.
  return std::visit([](const auto& payload) { return visual::TypedValue{payload}; },
                    scalar.payload);
}

// FieldArg holds the alternative types of FieldRef itself, so the visit only rewraps the target;
// an alternative that FieldRef cannot hold would stop this from compiling.
visual::FieldRef field_ref_from_arg(const FieldArg& field) {
  return std::visit([](const auto& target) { return visual::FieldRef{target}; }, field.target);
}

namespace {

// Keeps an absent bound absent, so an open end never turns into a value. A range with min 18 and
// no max becomes a record whose min holds 18 and whose max is empty.
std::optional<visual::TypedValue> filter_arg_optional_typed_value(
    const std::optional<ScalarArg>& scalar) {
  if (!scalar) return std::nullopt;
  return typed_value_from_scalar_arg(*scalar);
}

// One overload for each kind of PredicateArg. std::visit does not compile if a kind has none, so a
// new kind needs its overload here.
struct FilterArgPredicateRecord {
  visual::SubsetPredicate operator()(const PredicateArg::Type& p) const {
    return {visual::SubsetPredicate::Type{p.node_types}};
  }
  visual::SubsetPredicate operator()(const PredicateArg::Category& p) const {
    std::vector<visual::TypedValue> values;
    values.reserve(p.values.size());
    for (const ScalarArg& value : p.values) values.push_back(typed_value_from_scalar_arg(value));
    // The members are filled by position and the last two are both bool: swapping them would still
    // compile and would silently exchange null handling with missing handling.
    return {visual::SubsetPredicate::Category{field_ref_from_arg(p.field), std::move(values),
                                              p.include_null, p.include_missing}};
  }
  visual::SubsetPredicate operator()(const PredicateArg::NumericRange& p) const {
    return {visual::SubsetPredicate::NumericRange{
        field_ref_from_arg(p.field), filter_arg_optional_typed_value(p.min),
        filter_arg_optional_typed_value(p.max), p.include_null, p.include_missing}};
  }
  visual::SubsetPredicate operator()(const PredicateArg::Missing& p) const {
    return {visual::SubsetPredicate::Missing{field_ref_from_arg(p.field), p.include_null,
                                             p.include_missing}};
  }
  visual::SubsetPredicate operator()(const PredicateArg::Relation& p) const {
    return {visual::SubsetPredicate::Relation{p.names}};
  }
  visual::SubsetPredicate operator()(const PredicateArg::HideIsolated&) const {
    return {visual::SubsetPredicate::HideIsolated{}};
  }
};

}  // namespace

visual::SubsetFilter subset_filter_from_arg(const FilterArg& filter) {
  return {filter.id, filter.enabled, std::visit(FilterArgPredicateRecord{}, filter.predicate.kind)};
}

json::Value serialize_subset_filters_to_value(std::span<const FilterArg> filters) {
  std::vector<visual::SubsetFilter> records;
  records.reserve(filters.size());
  for (const FilterArg& filter : filters) records.push_back(subset_filter_from_arg(filter));
  return visual::serialize_subset_filter_list_to_value(records);
}

json::Value serialize_scalar_arg_to_value(const ScalarArg& scalar) {
  return visual::typed_value_to_json_value(typed_value_from_scalar_arg(scalar));
}

void serialize_optional_scalar_arg_field_to_value(json::Object& object, std::string_view key,
                                                  const std::optional<ScalarArg>& scalar) {
  object.insert(std::string(key), scalar ? serialize_scalar_arg_to_value(*scalar) : json::Value());
}

}  // namespace tarnel::server
