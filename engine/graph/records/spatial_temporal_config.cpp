/*
 * Supplies the field table for SpatialConfig and three decode entry points, each of which forwards
 * to the generic json::decode for one map type. No field name is checked against a node type here.
 */
#include "engine/graph/records/spatial_temporal_config.h"

namespace tarnel::engine::records {

const json::Record<SpatialConfig>& json_record(json::Tag<SpatialConfig>) {
  // Since each field is defaulted, an empty object and an empty array both decode to a config with
  // no location, no geometry and empty maps.
  static const auto record = json::Record<SpatialConfig>("SpatialConfig")
                                 .defaulted("location", &SpatialConfig::location)
                                 .defaulted("geometry", &SpatialConfig::geometry)
                                 .defaulted("points", &SpatialConfig::points)
                                 .defaulted("shapes", &SpatialConfig::shapes);
  return record;
}

json::DecodeResult<SpatialConfigs> decode_spatial_configs(json::Source& in) {
  return json::decode<SpatialConfigs>(in);
}

json::DecodeResult<TemporalNodeConfigs> decode_temporal_node_configs(json::Source& in) {
  return json::decode<TemporalNodeConfigs>(in);
}

json::DecodeResult<TemporalEdgeConfigs> decode_temporal_edge_configs(json::Source& in) {
  return json::decode<TemporalEdgeConfigs>(in);
}

}  // namespace tarnel::engine::records
