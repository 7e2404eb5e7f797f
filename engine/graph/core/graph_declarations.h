#pragma once
// The declarations a graph carries from its metadata record beside its data: the schema, the named
// and DDL constraints, the connection-type descriptions, the ontology and its class-ancestor map,
// property shapes, per-type configurations and the set of connection-type keys.
//
// Filled once per load on the loading thread while the loader holds the only reference to the
// graph; read-only afterwards. The shared holders are replaced, never changed, so a reader that
// took one keeps a valid table.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/records/file_metadata.h"

namespace tarnel::engine {

struct GraphDeclarations {
  std::optional<records::SchemaDefinition> schema_definition;
  records::ConstraintNames named_constraints;
  records::UniqueConstraintSet ddl_unique_constraints;
  records::StringPairSet ddl_not_null_constraints;
  records::PropertyTypeConstraints ddl_property_type_constraints;
  records::StringPairSet rel_ddl_not_null_constraints;
  records::PropertyTypeConstraints rel_ddl_property_type_constraints;

  // Connection type name → its sources, targets and property types.
  std::shared_ptr<const records::ConnectionTypeMetadata> connection_types =
      std::make_shared<const records::ConnectionTypeMetadata>();
  std::shared_ptr<const records::OntologyStore> ontology =
      std::make_shared<const records::OntologyStore>();
  // Ontology class → its is_a ancestors, nearest first; classes without ancestors have no entry.
  std::unordered_map<InternedKey, std::vector<InternedKey>, InternedKeyHash>
      ontology_class_ancestors;

  std::set<std::string> managed_labels;
  std::map<std::string, records::TablePropertyMeta> table_property_meta;
  std::map<std::string, records::PropertyShape> property_shapes;

  records::SpatialConfigs spatial_configs;
  records::TimeseriesConfigs timeseries_configs;
  records::TemporalNodeConfigs temporal_node_configs;
  records::TemporalEdgeConfigs temporal_edge_configs;

  // The interned connection type names (or, without connection metadata, the edges' type keys).
  std::unordered_set<InternedKey, InternedKeyHash> connection_type_keys;
};

}  // namespace tarnel::engine
