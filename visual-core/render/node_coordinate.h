#pragma once
// Where a node is on the globe, and whether a scene is geographic enough for the map. The graph
// declares per node type which properties hold a location: a latitude and a longitude property,
// and/or a property holding a geometry as WKT text. The pair is tried first; the geometry's
// representative point is the fallback whenever the pair gives no valid coordinate. Anything
// missing or malformed simply leaves the node without a place.
//
// A coordinate is (longitude, latitude) in degrees, valid when both are finite, |latitude| <= 90
// and |longitude| <= 180. Pure reads; `node_coordinate` takes no lock (callers on a disk graph hold
// a read scope).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "visual-core/render/scene.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// The node's coordinate from its type's spatial configuration, or none.
[[nodiscard]] std::optional<GeoCoordinate> node_coordinate(const engine::DirGraph& graph,
                                                           std::string_view node_type,
                                                           std::uint32_t node);

// True when at least 0.8 of the nodes have a coordinate and those coordinates hold more than two
// distinct places (compared bit for bit: 0 and -0 differ). False for no nodes.
[[nodiscard]] bool auto_picks_geo(std::span<const SceneNode> nodes);

// Finite, |latitude| <= 90, |longitude| <= 180.
[[nodiscard]] bool coordinate_valid(const GeoCoordinate& coordinate);

}  // namespace tarnel::visual
