#pragma once
// The graph metadata record stored with every graph (the metadata block of a single-file container,
// `metadata.json` of a disk-graph directory), and its small sibling records.
//
// Every field of `FileMetadata` has a default (empty map, list or set; 0; absent; 1 for the
// ontology version; 0.3 for `auto_vacuum_threshold`), so an empty object and an empty array are
// both complete. An error from any field ends the reading of the whole record.
//
// Field order of `FileMetadata` (its array form): storage_mode, core_data_version,
// timeseries_data_version, topology_compressed_size, embeddings_compressed_size,
// timeseries_compressed_size, secondary_labels_compressed_size, vector_index_compressed_size,
// text_index_compressed_size, column_sections, section_digests, schema_definition,
// property_index_keys, range_index_keys, composite_index_keys, unique_constraint_keys,
// constraint_names, ddl_unique_constraints, ddl_not_null_constraints,
// rel_ddl_not_null_constraints, ddl_property_type_constraints, rel_ddl_property_type_constraints,
// node_type_metadata, connection_type_metadata, id_field_aliases, title_field_aliases,
// parent_types, graph_instructions, spatial_configs, temporal_node_configs,
// temporal_edge_configs, timeseries_configs, auto_vacuum_threshold, ontology, property_shapes,
// managed_labels, table_property_meta, user_schema_version, checkpoint_lsn, cdc_handoff,
// library_version, edge_type_counts, type_connectivity.
//
// Sibling records, every field required:
//   PortableColumnSection  type_name, compressed_size, row_count, columns (string map)
//   CdcHandoff             epoch, last_seq
//   ConnectivityTriple     src, conn, tgt, count

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/constraints.h"
#include "engine/graph/records/keyed_maps.h"
#include "engine/graph/records/ontology.h"
#include "engine/graph/records/property_shapes.h"
#include "engine/graph/records/schema_definitions.h"
#include "engine/graph/records/spatial_temporal_config.h"
#include "engine/graph/records/table_property_meta.h"
#include "engine/graph/records/timeseries_config.h"
#include "engine/graph/records/type_maps.h"

namespace tarnel::engine::records {

struct PortableColumnSection {
  std::string type_name;
  std::uint64_t compressed_size = 0;
  std::uint32_t row_count = 0;
  StringMap columns;  // column name to column type name ("int64", "string", ...)

  friend bool operator==(const PortableColumnSection&, const PortableColumnSection&) = default;
};

struct CdcHandoff {
  std::uint64_t epoch = 0;
  std::uint64_t last_seq = 0;

  friend bool operator==(const CdcHandoff&, const CdcHandoff&) = default;
};

struct ConnectivityTriple {
  std::string src;
  std::string conn;
  std::string tgt;
  std::uint64_t count = 0;

  friend bool operator==(const ConnectivityTriple&, const ConnectivityTriple&) = default;
};

// The type of a property declared by a property-type constraint.
enum class PropertyTypeCode : std::uint8_t {
  Boolean,
  String,
  Integer,
  Float,
  Date,
  LocalDateTime,
  Duration,
  Point
};

// Type name to property name to declared type.
using PropertyTypeConstraints = std::map<std::string, std::map<std::string, PropertyTypeCode>>;
// (node type, list of properties).
using KeyList = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct FileMetadata {
  std::optional<std::string> storage_mode;
  std::uint32_t core_data_version = 0;
  std::uint32_t timeseries_data_version = 0;
  std::uint64_t topology_compressed_size = 0;
  std::uint64_t embeddings_compressed_size = 0;
  std::uint64_t timeseries_compressed_size = 0;
  std::uint64_t secondary_labels_compressed_size = 0;
  std::uint64_t vector_index_compressed_size = 0;
  std::uint64_t text_index_compressed_size = 0;
  std::vector<PortableColumnSection> column_sections;
  std::unordered_map<std::string, std::uint32_t> section_digests;
  std::optional<SchemaDefinition> schema_definition;
  std::vector<TextPair> property_index_keys;
  std::vector<TextPair> range_index_keys;
  KeyList composite_index_keys;
  KeyList unique_constraint_keys;
  ConstraintNames constraint_names;
  UniqueConstraintSet ddl_unique_constraints;
  StringPairSet ddl_not_null_constraints;
  StringPairSet rel_ddl_not_null_constraints;
  PropertyTypeConstraints ddl_property_type_constraints;
  PropertyTypeConstraints rel_ddl_property_type_constraints;
  NodeTypeMetadata node_type_metadata;
  ConnectionTypeMetadata connection_type_metadata;
  StringMap id_field_aliases;
  StringMap title_field_aliases;
  StringMap parent_types;
  StringMap graph_instructions;
  SpatialConfigs spatial_configs;
  TemporalNodeConfigs temporal_node_configs;
  TemporalEdgeConfigs temporal_edge_configs;
  TimeseriesConfigs timeseries_configs;
  std::optional<double> auto_vacuum_threshold = 0.3;
  OntologyStore ontology;
  std::map<std::string, PropertyShape> property_shapes;
  std::set<std::string> managed_labels;
  std::map<std::string, TablePropertyMeta> table_property_meta;
  std::uint32_t user_schema_version = 0;
  std::uint64_t checkpoint_lsn = 0;
  std::optional<CdcHandoff> cdc_handoff;
  std::string library_version;
  std::optional<std::unordered_map<std::string, std::uint64_t>> edge_type_counts;
  std::optional<std::vector<ConnectivityTriple>> type_connectivity;
};

const json::Record<PortableColumnSection>& json_record(json::Tag<PortableColumnSection>);
const json::Record<CdcHandoff>& json_record(json::Tag<CdcHandoff>);
const json::Record<ConnectivityTriple>& json_record(json::Tag<ConnectivityTriple>);
const json::Enum<PropertyTypeCode>& json_enum(json::Tag<PropertyTypeCode>);
const json::Record<FileMetadata>& json_record(json::Tag<FileMetadata>);

// The whole metadata text; anything but whitespace after the record is "trailing characters".
[[nodiscard]] json::DecodeResult<FileMetadata> parse_file_metadata_json(std::string_view text);

}  // namespace tarnel::engine::records
