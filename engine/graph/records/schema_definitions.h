#pragma once
// The declared schema of a graph: per node type and per connection type, what their elements
// must and may carry. Decoding validates none of the texts.
//
// `NodeSchemaDefinition` fields in order: required_fields, optional_fields, field_types (required
// in both forms), primary_key, unique, layer, auto_timestamp (optional; null is absent; may be
// left off the end of the array).
// `ConnectionSchemaDefinition`: source_type, target_type (required), cardinality (may be left out
// of the object but must be present in the array, null allowed), required_properties,
// property_types (required), auto_timestamp (optional).
// `SchemaDefinition`: node_schemas, connection_schemas, both required.

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/keyed_maps.h"

namespace tarnel::engine::records {

struct NodeSchemaDefinition {
  std::vector<std::string> required_fields;
  std::vector<std::string> optional_fields;
  StringMap field_types;
  std::optional<std::string> primary_key;
  std::optional<std::vector<std::vector<std::string>>> unique;
  std::optional<std::string> layer;
  std::optional<bool> auto_timestamp;

  friend bool operator==(const NodeSchemaDefinition&, const NodeSchemaDefinition&) = default;
};

struct ConnectionSchemaDefinition {
  std::string source_type;
  std::string target_type;
  std::optional<std::string> cardinality;
  std::vector<std::string> required_properties;
  StringMap property_types;
  std::optional<bool> auto_timestamp;

  friend bool operator==(const ConnectionSchemaDefinition&,
                         const ConnectionSchemaDefinition&) = default;
};

struct SchemaDefinition {
  TextMap<NodeSchemaDefinition> node_schemas;
  TextMap<ConnectionSchemaDefinition> connection_schemas;

  friend bool operator==(const SchemaDefinition&, const SchemaDefinition&) = default;
};

const json::Record<NodeSchemaDefinition>& json_record(json::Tag<NodeSchemaDefinition>);
const json::Record<ConnectionSchemaDefinition>& json_record(json::Tag<ConnectionSchemaDefinition>);
const json::Record<SchemaDefinition>& json_record(json::Tag<SchemaDefinition>);

[[nodiscard]] json::DecodeResult<TextMap<NodeSchemaDefinition>> decode_node_schemas(
    json::Source& in);
[[nodiscard]] json::DecodeResult<TextMap<ConnectionSchemaDefinition>> decode_connection_schemas(
    json::Source& in);

}  // namespace tarnel::engine::records
