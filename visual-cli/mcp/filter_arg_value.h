#pragma once
// The `set_subset` tool's filter arguments (filter_arg.h) as the viewer's records, the form in
// which the tool hands its "predicates" on (`ScalarArg` into `TypedValue`, `FieldArg` into
// `FieldRef`, `FilterArg` into `SubsetFilter`), and their value-tree forms, the form in which an
// argument schema writes the default of "predicates" ([] from no filters).
//
// An argument and its viewer twin have one JSON text: the value-tree forms are the viewer records
// written by their one writer (protocol/wire_subset_values.h, protocol/wire_values.h). A scalar is
// {"type","value"}, a float64 that is not finite has "value":null; an absent bound is null, never
// left out. None of them can fail.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/filter_arg.h"
#include "visual-core/model/subset.h"

namespace tarnel::server {

[[nodiscard]] visual::TypedValue typed_value_from_scalar_arg(const ScalarArg& scalar);
[[nodiscard]] visual::FieldRef field_ref_from_arg(const FieldArg& field);
[[nodiscard]] visual::SubsetFilter subset_filter_from_arg(const FilterArg& filter);

// The filters as one array, in list order ([] when none).
[[nodiscard]] json::Value serialize_subset_filters_to_value(std::span<const FilterArg> filters);
// One scalar as its {"type","value"} object.
[[nodiscard]] json::Value serialize_scalar_arg_to_value(const ScalarArg& scalar);
// The caller's key ("min", "max") holding the scalar, or null when absent.
void serialize_optional_scalar_arg_field_to_value(json::Object& object, std::string_view key,
                                                  const std::optional<ScalarArg>& scalar);

}  // namespace tarnel::server
