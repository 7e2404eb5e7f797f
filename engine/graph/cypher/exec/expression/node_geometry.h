#pragma once
// A node's spatial record, built once per node and query into the executor's geometry cache.
//
// A node type with a spatial configuration reads what it names: the WKT "geometry" property, the
// "location" latitude and longitude properties, every named shape (WKT) and named point (latitude
// and longitude); conventional names are never consulted for it, and its nodes always get a
// record, possibly empty. Without a configuration the geometry comes from the first of
// "wkt_geometry", "geometry", "geom" and "wkt" holding text that reads as WKT, the location from
// the first of the pairs ("latitude", "longitude") and ("lat", "lon") whose two values are both
// numbers; a node with neither gets the no-spatial-data record. Numbers are Float64, Int64 and
// UniqueId values, never texts. Bad data is never an error: it only leaves a part empty.
// WKT texts are read through the graph's WKT cache, so geometries are shared.
//
// Coordinates are x = longitude, y = latitude. Each geometry carries its bounding rectangle
// (none for an empty one); the record keeps the centroid of its geometry.
//
// The spatial join sees a record through `join_shape` and `join_location`: a geometry that is a
// single point is no container shape but stands in for a missing location.
//
// Thread safety: any thread; the cache's shards take their own locks, a record is built outside
// any lock, and a node resolved by two threads at once keeps the first record stored. Records are
// immutable once stored and shared by reference count.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/geometry/spatial_containment.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// A shared geometry with its bounding rectangle (none for a geometry without coordinates).
struct SpatialShape {
  SharedGeometry geometry;
  std::optional<GeoRect> bounds;
};

// The cache's record of one node (its name is the cache's).
struct NodeGeometry {
  // False for the no-spatial-data record of an unconfigured type that yielded nothing.
  bool has_spatial_data = true;
  std::optional<GeoPoint> location;
  std::optional<SpatialShape> geometry;
  std::optional<GeoPoint> centroid;  // of `geometry`, when it has one
  std::map<std::string, SpatialShape, std::less<>> shapes;
  std::map<std::string, GeoPoint, std::less<>> points;
};

// The node's record, built and stored on first use. Errors: a node type the graph's interner does
// not know, and a damaged graph's read error.
[[nodiscard]] Result<std::shared_ptr<const NodeGeometry>, EngineError> node_geometry_cached(
    const CypherExecutor& executor, std::uint32_t node);

// The shape of a shared geometry, with its bounding rectangle.
[[nodiscard]] SpatialShape spatial_shape(SharedGeometry geometry);

// A record holding only the geometry read from WKT text (uncached); none when the text does not
// read as WKT.
[[nodiscard]] std::optional<NodeGeometry> node_geometry_from_wkt(std::string_view wkt);

// The record's geometry when it can contain points: not a single point, with a bounding rectangle.
[[nodiscard]] const SpatialShape* join_shape(const NodeGeometry& record);
// The record's location, else its geometry when that is a single point.
[[nodiscard]] std::optional<GeoPoint> join_location(const NodeGeometry& record);

}  // namespace tarnel::engine::cypher
