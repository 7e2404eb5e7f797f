#pragma once
// A stored bookmark's frozen calculations, canonical channels and derived values, read from the
// value tree the saved-view store keeps each bookmark as.
//
//   CalculationMeta        {id, kind: "degree" | "weak-components", input_stamp: RevisionStamp,
//                           input_subset_revision, scope, node_count: u32, edge_count: u32,
//                           fields: [CalculationField], status, elapsed_ms: f64, semantics}
//   CalculationField       {field: FieldRef, label, value_type}
//   BookmarkChannels       {color_field: FieldRef or null, size_field: FieldRef or null}
//   BookmarkDerivedField   {calculation_id, column, input_subset_revision,
//                           values: [[BookmarkMember, TypedValue]]}
//
// Every key is required and no other is taken ("unknown field `note`, expected one of `id`, ...");
// keys are examined in ascending byte order, the first missing one in declaration order reported
// after all present ones. Each record may be an array of exactly its values ("invalid length 10,
// expected struct CalculationMeta with 11 elements", "invalid length 12, expected fewer elements in
// array"). The input stamp alone skips keys it does not define. A kind is its name or a one-key
// object of that name whose value is null. The field references are read from the tree ("invalid
// type: null, expected internally tagged enum FieldRef"); a derived value pair is an array of two
// ("invalid length 1, expected a tuple of size 2"), its member read like the bookmark's members and
// its value by the value-tree typed-value reader (tags by name only). Strings are free text; bounds
// and agreement with the members are the bookmark validation's.
//
// Writing is the bookmark's one stored serialization (wire_bookmark.h), through the value tree: a
// calculation reads "edge_count", "elapsed_ms", "fields", "id", "input_stamp",
// "input_subset_revision", "kind", "node_count", "scope", "semantics", "status".

#include <utility>
#include <vector>

#include "engine/base/json/decode.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/source.h"
#include "engine/base/json/value_tree.h"
#include "visual-cli/views/bookmark_members_codec.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/calculation.h"

namespace tarnel::server {

[[nodiscard]] const engine::json::Record<visual::CalculationMeta>& calculation_meta_record();
[[nodiscard]] const engine::json::Record<visual::CalculationField>& calculation_field_record();
[[nodiscard]] const engine::json::Record<visual::BookmarkChannels>& bookmark_channels_record();
[[nodiscard]] const engine::json::Record<visual::BookmarkDerivedField>&
bookmark_derived_field_record();

// The next value of any source.
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::CalculationMeta>>
read_calculation_metas(engine::json::Source& source);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::BookmarkDerivedField>>
read_bookmark_derived_fields(engine::json::Source& source);

[[nodiscard]] engine::json::DecodeResult<std::vector<visual::CalculationMeta>>
deserialize_calculation_meta_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<visual::CalculationKind>
deserialize_calculation_kind_from_borrowed_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<visual::RevisionStamp>
deserialize_revision_stamp_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::CalculationField>>
deserialize_calculation_fields_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<visual::BookmarkChannels>
deserialize_bookmark_channels_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<std::vector<visual::BookmarkDerivedField>>
deserialize_bookmark_derived_fields_from_value(const engine::json::Value& value);
[[nodiscard]] engine::json::DecodeResult<
    std::vector<std::pair<visual::BookmarkMember, visual::TypedValue>>>
deserialize_bookmark_derived_values_from_value(const engine::json::Value& value);

}  // namespace tarnel::server

namespace tarnel::engine::json {

// Lets the derived value pairs hold members.
template <>
struct Decode<visual::BookmarkMember> {
  static DecodeResult<visual::BookmarkMember> decode(Source& s) {
    return server::read_bookmark_member(s);
  }
};

}  // namespace tarnel::engine::json
