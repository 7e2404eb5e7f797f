/*
 * Builds JSON Schema fragments as value trees and assembles them into one document. Small
 * functions return in-place kinds, RecordSchema gathers the keys of an object, and the union and
 * enumeration builders combine finished fragments into "oneOf" branches. Named types go through
 * SchemaRun::reference, which leaves a "$ref" in the fragment and stores the definition in the
 * run. arg_schema_document comes last, because it empties the run into the root's "$defs".
 */
#include "visual-cli/mcp/arg_schema_run.h"

#include <fmt/format.h>

#include <utility>

#include "visual-cli/mcp/arg_schema_types.h"
#include "visual-cli/mcp/shared_options.h"

namespace tarnel::server {

namespace {

json::Value schema_with_type(std::string_view type) {
  json::Object o;
  o.insert("type", json::Value(type));
  return o;
}

json::Value schema_with_format(std::string_view type, std::string_view format) {
  json::Object o;
  o.insert("type", json::Value(type));
  o.insert("format", json::Value(format));
  return o;
}

// "type" may hold one name or an array of names; a value of another shape, or an array without
// "null", counts as not admitting null.
bool admits_null_type(const json::Value& type) {
  if (type.is_string()) return type.as_string() == "null";
  if (!type.is_array()) return false;
  for (const json::Value& t : type.as_array()) {
    if (t.is_string() && t.as_string() == "null") return true;
  }
  return false;
}

// An object whose only key is "anyOf", one of whose branches admits null by its "type".
bool is_nullable_any_of(const json::Object& schema) {
  const json::Value* any_of = schema.find("anyOf");
  // The size check matters: an "anyOf" with a "description" beside it is not recognised here, and
  // schema_nullable wraps it once more.
  if (schema.size() != 1 || any_of == nullptr || !any_of->is_array()) return false;
  for (const json::Value& branch : any_of->as_array()) {
    if (!branch.is_object()) continue;
    const json::Value* type = branch.as_object().find("type");
    if (type != nullptr && admits_null_type(*type)) return true;
  }
  return false;
}

bool array_holds_null(const json::Array& values) {
  for (const json::Value& v : values) {
    if (v.is_null()) return true;
  }
  return false;
}

}  // namespace

// Two maps serve the lookup: `names_` finds a type by its address, `owners_` tells which
// definition names are taken. A second use of a type finds its entry and only builds the "$ref".
json::Value SchemaRun::reference(const NamedArgType& type) {
  auto known = names_.find(&type);
  if (known == names_.end()) {
    std::string name(type.name);
    // With "FieldArg" taken by another type, the loop tries "FieldArg2", then "FieldArg3", until a
    // name is free.
    for (int n = 2; owners_.contains(name); ++n) name = fmt::format("{}{}", type.name, n);
    owners_.emplace(name, &type);
    // `construct` may call back into this method and add entries to both maps. std::map keeps
    // iterators valid across insertions, so `known` still points at this type's entry afterwards.
    known = names_.emplace(&type, name).first;
    // Reserved before the construction runs, so that a type reaching itself refers to itself.
    json::Value schema = type.construct(*this);
    definitions_.insert(name, std::move(schema));
  }
  json::Object ref;
  ref.insert("$ref", json::Value("#/$defs/" + known->second));
  return ref;
}

json::Object SchemaRun::take_definitions() {
  // The names go together with the definitions. If they stayed, a later `reference` would take the
  // type as already stored and return a "$ref" to a definition that the next document does not
  // have.
  names_.clear();
  owners_.clear();
  return std::exchange(definitions_, json::Object{});
}

json::Value schema_string() { return schema_with_type("string"); }
json::Value schema_boolean() { return schema_with_type("boolean"); }

json::Value schema_uint32() {
  json::Value schema = schema_with_format("integer", "uint32");
  schema.as_object().insert("minimum", json::Value::u64(0));
  return schema;
}

json::Value schema_int32() { return schema_with_format("integer", "int32"); }
json::Value schema_double() { return schema_with_format("number", "double"); }
json::Value schema_float() { return schema_with_format("number", "float"); }
json::Value schema_any_value() { return json::Value(true); }
json::Value schema_null() { return schema_with_type("null"); }

json::Value schema_array(json::Value items) {
  json::Value schema = schema_with_type("array");
  schema.as_object().insert("items", std::move(items));
  return schema;
}

json::Value schema_map(json::Value values) {
  json::Value schema = schema_with_type("object");
  schema.as_object().insert("additionalProperties", std::move(values));
  return schema;
}

json::Value schema_nullable(json::Value schema) {
  // The schema false admits nothing, so adding null leaves null alone; true already admits it.
  if (schema.is_bool()) return schema.as_bool() ? schema : schema_null();
  if (!schema.is_object()) return schema;
  json::Object& o = schema.as_object();
  // Must come before the loop below, which would wrap an already nullable "anyOf" a second time.
  if (is_nullable_any_of(o)) return schema;
  // Keywords of one schema object apply together, so adding "null" to a "type" beside a "$ref"
  // would not let null past the reference. A separate "anyOf" branch does.
  for (std::string_view composite : {"if", "allOf", "anyOf", "oneOf", "$ref"}) {
    if (o.contains(composite)) {
      json::Object wrapped;
      wrapped.insert("anyOf", json::Array{std::move(schema), schema_null()});
      return wrapped;
    }
  }
  // "type" and "const" or "enum" must both admit null, so both are widened:
  // {"type":"string","enum":["a"]} becomes {"type":["string","null"],"enum":["a",null]}.
  if (json::Value* type = o.find("type")) {
    if (type->is_string() && type->as_string() != "null") {
      *type = json::Array{std::move(*type), json::Value("null")};
    } else if (type->is_array() && !admits_null_type(*type)) {
      type->as_array().emplace_back("null");
    }
  }
  if (json::Value* constant = o.find("const")) {
    // The constant is moved out before the erase, which destroys the entry that `constant` points
    // to.
    json::Array values{std::move(*constant), json::Value(nullptr)};
    o.erase("const");
    o.insert("enum", std::move(values));
  } else if (json::Value* values = o.find("enum")) {
    if (values->is_array() && !array_holds_null(values->as_array())) {
      values->as_array().emplace_back(nullptr);
    }
  }
  return schema;
}

// Notes are written into the schema itself, so a field with a description or a default needs an
// object schema, not a boolean one. Without a reader the key never reaches "required"; such
// records use required_field.
RecordSchema& RecordSchema::field(std::string_view key, json::Value schema, FieldNotes notes) {
  if (!notes.description.empty()) {
    schema.as_object().insert("description", json::Value(notes.description));
  }
  // A default of JSON null is still a default and writes "default": null; only an absent optional
  // writes nothing.
  if (notes.default_value) schema.as_object().insert("default", std::move(*notes.default_value));
  properties_.insert(std::string(key), std::move(schema));
  if (reader_ != nullptr && reader_->presence(key) == json::Presence::Required) {
    required_.emplace_back(key);
  }
  return *this;
}

RecordSchema& RecordSchema::required_field(std::string_view key, json::Value schema) {
  properties_.insert(std::string(key), std::move(schema));
  required_.emplace_back(key);
  return *this;
}

// Takes the other schema apart by keyword. Its "required" names are appended after those already
// here, without a check for duplicates, and its "type" is dropped because `build` writes that
// itself.
RecordSchema& RecordSchema::merge(json::Value schema) {
  for (auto& [key, value] : schema.as_object()) {
    if (key == "properties") {
      for (auto& [name, property] : value.as_object())
        properties_.insert(name, std::move(property));
    } else if (key == "required") {
      for (json::Value& name : value.as_array()) required_.push_back(std::move(name));
    } else if (key != "type" && !schema_.contains(key)) {
      schema_.insert(key, std::move(value));
    }
  }
  return *this;
}

RecordSchema& RecordSchema::refuse_unknown_keys() {
  schema_.insert("additionalProperties", json::Value(false));
  return *this;
}

json::Value RecordSchema::build() {
  json::Object schema = std::exchange(schema_, json::Object{});
  schema.insert("type", json::Value("object"));
  schema.insert("properties", std::exchange(properties_, json::Object{}));
  json::Array required = std::exchange(required_, json::Array{});
  // An empty list leaves the keyword out altogether, so code that reads a built record has to cope
  // with a missing "required", as internally_tagged does.
  if (!required.empty()) schema.insert("required", std::move(required));
  return schema;
}

json::Value plain_enumeration(const std::vector<std::string>& values) {
  json::Array listed;
  for (const std::string& value : values) listed.emplace_back(value);
  json::Value schema = schema_string();
  schema.as_object().insert("enum", std::move(listed));
  return schema;
}

// Two passes put the undescribed values ahead of the others whatever their position in `values`.
// For {"dark", text}, {"light", ""} the branches are an "enum" of "light", then a "const" of
// "dark".
json::Value described_enumeration(std::span<const DescribedValue> values,
                                  std::string_view type_text) {
  json::Array branches;
  json::Array undescribed;
  for (const DescribedValue& v : values) {
    if (v.description.empty()) undescribed.emplace_back(v.value);
  }
  if (!undescribed.empty()) {
    json::Value branch = schema_string();
    branch.as_object().insert("enum", std::move(undescribed));
    branches.push_back(std::move(branch));
  }
  for (const DescribedValue& v : values) {
    if (v.description.empty()) continue;
    json::Value branch = schema_string();
    branch.as_object().insert("const", json::Value(v.value));
    branch.as_object().insert("description", json::Value(v.description));
    branches.push_back(std::move(branch));
  }
  json::Object schema;
  schema.insert("oneOf", std::move(branches));
  if (!type_text.empty()) schema.insert("description", json::Value(type_text));
  return schema;
}

json::Value internally_tagged(std::vector<TaggedVariant> variants) {
  json::Array branches;
  for (TaggedVariant& variant : variants) {
    json::Object branch = std::move(variant.fields.as_object());
    json::Value tag = schema_string();
    tag.as_object().insert("const", json::Value(variant.tag));
    // A variant without fields arrives as {"type":"null"}; this makes its branch an object that
    // can hold the tag.
    branch.insert("type", json::Value("object"));
    if (json::Value* own = branch.find("properties")) {
      own->as_object().insert("kind", std::move(tag));
    } else {
      json::Object properties;
      properties.insert("kind", std::move(tag));
      branch.insert("properties", std::move(properties));
    }
    // The tag goes in front of the variant's own keys: a record requiring "name" ends with
    // ["kind","name"], a variant without fields with ["kind"].
    json::Array required{json::Value("kind")};
    if (const json::Value* own = branch.find("required")) {
      for (const json::Value& key : own->as_array()) required.push_back(key);
    }
    branch.insert("required", std::move(required));
    branches.emplace_back(std::move(branch));
  }
  json::Object schema;
  schema.insert("oneOf", std::move(branches));
  return schema;
}

json::Value adjacently_tagged(std::vector<AdjacentVariant> variants) {
  json::Array branches;
  for (AdjacentVariant& variant : variants) {
    json::Value tag = schema_string();
    tag.as_object().insert("const", json::Value(variant.tag));
    json::Object properties;
    properties.insert("type", std::move(tag));
    properties.insert("value", std::move(variant.value));
    json::Object branch;
    branch.insert("type", json::Value("object"));
    branch.insert("properties", std::move(properties));
    branch.insert("required", json::Array{json::Value("type"), json::Value("value")});
    branches.emplace_back(std::move(branch));
  }
  json::Object schema;
  schema.insert("oneOf", std::move(branches));
  return schema;
}

json::Value shared_options_schema(SchemaRun& run) {
  return RecordSchema(shared_options_record().core())
      .field("expected", schema_nullable(run.reference(expected_arg_schema())),
             {json::Value(nullptr)})
      .field("request_id", schema_nullable(schema_string()), {json::Value(nullptr)})
      .build();
}

// The record is merged first, so its keys lead in "required", and where both schemas carry the
// same other keyword the record's stays.
json::Value shared_args(SchemaRun& run, json::Value record) {
  return RecordSchema().merge(std::move(record)).merge(shared_options_schema(run)).build();
}

// `schema` must be an object and already hold its references. A "$ref" obtained from the run after
// this call belongs to the next document, since the run starts again from empty.
json::Value arg_schema_document(SchemaRun& run, json::Value schema) {
  json::Object& root = schema.as_object();
  root.insert("$schema", json::Value(kJsonSchemaDraft));
  json::Object definitions = run.take_definitions();
  if (!definitions.empty()) root.insert("$defs", std::move(definitions));
  return schema;
}

}  // namespace tarnel::server
