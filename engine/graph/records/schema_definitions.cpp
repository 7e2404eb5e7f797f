// g++ 12 reports the destruction of a failed map decode inside a field reader as freeing a stack
// object (-Wfree-nonheap-object, a known false positive of its middle end); nothing is freed that
// was not allocated.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

#include "engine/graph/records/schema_definitions.h"

namespace tarnel::engine::records {

// The record is a function-local static, so it is built once, on the first call, and later calls
// return a reference to the same object.
const json::Record<NodeSchemaDefinition>& json_record(json::Tag<NodeSchemaDefinition>) {
  using N = NodeSchemaDefinition;
  // The chain lists the fields in the order of the array form, so moving a call changes which
  // array position fills which member. A three-element array fills required_fields,
  // optional_fields and field_types and leaves the defaulted members unset.
  static const auto record = json::Record<N>("NodeSchemaDefinition")
                                 .required("required_fields", &N::required_fields)
                                 .required("optional_fields", &N::optional_fields)
                                 .required("field_types", &N::field_types)
                                 .defaulted("primary_key", &N::primary_key)
                                 .defaulted("unique", &N::unique)
                                 .defaulted("layer", &N::layer)
                                 .defaulted("auto_timestamp", &N::auto_timestamp);
  return record;
}

const json::Record<ConnectionSchemaDefinition>& json_record(json::Tag<ConnectionSchemaDefinition>) {
  using C = ConnectionSchemaDefinition;
  // cardinality is registered with optional, not defaulted, and sits before two required fields.
  // In an array its slot must therefore be filled, with null if need be, so that
  // required_properties stays in fourth place.
  static const auto record = json::Record<C>("ConnectionSchemaDefinition")
                                 .required("source_type", &C::source_type)
                                 .required("target_type", &C::target_type)
                                 .optional("cardinality", &C::cardinality)
                                 .required("required_properties", &C::required_properties)
                                 .required("property_types", &C::property_types)
                                 .defaulted("auto_timestamp", &C::auto_timestamp);
  return record;
}

const json::Record<SchemaDefinition>& json_record(json::Tag<SchemaDefinition>) {
  // Both maps are required, so a schema that declares no connection types still has to carry
  // connection_schemas, as an empty map.
  static const auto record =
      json::Record<SchemaDefinition>("SchemaDefinition")
          .required("node_schemas", &SchemaDefinition::node_schemas)
          .required("connection_schemas", &SchemaDefinition::connection_schemas);
  return record;
}

// Reads the node map on its own, without the SchemaDefinition object around it.
json::DecodeResult<TextMap<NodeSchemaDefinition>> decode_node_schemas(json::Source& in) {
  return json::decode<TextMap<NodeSchemaDefinition>>(in);
}

json::DecodeResult<TextMap<ConnectionSchemaDefinition>> decode_connection_schemas(
    json::Source& in) {
  return json::decode<TextMap<ConnectionSchemaDefinition>>(in);
}

}  // namespace tarnel::engine::records
