/*
 * Decodes the calculation parts of a bookmark from JSON. Each record function describes one
 * object's keys and the members they fill, and the list readers apply such a record to every
 * element of an array. The `deserialize_..._from_value` functions run the same readers over a JSON
 * tree already in memory, so a part is held to the same rules whether it comes from a
 * `json::Source` or from a `json::Value`.
 */
#include "visual-cli/views/bookmark_calculations_codec.h"

#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/field_ref_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/revision_stamp_reader.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/typed_value_reader.h"

namespace tarnel::server {

namespace json = engine::json;
using visual::BookmarkChannels;
using visual::BookmarkDerivedField;
using visual::BookmarkMember;
using visual::CalculationField;
using visual::CalculationMeta;
using visual::TypedValue;

namespace {

// Gives the optional reader the one-argument shape that `custom` takes, with the field reference
// reader already chosen for the value inside.
json::DecodeResult<std::optional<visual::FieldRef>> read_bookmark_channel(json::Source& source) {
  return read_optional(source, read_field_ref);
}

}  // namespace

// The record is a local static: built on the first call, with initialization that is safe across
// threads, and shared by reference afterwards. The other record functions here work the same way,
// so a record must not depend on anything that varies between calls.
const json::Record<CalculationField>& calculation_field_record() {
  static const auto record =
      json::Record<CalculationField>("CalculationField")
          .custom("field", json::Presence::Required, &CalculationField::field, read_field_ref)
          .required("label", &CalculationField::label)
          .required("value_type", &CalculationField::value_type)
          .deny_unknown_fields();
  return record;
}

// Every key is required and unknown keys are denied, so a member added to the struct needs its
// entry here before JSON that carries it can be decoded. Once that entry is required, JSON without
// the key is refused.
const json::Record<CalculationMeta>& calculation_meta_record() {
  static const auto record =
      json::Record<CalculationMeta>("CalculationMeta")
          .required("id", &CalculationMeta::id)
          .custom("kind", json::Presence::Required, &CalculationMeta::kind,
                  [](json::Source& s) { return read_enum_value(s, calculation_kind_names()); })
          .custom("input_stamp", json::Presence::Required, &CalculationMeta::input_stamp,
                  read_revision_stamp)
          .required("input_subset_revision", &CalculationMeta::input_subset_revision)
          .required("scope", &CalculationMeta::scope)
          .required("node_count", &CalculationMeta::node_count)
          .required("edge_count", &CalculationMeta::edge_count)
          .custom("fields", json::Presence::Required, &CalculationMeta::fields,
                  [](json::Source& s) {
                    // Two levels of lambda: the outer one reads the array, the inner one hands
                    // each element to the field record. The record's `decode` is a member
                    // function, so it cannot be passed as a plain reader the way
                    // `read_revision_stamp` is.
                    return read_list(s, [](json::Source& one) {
                      return calculation_field_record().decode(one);
                    });
                  })
          .required("status", &CalculationMeta::status)
          .required("elapsed_ms", &CalculationMeta::elapsed_ms)
          .required("semantics", &CalculationMeta::semantics)
          .deny_unknown_fields();
  return record;
}

// Both keys must be present although the values are optional: a bookmark with no size channel
// still has to write `size_field`.
const json::Record<BookmarkChannels>& bookmark_channels_record() {
  static const auto record = json::Record<BookmarkChannels>("BookmarkChannels")
                                 .custom("color_field", json::Presence::Required,
                                         &BookmarkChannels::color_field, read_bookmark_channel)
                                 .custom("size_field", json::Presence::Required,
                                         &BookmarkChannels::size_field, read_bookmark_channel)
                                 .deny_unknown_fields();
  return record;
}

// `calculation_id` ties the values to a calculation only by its id; nothing here checks that a
// calculation with that id exists, so that is left to the caller.
const json::Record<BookmarkDerivedField>& bookmark_derived_field_record() {
  static const auto record =
      json::Record<BookmarkDerivedField>("BookmarkDerivedField")
          .required("calculation_id", &BookmarkDerivedField::calculation_id)
          .required("column", &BookmarkDerivedField::column)
          .required("input_subset_revision", &BookmarkDerivedField::input_subset_revision)
          .required("values", &BookmarkDerivedField::values)
          .deny_unknown_fields();
  return record;
}

// Works on a source, so it can serve as a reader inside a larger document;
// `deserialize_calculation_meta_from_value` passes it to `read_tree` for the same list held as a
// tree.
json::DecodeResult<std::vector<CalculationMeta>> read_calculation_metas(json::Source& source) {
  return read_list(source, [](json::Source& one) { return calculation_meta_record().decode(one); });
}

json::DecodeResult<std::vector<BookmarkDerivedField>> read_bookmark_derived_fields(
    json::Source& source) {
  return read_list(source,
                   [](json::Source& one) { return bookmark_derived_field_record().decode(one); });
}

json::DecodeResult<std::vector<CalculationMeta>> deserialize_calculation_meta_from_value(
    const json::Value& value) {
  return read_tree(value, read_calculation_metas);
}

// Goes straight from the tree to the enum, with the same name table as the `kind` key of the
// calculation record, so a name added to that table is known to both.
json::DecodeResult<visual::CalculationKind> deserialize_calculation_kind_from_borrowed_value(
    const json::Value& value) {
  return enum_from_tree(value, calculation_kind_names());
}

json::DecodeResult<visual::RevisionStamp> deserialize_revision_stamp_from_value(
    const json::Value& value) {
  return read_tree(value, read_revision_stamp);
}

// Reads the same array shape as the `fields` key of the calculation record; a change to how one is
// read belongs in the other too.
json::DecodeResult<std::vector<CalculationField>> deserialize_calculation_fields_from_value(
    const json::Value& value) {
  return read_tree(value, [](json::Source& s) {
    return read_list(s, [](json::Source& one) { return calculation_field_record().decode(one); });
  });
}

json::DecodeResult<BookmarkChannels> deserialize_bookmark_channels_from_value(
    const json::Value& value) {
  return read_tree(value, [](json::Source& s) { return bookmark_channels_record().decode(s); });
}

json::DecodeResult<std::vector<BookmarkDerivedField>>
deserialize_bookmark_derived_fields_from_value(const json::Value& value) {
  return read_tree(value, read_bookmark_derived_fields);
}

// The pairs are decoded by the JSON library's own overload for this type, not by a record from
// this file. The result is a vector, which by itself neither sorts the members nor merges equal
// ones.
json::DecodeResult<std::vector<std::pair<BookmarkMember, TypedValue>>>
deserialize_bookmark_derived_values_from_value(const json::Value& value) {
  return read_tree(value, [](json::Source& s) {
    return json::decode<std::vector<std::pair<BookmarkMember, TypedValue>>>(s);
  });
}

}  // namespace tarnel::server
