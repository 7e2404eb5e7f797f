/*
 * Turns a node's WKT text or point values into the geometry entry that the executor caches, with
 * GEOS doing the parsing, bounds and centroid. A lookup tries the cache first; on a miss it reads
 * two properties through a row that binds only this node, parses any text and stores the result.
 * The parsed GEOS geometry lives only for the parsing call, and its coordinates are copied into
 * the engine's own types, so no GEOS pointer ends up in the cache. The helpers share one context
 * handle and turn a GEOS failure into an absent value or an empty list.
 */
#include "engine/graph/cypher/exec/node_geometry.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/property_access.h"
#include "engine/graph/cypher/exec/geos_context.h"

namespace tarnel::engine::cypher {
namespace {

// GEOS destroys a reader through a context handle, so the deleter has to carry one as state.
struct WktReaderDeleter {
  GEOSContextHandle_t handle;
  void operator()(GEOSWKTReader* r) const {
    if (r != nullptr) GEOSWKTReader_destroy_r(handle, r);
  }
};

// All or nothing: a null geometry, a missing sequence or one unreadable coordinate gives an empty
// list, and the points read before the failure are dropped.
std::vector<GeoPoint> coordinates(GEOSContextHandle_t h, const GEOSGeometry* g) {
  std::vector<GeoPoint> points;
  const GEOSCoordSequence* seq = g != nullptr ? GEOSGeom_getCoordSeq_r(h, g) : nullptr;
  unsigned size = 0;
  if (seq == nullptr || GEOSCoordSeq_getSize_r(h, seq, &size) == 0) return points;
  points.reserve(size);
  for (unsigned i = 0; i < size; ++i) {
    GeoPoint p;
    if (GEOSCoordSeq_getXY_r(h, seq, i, &p.x, &p.y) == 0) return {};
    points.push_back(p);
  }
  return points;
}

GeoPolygon polygon_of(GEOSContextHandle_t h, const GEOSGeometry* g) {
  GeoPolygon polygon;
  polygon.exterior = coordinates(h, GEOSGetExteriorRing_r(h, g));
  // GEOS returns -1 here on an error, so the loop does not run and the polygon comes out without
  // holes. The rings still belong to `g`; they are copied, not destroyed.
  const int holes = GEOSGetNumInteriorRings_r(h, g);
  for (int i = 0; i < holes; ++i) {
    polygon.interiors.push_back(coordinates(h, GEOSGetInteriorRingN_r(h, g, i)));
  }
  return polygon;
}

// The library's geometry in the engine's form.
Geometry geometry_of(GEOSContextHandle_t h, const GEOSGeometry* g) {
  const int count = GEOSGetNumGeometries_r(h, g);
  // The sub-geometries handed to `each` are borrowed from `g` and must not be destroyed or kept.
  const auto members = [&](auto each) {
    for (int i = 0; i < count; ++i) each(GEOSGetGeometryN_r(h, g, i));
  };
  switch (GEOSGeomTypeId_r(h, g)) {
    case GEOS_POINT: {
      const std::vector<GeoPoint> p = coordinates(h, g);
      return Geometry{p.empty() ? GeoPoint{} : p.front()};
    }
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
      return Geometry{GeoLineString{coordinates(h, g)}};
    case GEOS_POLYGON:
      return Geometry{polygon_of(h, g)};
    case GEOS_MULTIPOINT: {
      GeoMultiPoint multi;
      members([&](const GEOSGeometry* m) {
        const std::vector<GeoPoint> p = coordinates(h, m);
        // Empty members are dropped, so MULTIPOINT (1 2, EMPTY, 3 4) gives two points.
        if (!p.empty()) multi.points.push_back(p.front());
      });
      return Geometry{std::move(multi)};
    }
    case GEOS_MULTILINESTRING: {
      GeoMultiLineString multi;
      members(
          [&](const GEOSGeometry* m) { multi.lines.push_back(GeoLineString{coordinates(h, m)}); });
      return Geometry{std::move(multi)};
    }
    case GEOS_MULTIPOLYGON: {
      GeoMultiPolygon multi;
      members([&](const GEOSGeometry* m) { multi.polygons.push_back(polygon_of(h, m)); });
      return Geometry{std::move(multi)};
    }
    default: {
      GeoGeometryCollection collection;
      // Recursion keeps nested collections nested instead of flattening them.
      members([&](const GEOSGeometry* m) { collection.members.push_back(geometry_of(h, m)); });
      return Geometry{std::move(collection)};
    }
  }
}

std::optional<GeoPoint> point_of(GEOSContextHandle_t h, const GEOSGeometry* g) {
  // GEOSisEmpty_r returns 1 for empty and 2 for an exception, so testing against 0 rejects both.
  if (g == nullptr || GEOSisEmpty_r(h, g) != 0) return std::nullopt;
  GeoPoint p;
  if (GEOSGeomGetX_r(h, g, &p.x) == 0 || GEOSGeomGetY_r(h, g, &p.y) == 0) return std::nullopt;
  return p;
}

std::optional<GeoRect> bounds_of(GEOSContextHandle_t h, const GEOSGeometry* g) {
  GeoRect box;
  if (GEOSGeom_getXMin_r(h, g, &box.min.x) == 0 || GEOSGeom_getYMin_r(h, g, &box.min.y) == 0 ||
      GEOSGeom_getXMax_r(h, g, &box.max.x) == 0 || GEOSGeom_getYMax_r(h, g, &box.max.y) == 0) {
    return std::nullopt;
  }
  return box;
}

// The variable name "n" must match the name under which the caller bound the node in `row`.
Result<Value, EngineError> read_property(const CypherExecutor& executor, const ResultRow& row,
                                         std::string_view name) {
  return evaluate_property_access(executor, "n", name, row);
}

}  // namespace

std::optional<NodeGeometry> node_geometry_from_wkt(std::string_view wkt) {
  GEOSContextHandle_t h = geos_context();
  if (h == nullptr) return std::nullopt;
  const std::unique_ptr<GEOSWKTReader, WktReaderDeleter> reader(GEOSWKTReader_create_r(h),
                                                                WktReaderDeleter{h});
  if (!reader) return std::nullopt;
  // The reader needs a null-terminated string, which a string_view does not promise; the temporary
  // copy lives until the call has returned.
  const GeosGeometryPtr g =
      geos_own(h, GEOSWKTReader_read_r(h, reader.get(), std::string(wkt).c_str()));
  if (!g) return std::nullopt;
  NodeGeometry out;
  // Readable but empty text gives an entry with no fields set, while unreadable text gives no
  // entry at all.
  if (GEOSisEmpty_r(h, g.get()) != 0) return out;
  if (GEOSGeomTypeId_r(h, g.get()) == GEOS_POINT) {
    out.location = point_of(h, g.get());
    out.centroid = out.location;
    return out;
  }
  out.bounds = bounds_of(h, g.get());
  // The shape is filled only when the bounds were read, which keeps the two present together.
  // LINESTRING (0 0, 4 2) gets bounds (0, 0) to (4, 2) and centroid (2, 1).
  if (out.bounds) out.shape = geometry_of(h, g.get());
  const GeosGeometryPtr centre = geos_own(h, GEOSGetCentroid_r(h, g.get()));
  out.centroid = point_of(h, centre.get());
  return out;
}

Result<std::shared_ptr<const NodeGeometry>, EngineError> node_geometry_cached(
    CypherExecutor& executor, std::uint32_t node) {
  if (auto cached = executor.geometry_cache.find(node)) return cached;
  ResultRow row;
  bindings_insert_node(row.node_bindings, "n", node);
  TARNEL_TRY(Value geometry, read_property(executor, row, "geometry"));
  TARNEL_TRY(Value location, read_property(executor, row, "location"));
  NodeGeometry entry;
  if (geometry.kind() == ValueKind::String) {
    // Text that does not parse leaves the entry empty, and the empty entry is cached too, so the
    // text is not parsed again on a cache hit.
    if (auto read = node_geometry_from_wkt(geometry.as_string())) entry = std::move(*read);
  } else if (geometry.kind() == ValueKind::Point) {
    const Point& p = geometry.as_point();
    entry.location = entry.centroid = GeoPoint{p.lon, p.lat};
  }
  // Runs after the geometry so that a location point replaces the one taken from a point geometry.
  // The centroid keeps the geometry's value.
  if (location.kind() == ValueKind::Point) {
    const Point& p = location.as_point();
    entry.location = GeoPoint{p.lon, p.lat};
  }
  return executor.geometry_cache.insert(node,
                                        std::make_shared<const NodeGeometry>(std::move(entry)));
}

}  // namespace tarnel::engine::cypher
