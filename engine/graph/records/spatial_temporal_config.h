#pragma once
// The spatial and temporal configuration maps of the graph metadata.
//
// `SpatialConfig` names, for one node type, the fields holding a latitude and longitude
// ("location", a text pair or null), a WKT geometry ("geometry", string or null), further named
// locations ("points", name to text pair) and further named geometries ("shapes", string map).
// No field is required, in the object or in the array form. Texts are stored as read.
//
// `temporal_node_configs` maps a node type to one `TemporalConfig`; `temporal_edge_configs` maps a
// connection type to a JSON array of them (JSON order, repeats kept).

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/record_decoder.h"
#include "engine/graph/records/keyed_maps.h"
#include "engine/graph/records/timeseries_config.h"

namespace tarnel::engine::records {

struct SpatialConfig {
  std::optional<TextPair> location;  // (latitude field, longitude field)
  std::optional<std::string> geometry;
  TextMap<TextPair> points;
  StringMap shapes;

  friend bool operator==(const SpatialConfig&, const SpatialConfig&) = default;
};

const json::Record<SpatialConfig>& json_record(json::Tag<SpatialConfig>);

using SpatialConfigs = TextMap<SpatialConfig>;
using TemporalNodeConfigs = TextMap<TemporalConfig>;
using TemporalEdgeConfigs = TextMap<std::vector<TemporalConfig>>;

[[nodiscard]] json::DecodeResult<SpatialConfigs> decode_spatial_configs(json::Source& in);
[[nodiscard]] json::DecodeResult<TemporalNodeConfigs> decode_temporal_node_configs(
    json::Source& in);
[[nodiscard]] json::DecodeResult<TemporalEdgeConfigs> decode_temporal_edge_configs(
    json::Source& in);

}  // namespace tarnel::engine::records
