#pragma once
// A node's geometry as the spatial operators read it, resolved once per node and run into the
// executor's geometry cache.
//
// The node's "location" (the latitude and longitude its type's spatial configuration names) gives
// its location point; its "geometry" (WKT text, or a point value) gives its geometry. Coordinates
// are x = longitude, y = latitude, as WKT writes them. A geometry that is a single point is no
// shape: it stands in for a missing location. Any other non-empty geometry is the node's shape,
// with its bounding box and its centroid. WKT that does not read gives no geometry.
//
// Thread safety: any thread; the cache's shards take their own locks, and a node resolved by two
// threads at once keeps the first entry stored.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/spatial_containment.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct NodeGeometry {
  std::optional<GeoPoint> location;
  std::optional<Geometry> shape;
  std::optional<GeoRect> bounds;     // present with `shape`
  std::optional<GeoPoint> centroid;  // of the node's geometry; none for an empty one
};

// The node's cache entry, resolved and stored on first use. Errors: a damaged graph's read error.
[[nodiscard]] Result<std::shared_ptr<const NodeGeometry>, EngineError> node_geometry_cached(
    CypherExecutor& executor, std::uint32_t node);

// The geometry read from WKT text; none when the text does not read as WKT.
[[nodiscard]] std::optional<NodeGeometry> node_geometry_from_wkt(std::string_view wkt);

}  // namespace tarnel::engine::cypher
