#include "visual-cli/mcp/field_arg.h"

#include "engine/base/json/content_source.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"

namespace tarnel::server {

const json::TaggedUnion<FieldArg>& field_arg_union() {
  static const auto tagged = make_field_union<FieldArg>("FieldArg", false);
  return tagged;
}

const json::TaggedUnion<FieldPathArg>& field_path_arg_union() {
  static const auto tagged = make_field_path_union<FieldPathArg>("FieldPathArg");
  return tagged;
}

json::DecodeResult<FieldArg> read_field_arg(json::Source& source) {
  return field_arg_union().decode(source);
}

json::DecodeResult<FieldPathArg> read_field_path_arg(json::Source& source) {
  return field_path_arg_union().decode(source);
}

json::DecodeResult<FieldArg> deserialize_field_arg_from_content(const json::Content& content) {
  return read_content(content, read_field_arg);
}

json::DecodeResult<FieldArg> deserialize_field_arg_from_value(const json::Value& value) {
  return read_tree(value, read_field_arg);
}

json::DecodeResult<std::optional<FieldArg>> deserialize_optional_field_arg_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_optional(source, read_field_arg);
}

json::DecodeResult<FieldPathArg> deserialize_field_path_arg_from_value(const json::Value& value) {
  return read_tree(value, read_field_path_arg);
}

namespace {

const json::Record<visual::FieldRef::Property>& field_arg_property_fields() {
  static const auto record = field_property_record("FieldArg", false);
  return record;
}

const json::Record<visual::FieldRef::Derived>& field_arg_derived_fields() {
  static const auto record = field_derived_record("FieldArg", false);
  return record;
}

}  // namespace

json::DecodeResult<FieldArg> deserialize_field_arg_property_from_content(
    const json::Content& rest) {
  json::ContentSource source(rest, json::InputKind::Content);
  auto fields = field_arg_property_fields().decode(source);
  if (!fields) return std::unexpected(std::move(fields).error());
  return FieldArg{std::move(*fields)};
}

json::DecodeResult<FieldArg> deserialize_field_arg_derived_from_content(const json::Content& rest) {
  json::ContentSource source(rest, json::InputKind::Content);
  auto fields = field_arg_derived_fields().decode(source);
  if (!fields) return std::unexpected(std::move(fields).error());
  return FieldArg{std::move(*fields)};
}

json::DecodeResult<std::size_t> visit_field_arg_kind_variant(std::string_view name) {
  return variant_index_from_bytes(field_arg_union().names(), name);
}

json::DecodeResult<std::size_t> visit_field_path_kind_variant(std::string_view name) {
  return variant_index_from_bytes(field_path_arg_union().names(), name);
}

std::size_t visit_field_arg_derived_field(std::string_view name) {
  return field_index(field_arg_derived_fields().core().names(), name);
}

}  // namespace tarnel::server
