/*
 * Finds a node's place from its type's spatial configuration and decides whether a scene has
 * enough places for a map. Both ways of reading a place, the number pair and the WKT geometry,
 * pass through the same range check before a coordinate is returned. The scene test works only on
 * coordinates already stored in the scene nodes and does not read the graph.
 */
#include "visual-core/render/node_coordinate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"
#include "visual-core/graph_reads/node_view_fields.h"
#include "visual-core/graph_reads/view_node_reads.h"

namespace tarnel::visual {

namespace {

// An integer (as f64) or a float; nothing else counts as a number.
std::optional<double> coordinate_number(const engine::NodeView& view, std::string_view name) {
  const engine::ValueLookup lookup = view_node_property(view, name);
  const engine::Value* value = lookup.get();
  if (value == nullptr) return std::nullopt;
  if (value->kind() == engine::ValueKind::Int64) return static_cast<double>(value->as_int64());
  if (value->kind() == engine::ValueKind::Float64) return value->as_float64();
  return std::nullopt;
}

std::optional<GeoCoordinate> coordinate_from_wkt(const engine::NodeView& view,
                                                 std::string_view name) {
  const engine::ValueLookup lookup = view_node_property(view, name);
  const engine::Value* value = lookup.get();
  if (value == nullptr || value->kind() != engine::ValueKind::String) return std::nullopt;
  // Text that does not parse, a geometry without a centroid and a centroid out of range all end
  // the same way, with no coordinate.
  const auto geometry = engine::cypher::parse_wkt_geometry(value->as_string());
  if (!geometry.has_value()) return std::nullopt;
  const auto centre = engine::cypher::geometry_centroid(*geometry);
  if (!centre.has_value()) return std::nullopt;
  const GeoCoordinate coordinate{centre->lon, centre->lat};
  if (!coordinate_valid(coordinate)) return std::nullopt;
  return coordinate;
}

}  // namespace

// The limits themselves pass: latitude 90 and longitude -180 are valid, latitude 90.5 is not.
bool coordinate_valid(const GeoCoordinate& coordinate) {
  const auto [lon, lat] = coordinate;
  return std::isfinite(lon) && std::isfinite(lat) && std::abs(lat) <= 90 && std::abs(lon) <= 180;
}

std::optional<GeoCoordinate> node_coordinate(const engine::DirGraph& graph,
                                             std::string_view node_type, std::uint32_t node) {
  const auto& configs = graph.declarations.spatial_configs;
  // Types without a configuration are turned away before the node is resolved.
  if (configs.empty()) return std::nullopt;
  const auto config = configs.find(std::string(node_type));
  if (config == configs.end()) return std::nullopt;
  const std::optional<engine::NodeView> view = view_resolve_node(graph, node);
  if (!view) return std::nullopt;
  if (const auto& location = config->second.location) {
    // The configured pair is latitude first, while GeoCoordinate is longitude first, so the order
    // is swapped when the coordinate is built.
    const std::optional<double> lat = coordinate_number(*view, location->first);
    const std::optional<double> lon = coordinate_number(*view, location->second);
    if (lat && lon && coordinate_valid({*lon, *lat})) return GeoCoordinate{*lon, *lat};
  }
  if (const auto& geometry = config->second.geometry) return coordinate_from_wkt(*view, *geometry);
  return std::nullopt;
}

bool auto_picks_geo(std::span<const SceneNode> nodes) {
  if (nodes.empty()) return false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
  for (const SceneNode& node : nodes) {
    if (node.coordinate) {
      // Bit patterns give the sort a total order and make equality exact.
      places.emplace_back(std::bit_cast<std::uint64_t>(node.coordinate->first),
                          std::bit_cast<std::uint64_t>(node.coordinate->second));
    }
  }
  // Nodes without a coordinate count in the total: of 10 nodes, 8 with places pass and 7 do not.
  if (static_cast<double>(places.size()) < 0.8 * static_cast<double>(nodes.size())) return false;
  std::ranges::sort(places);
  // unique only drops adjacent repeats, hence the sort. The range it returns starts where the
  // distinct places end, so the difference is their number.
  const auto distinct = std::ranges::unique(places).begin() - places.begin();
  return distinct > 2;
}

}  // namespace tarnel::visual
