#pragma once
// The pieces every argument schema is built from, and the run that collects one document's
// named definitions.
//
//   // A named type: its definition name and the construction of its schema.
//   const NamedArgType& handle_arg_schema();   // {"HandleArg", &construct}
//
//   SchemaRun run;
//   json::Value items = schema_array(run.reference(handle_arg_schema()));
//       // {"items":{"$ref":"#/$defs/HandleArg"},"type":"array"}; "HandleArg" now in the run
//   json::Value record = RecordSchema(load_nodes_args_record().core())
//                            .field("handles", std::move(items), {json::Array{}})
//                            .build();
//   json::Value document = arg_schema_document(run, shared_args(run, std::move(record)));
//
// The model: a document is one JSON Schema (draft 2020-12) object. Primitive kinds, arrays, maps
// and nullable kinds are written in place; every named type of the argument module (records,
// enumerations and tagged unions such as `FieldArg`) is written once under the root's "$defs",
// keyed by its type name, and every field of that type refers to it ("#/$defs/FieldArg"). A
// definition is stored when the first field reaches it, directly or through another definition,
// so a document holds exactly the definitions it uses. Objects are value trees, whose keys are in
// ascending byte order at every level; arrays ("required", "oneOf", "enum") keep the order in
// which they were built.
//
// A record's "required" lists, in declaration order, the keys its reader requires: a record
// schema built over the reader's declaration (`RecordSchema(core)`) asks the reader for each key,
// so the document and the decoder cannot disagree; types whose readers are not records name
// their required keys themselves.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"

namespace tarnel::server {

namespace json = engine::json;

class SchemaRun;

// A named argument type: its definition name (the type name) and the construction of its schema.
// The object's address is the type's identity within a run.
struct NamedArgType {
  std::string_view name;
  json::Value (*construct)(SchemaRun& run);
};

// Collects the definitions of one document.
class SchemaRun {
 public:
  // {"$ref":"#/$defs/{name}"}; the type's schema is constructed and stored on its first use. A
  // different type of the same name is stored as "{name}2", the next as "{name}3", and so on.
  [[nodiscard]] json::Value reference(const NamedArgType& type);
  // The definitions collected so far, keyed by definition name; the run is left empty.
  [[nodiscard]] json::Object take_definitions();

 private:
  std::map<const NamedArgType*, std::string> names_;
  std::map<std::string, const NamedArgType*, std::less<>> owners_;
  json::Object definitions_;
};

inline constexpr std::string_view kJsonSchemaDraft = "https://json-schema.org/draft/2020-12/schema";

// The in-place kinds.
[[nodiscard]] json::Value schema_string();
[[nodiscard]] json::Value schema_boolean();
// {"format":"uint32","minimum":0,"type":"integer"}
[[nodiscard]] json::Value schema_uint32();
[[nodiscard]] json::Value schema_int32();
[[nodiscard]] json::Value schema_double();
[[nodiscard]] json::Value schema_float();
// The boolean schema true: every JSON value.
[[nodiscard]] json::Value schema_any_value();
[[nodiscard]] json::Value schema_null();
[[nodiscard]] json::Value schema_array(json::Value items);
// An object with string keys: {"additionalProperties": values, "type":"object"}.
[[nodiscard]] json::Value schema_map(json::Value values);

// `schema` made to admit null as well:
// - true stays; false becomes {"type":"null"};
// - an "anyOf" alone that already has a null branch stays;
// - a schema with "if", "allOf", "anyOf", "oneOf" or "$ref" becomes {"anyOf":[schema,
//   {"type":"null"}]};
// - otherwise "type" gains "null" (a text becomes [text, "null"]), "const" C becomes "enum" [C,
//   null] and an "enum" gains null, each only where null is missing.
// Nullable twice is nullable once.
[[nodiscard]] json::Value schema_nullable(json::Value schema);

// What a field's schema carries beside its kind.
struct FieldNotes {
  FieldNotes() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): `{default}` and `{default, text}` read as notes.
  FieldNotes(json::Value value, std::string_view text = {})
      : default_value(std::move(value)), description(text) {}
  // A description without a default.
  [[nodiscard]] static FieldNotes text(std::string_view text) {
    FieldNotes notes;
    notes.description = text;
    return notes;
  }

  std::optional<json::Value> default_value;
  // Empty: none.
  std::string_view description;
};

// A record: {"properties": ..., "required": [...], "type":"object"}, fields in declaration order.
class RecordSchema {
 public:
  // A record whose reader is `reader`: a field is required when the reader requires its key.
  explicit RecordSchema(const json::detail::RecordCore& reader) : reader_(&reader) {}
  // A record without a reader of its own: only `required_field` adds to "required".
  RecordSchema() = default;

  RecordSchema& field(std::string_view key, json::Value schema, FieldNotes notes = {});
  RecordSchema& required_field(std::string_view key, json::Value schema);
  // The properties of another record's schema join these ("required" and other keywords too, the
  // latter only where this record has none): the shared options, the output-capture options.
  RecordSchema& merge(json::Value schema);
  // "additionalProperties" false: the reader refuses keys it does not define.
  RecordSchema& refuse_unknown_keys();

  // The schema; the builder is left empty.
  [[nodiscard]] json::Value build();

 private:
  const json::detail::RecordCore* reader_ = nullptr;
  json::Object schema_;
  json::Object properties_;
  json::Array required_;
};

// A closed set of texts without per-value texts: {"enum":[...],"type":"string"}.
[[nodiscard]] json::Value plain_enumeration(const std::vector<std::string>& values);

// One value of a described enumeration; an empty text leaves it undescribed.
struct DescribedValue {
  std::string_view value;
  std::string_view description;
};
// {"oneOf":[...]}: the undescribed values first, together in one {"enum":[...],"type":"string"}
// branch, then one {"const","description","type":"string"} branch per described value; a
// type-level text is the "description" beside "oneOf".
[[nodiscard]] json::Value described_enumeration(std::span<const DescribedValue> values,
                                                std::string_view type_text = {});

// One variant of a union tagged inside its object: the tag and the schema of its fields (a
// record schema, or `schema_null()` for a variant without fields).
struct TaggedVariant {
  std::string_view tag;
  json::Value fields;
};
// {"oneOf":[...]}: each branch the variant's record with "type" "object" and the property
// "kind" {"const": tag, "type":"string"}, "kind" first in its "required".
[[nodiscard]] json::Value internally_tagged(std::vector<TaggedVariant> variants);

// One variant of a union tagged beside its value ("type" names it, "value" carries it).
struct AdjacentVariant {
  std::string_view tag;
  json::Value value;
};
[[nodiscard]] json::Value adjacently_tagged(std::vector<AdjacentVariant> variants);

// `SharedArgs` of a record: {"type":"object"} merged with the record's schema and then with the
// shared options' ("expected" and "request_id", both optional with default null).
[[nodiscard]] json::Value shared_args(SchemaRun& run, json::Value record);
// The schema of `SharedOptions` alone.
[[nodiscard]] json::Value shared_options_schema(SchemaRun& run);

// The finished document: `schema` with "$schema" naming draft 2020-12 and the run's definitions
// under "$defs" (absent when there are none).
[[nodiscard]] json::Value arg_schema_document(SchemaRun& run, json::Value schema);

}  // namespace tarnel::server
