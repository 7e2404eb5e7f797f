/*
 * Reads field references and field paths, both of which are tagged unions, from JSON sources,
 * buffered content and value trees. The entry points only adapt their input and then go through
 * read_field_ref or read_field_path, so the accepted forms are the same whatever the input. The
 * unions and variant records are static and shared; the functions for a single variant or a name
 * index use those same objects.
 */
#include "visual-cli/request/field_ref_reader.h"

#include <algorithm>

#include "engine/base/debug_text.h"
#include "engine/base/json/content_source.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/tag_names.h"

namespace tarnel::server {

// The union name is a parameter, so the same variant layout can serve unions of other names. The
// record is returned by value, and strictness about unknown keys is set on that copy alone.
json::Record<visual::FieldRef::Property> field_property_record(std::string_view union_name,
                                                               bool deny_unknown) {
  using Property = visual::FieldRef::Property;
  auto record =
      json::Record<Property>::variant(union_name, "Property").required("name", &Property::name);
  if (deny_unknown) record.deny_unknown_fields();
  return record;
}

json::Record<visual::FieldRef::Derived> field_derived_record(std::string_view union_name,
                                                             bool deny_unknown) {
  using Derived = visual::FieldRef::Derived;
  auto record = json::Record<Derived>::variant(union_name, "Derived")
                    .required("calculation_id", &Derived::calculation_id)
                    .required("column", &Derived::column);
  if (deny_unknown) record.deny_unknown_fields();
  return record;
}

// Unlike the two builders above, the path segment builders offer no switch for refusing unknown
// keys.
json::Record<visual::FieldPathSegment::Index> field_path_index_record(std::string_view union_name) {
  using Index = visual::FieldPathSegment::Index;
  return json::Record<Index>::variant(union_name, "Index").required("index", &Index::index);
}

json::Record<visual::FieldPathSegment::Key> field_path_key_record(std::string_view union_name) {
  using Key = visual::FieldPathSegment::Key;
  return json::Record<Key>::variant(union_name, "Key").required("key", &Key::key);
}

namespace {

// Keeps the union and its variant records together in one static object, so the reference that
// field_ref_union returns stays valid after the call.
const FieldUnionRecords<visual::FieldRef>& field_ref_records() {
  static const auto records = field_union_records<visual::FieldRef>("FieldRef", true);
  return records;
}

}  // namespace

const json::TaggedUnion<visual::FieldRef>& field_ref_union() { return field_ref_records().tagged; }

const json::TaggedUnion<visual::FieldPathSegment>& field_path_segment_union() {
  static const auto tagged = make_field_path_union<visual::FieldPathSegment>("FieldPathSegment");
  return tagged;
}

json::DecodeResult<visual::FieldRef> read_field_ref(json::Source& source) {
  return field_ref_union().decode(source);
}

// Each list element is decoded on its own through the segment union, so keys and indexes may be
// mixed freely in one path.
json::DecodeResult<std::vector<visual::FieldPathSegment>> read_field_path(json::Source& source) {
  return read_list(source, [](json::Source& s) { return field_path_segment_union().decode(s); });
}

json::DecodeResult<visual::FieldRef> deserialize_field_ref_from_content(
    const json::Content& content) {
  return read_content(content, read_field_ref);
}

// The by-value parameter lives until the delegated read has returned, so borrowing it there is
// enough.
json::DecodeResult<visual::FieldRef> deserialize_field_ref_from_value(json::Value value) {
  return deserialize_field_ref_from_borrowed_value(value);
}

json::DecodeResult<visual::FieldRef> deserialize_field_ref_from_borrowed_value(
    const json::Value& value) {
  return read_tree(value, read_field_ref);
}

json::DecodeResult<std::vector<visual::FieldPathSegment>> deserialize_field_path_from_content(
    const json::Content& content) {
  return read_content(content, read_field_path);
}

// For content whose variant is already known: it goes straight to the Property record instead of
// choosing through the union.
json::DecodeResult<visual::FieldRef> deserialize_field_ref_property_from_content(
    const json::Content& rest) {
  return read_variant_rest<visual::FieldRef>(field_ref_records().property, rest);
}

json::DecodeResult<visual::FieldRef> deserialize_field_ref_derived_from_content(
    const json::Content& rest) {
  return read_variant_rest<visual::FieldRef>(field_ref_records().derived, rest);
}

json::DecodeResult<std::size_t> visit_field_kind_variant_bytes(std::string_view bytes) {
  return variant_index_from_bytes(field_ref_union().names(), bytes);
}

json::DecodeResult<std::size_t> visit_field_path_kind_variant_bytes(std::string_view bytes) {
  return variant_index_from_bytes(field_path_segment_union().names(), bytes);
}

// Compares byte for byte and returns the position in the record's key order: "calculation_id"
// gives 0 and "column" gives 1. Any other key is an error here, whereas the appearance and capture
// index functions return the number of keys instead.
json::DecodeResult<std::size_t> visit_field_ref_derived_field_bytes(std::string_view bytes) {
  const auto& names = field_ref_records().derived.core().names();
  const auto it = std::find(names.begin(), names.end(), bytes);
  if (it != names.end()) return static_cast<std::size_t>(it - names.begin());
  // The key may hold bytes that are not valid UTF-8, so it is converted before it goes into the
  // message.
  return std::unexpected(json::unknown_field(engine::lossy_utf8(bytes), names));
}

}  // namespace tarnel::server
