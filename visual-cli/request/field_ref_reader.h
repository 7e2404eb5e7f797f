#pragma once
// Reading field references and field paths, tagged by "kind":
//
//   FieldRef           "property" {name: string}
//                      "derived"  {calculation_id: string, column: string}
//   FieldPathSegment   "index"    {index: u32}
//                      "key"      {key: string}
//   a field path       a JSON array of FieldPathSegment, applied first to last ([] is valid)
//
// A value is an object with "kind" anywhere among its keys, or an array whose first element is the
// kind followed by the variant's fields in order. The kind is a name, or in buffered content the
// variant's index ("invalid value: integer `2`, expected variant index 0 <= i < 2"); from a value
// tree an index is "invalid type: integer `1`, expected variant identifier". A second "kind" is
// "duplicate field `kind`", none (an empty array too) "missing field `kind`", reported once the
// whole object was read; any other value is "invalid type: {found}, expected internally tagged
// enum FieldRef" (FieldPathSegment). The fields: required strings (an index a u32), each once;
// absent ones reported after the last key, in declaration order. A `FieldRef` refuses a key its
// variant does not define at once ("unknown field `label`, expected `name`"); a path step skips
// it. Array forms: too few fields "invalid length 0, expected struct variant FieldRef::Property
// with 1 element", too many "invalid length 2, expected 1 element in sequence".
//
// The agent tools' twins (mcp/field_arg.h) are built from the same declarations below, under their
// own names and skipping unknown keys. Names are taken verbatim: whether one names a property or a
// frozen calculation's column is for the caller to judge.

#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/field_ref.h"

namespace tarnel::server {

namespace json = engine::json;

// ---- declarations shared with the tool-argument twins ----------------------------------------

// The fields of the two reference variants, under `union_name` ("FieldRef", "FieldArg").
[[nodiscard]] json::Record<visual::FieldRef::Property> field_property_record(
    std::string_view union_name, bool deny_unknown);
[[nodiscard]] json::Record<visual::FieldRef::Derived> field_derived_record(
    std::string_view union_name, bool deny_unknown);
// The fields of the two path-step variants, under `union_name` ("FieldPathSegment",
// "FieldPathArg"); unknown keys are skipped.
[[nodiscard]] json::Record<visual::FieldPathSegment::Index> field_path_index_record(
    std::string_view union_name);
[[nodiscard]] json::Record<visual::FieldPathSegment::Key> field_path_key_record(
    std::string_view union_name);

// The two variants' records and the reference union over T, whose only member is a variant of
// the two reference variants.
template <class T>
struct FieldUnionRecords {
  json::Record<visual::FieldRef::Property> property;
  json::Record<visual::FieldRef::Derived> derived;
  json::TaggedUnion<T> tagged;
};

template <class T>
[[nodiscard]] FieldUnionRecords<T> field_union_records(std::string_view union_name,
                                                       bool deny_unknown) {
  auto property = field_property_record(union_name, deny_unknown);
  auto derived = field_derived_record(union_name, deny_unknown);
  auto tagged = json::TaggedUnion<T>(union_name, "kind")
                    .variant("property", property,
                             [](visual::FieldRef::Property&& p) { return T{std::move(p)}; })
                    .variant("derived", derived,
                             [](visual::FieldRef::Derived&& d) { return T{std::move(d)}; });
  return {std::move(property), std::move(derived), std::move(tagged)};
}

// A path-step union over T, whose only member is a variant of the two step variants.
template <class T>
[[nodiscard]] json::TaggedUnion<T> make_field_path_union(std::string_view union_name) {
  return json::TaggedUnion<T>(union_name, "kind")
      .variant("index", field_path_index_record(union_name),
               [](visual::FieldPathSegment::Index&& i) { return T{std::move(i)}; })
      .variant("key", field_path_key_record(union_name),
               [](visual::FieldPathSegment::Key&& k) { return T{std::move(k)}; });
}

// ---- FieldRef and the field path ---------------------------------------------------------------

[[nodiscard]] const json::TaggedUnion<visual::FieldRef>& field_ref_union();
[[nodiscard]] const json::TaggedUnion<visual::FieldPathSegment>& field_path_segment_union();

// The next value of any input kind.
[[nodiscard]] json::DecodeResult<visual::FieldRef> read_field_ref(json::Source& source);
[[nodiscard]] json::DecodeResult<std::vector<visual::FieldPathSegment>> read_field_path(
    json::Source& source);

[[nodiscard]] json::DecodeResult<visual::FieldRef> deserialize_field_ref_from_content(
    const json::Content& content);
// From a value tree handed over by the caller (the agent tools' appearance and records handlers).
[[nodiscard]] json::DecodeResult<visual::FieldRef> deserialize_field_ref_from_value(
    json::Value value);
// From a value tree read in place (stored bookmark documents).
[[nodiscard]] json::DecodeResult<visual::FieldRef> deserialize_field_ref_from_borrowed_value(
    const json::Value& value);
[[nodiscard]] json::DecodeResult<std::vector<visual::FieldPathSegment>>
deserialize_field_path_from_content(const json::Content& content);

// The fields of one variant from the buffered rest of a tagged object or array (tag taken out).
[[nodiscard]] json::DecodeResult<visual::FieldRef> deserialize_field_ref_property_from_content(
    const json::Content& rest);
[[nodiscard]] json::DecodeResult<visual::FieldRef> deserialize_field_ref_derived_from_content(
    const json::Content& rest);

// Name tables: "property" 0, "derived" 1; "index" 0, "key" 1 (other names refused as unknown
// variants); the key of a derived reference, "calculation_id" 0, "column" 1 (any other refused as
// "unknown field `x`, expected `calculation_id` or `column`").
[[nodiscard]] json::DecodeResult<std::size_t> visit_field_kind_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<std::size_t> visit_field_path_kind_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<std::size_t> visit_field_ref_derived_field_bytes(
    std::string_view bytes);

}  // namespace tarnel::server
