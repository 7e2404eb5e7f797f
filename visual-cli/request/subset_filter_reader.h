#pragma once
// Reading the subset filter list that the "subset" request, the subset body and the `set_subset`
// tool carry under "predicates":
//
//   a subset list     a JSON array of SubsetFilter, in order ("invalid type: {found}, expected a
//                     sequence" otherwise; [] clears the filters)
//   SubsetFilter      {id: string, enabled: boolean (true when absent), predicate}, or the array
//                     [id, enabled, predicate]; "struct SubsetFilter with 3 elements"
//   SubsetPredicate   tagged by "kind", fields in this order:
//     "type"           node_types: list of strings
//     "category"       field: FieldRef, values: list of TypedValue, include_null, include_missing
//     "numeric-range"  field: FieldRef, min, max: TypedValue or null, include_null, include_missing
//     "missing"        field: FieldRef, include_null, include_missing
//     "relation"       names: list of strings
//     "hide-isolated"  nothing
//
// The two flags are booleans, false when absent (and off the end of an array form); min and max
// may be left out of the object but not out of the array. Keys a record does not define are
// skipped at every level (the "field" is a `FieldRef` and refuses them itself). The predicate's
// tag follows the tagged-union rules of field_ref_reader.h ("internally tagged enum
// SubsetPredicate", "variant index 0 <= i < 6"); its fields are always read from the buffered
// rest, so they read alike from buffered content and from a value tree. Array forms: a short one is
// "invalid length {i}, expected struct variant SubsetPredicate::NumericRange with 5 elements" ({i}
// the first missing position after the tag), a long one "invalid length {n}, expected {k} elements
// in sequence" ({n} the elements after the tag, {k} those taken). The readers check shapes only:
// ids need not be unique, a min may exceed its max, and names are not looked up.

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/subset.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] const json::TaggedUnion<visual::SubsetPredicate>& subset_predicate_union();
[[nodiscard]] const json::Record<visual::SubsetFilter>& subset_filter_record();

// The next value of any input kind.
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate> read_subset_predicate(
    json::Source& source);
[[nodiscard]] json::DecodeResult<std::vector<visual::SubsetFilter>> read_subset_filters(
    json::Source& source);

[[nodiscard]] json::DecodeResult<std::vector<visual::SubsetFilter>>
deserialize_subset_filters_from_content(const json::Content& content);
// From a value tree handed over by the caller (the re-encoded `set_subset` arguments).
[[nodiscard]] json::DecodeResult<std::vector<visual::SubsetFilter>>
deserialize_subset_filters_from_value(json::Value value);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate> deserialize_subset_predicate_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate> deserialize_subset_predicate_from_value(
    const json::Value& value);

// The fields of one variant from the buffered rest of a tagged object or array (tag taken out).
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_type_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_category_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_numeric_range_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_missing_from_content(const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::SubsetPredicate>
deserialize_subset_predicate_relation_from_content(const json::Content& rest);

// Name tables. The predicate kind: "type" 0 ... "hide-isolated" 5, others refused as unknown
// variants. The keys of a numeric-range predicate: "field" 0, "min" 1, "max" 2, "include_null" 3,
// "include_missing" 4, any other 5 (skipped); of a missing predicate: "field" 0, "include_null" 1,
// "include_missing" 2, any other 3; of a filter: "id" 0, "enabled" 1, "predicate" 2, any other 3.
// The tools' predicate arguments use the same tables.
[[nodiscard]] json::DecodeResult<std::size_t> visit_predicate_kind_variant(std::string_view name);
[[nodiscard]] json::DecodeResult<std::size_t> visit_predicate_kind_variant_bytes(
    std::string_view bytes);
[[nodiscard]] std::size_t visit_numeric_range_field(std::string_view name);
[[nodiscard]] std::size_t visit_numeric_range_field_bytes(std::string_view bytes);
[[nodiscard]] std::size_t visit_missing_predicate_field(std::string_view name);
[[nodiscard]] std::size_t visit_filter_arg_field(std::string_view name);
[[nodiscard]] std::size_t visit_subset_filter_field_string(std::string name);

}  // namespace tarnel::server
