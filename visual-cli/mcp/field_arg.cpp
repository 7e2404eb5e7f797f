/*
 * Reads field references and path steps through two tagged unions, each built once and shared by
 * the entry points below. The content and value readers only wrap the source readers. The
 * single-variant readers and the name lookups use the same tables, so the tags and keys they know
 * cannot drift from those that decoding accepts.
 */
#include "visual-cli/mcp/field_arg.h"

#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"

namespace tarnel::server {

namespace {

const FieldUnionRecords<FieldArg>& field_arg_records() {
  // A function-local static is initialised once, on first use, even with concurrent callers, and
  // the references handed out from it stay valid while the program runs.
  static const auto records = field_union_records<FieldArg>("FieldArg", false);
  return records;
}

}  // namespace

const json::TaggedUnion<FieldArg>& field_arg_union() { return field_arg_records().tagged; }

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
  return read_content(content, [](json::Source& s) { return read_optional(s, read_field_arg); });
}

json::DecodeResult<FieldPathArg> deserialize_field_path_arg_from_value(const json::Value& value) {
  return read_tree(value, read_field_path_arg);
}

json::DecodeResult<FieldArg> deserialize_field_arg_property_from_content(
    const json::Content& rest) {
  // The tag is already gone from rest, so the variant's own record decodes it; the union would
  // look for a tag again.
  return read_variant_rest<FieldArg>(field_arg_records().property, rest);
}

json::DecodeResult<FieldArg> deserialize_field_arg_derived_from_content(const json::Content& rest) {
  return read_variant_rest<FieldArg>(field_arg_records().derived, rest);
}

json::DecodeResult<std::size_t> visit_field_arg_kind_variant(std::string_view name) {
  return variant_index_from_bytes(field_arg_union().names(), name);
}

json::DecodeResult<std::size_t> visit_field_path_kind_variant(std::string_view name) {
  return variant_index_from_bytes(field_path_arg_union().names(), name);
}

std::size_t visit_field_arg_derived_field(std::string_view name) {
  // The names come from the decoding record itself, so the index follows that record's field
  // order.
  return field_index(field_arg_records().derived.core().names(), name);
}

}  // namespace tarnel::server
