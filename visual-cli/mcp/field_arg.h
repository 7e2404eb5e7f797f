#pragma once
// The field references and path steps of the agent tools' arguments, twins of `FieldRef` and
// `FieldPathSegment` (request/field_ref_reader.h) with the same tags, variants and fields. They
// differ in two points only: a key that the variant does not define is skipped, whatever its
// value, and the texts carry their own names ("internally tagged enum FieldArg", "struct variant
// FieldArg::Derived with 2 elements", "struct variant FieldPathArg::Index with 1 element").

#include <optional>
#include <variant>

#include "engine/base/json/content.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/field_ref.h"

namespace tarnel::server {

namespace json = engine::json;

struct FieldArg {
  std::variant<visual::FieldRef::Property, visual::FieldRef::Derived> target;

  friend bool operator==(const FieldArg&, const FieldArg&) = default;
};

struct FieldPathArg {
  std::variant<visual::FieldPathSegment::Index, visual::FieldPathSegment::Key> step;

  friend bool operator==(const FieldPathArg&, const FieldPathArg&) = default;
};

[[nodiscard]] const json::TaggedUnion<FieldArg>& field_arg_union();
[[nodiscard]] const json::TaggedUnion<FieldPathArg>& field_path_arg_union();

// The next value of any input kind.
[[nodiscard]] json::DecodeResult<FieldArg> read_field_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<FieldPathArg> read_field_path_arg(json::Source& source);

[[nodiscard]] json::DecodeResult<FieldArg> deserialize_field_arg_from_content(
    const json::Content& content);
// The records tool reads its references from its argument tree: tags by name only.
[[nodiscard]] json::DecodeResult<FieldArg> deserialize_field_arg_from_value(
    const json::Value& value);
// Null is no reference; anything else is read as a `FieldArg`.
[[nodiscard]] json::DecodeResult<std::optional<FieldArg>>
deserialize_optional_field_arg_from_content(const json::Content& content);
// One step of the field-detail tool's path, from its argument tree.
[[nodiscard]] json::DecodeResult<FieldPathArg> deserialize_field_path_arg_from_value(
    const json::Value& value);

// The fields of one variant from the buffered rest of a tagged object or array (tag taken out).
[[nodiscard]] json::DecodeResult<FieldArg> deserialize_field_arg_property_from_content(
    const json::Content& rest);
[[nodiscard]] json::DecodeResult<FieldArg> deserialize_field_arg_derived_from_content(
    const json::Content& rest);

// Name tables: "property" 0, "derived" 1; "index" 0, "key" 1 (others refused as unknown variants);
// the key of a derived argument: "calculation_id" 0, "column" 1, any other 2 (skipped).
[[nodiscard]] json::DecodeResult<std::size_t> visit_field_arg_kind_variant(std::string_view name);
[[nodiscard]] json::DecodeResult<std::size_t> visit_field_path_kind_variant(std::string_view name);
[[nodiscard]] std::size_t visit_field_arg_derived_field(std::string_view name);

}  // namespace tarnel::server
