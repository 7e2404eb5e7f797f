#pragma once
// What an expression denotes spatially against a row: a point (latitude, longitude), a shared
// geometry with its bounding rectangle, or nothing.
//
// `v.p` on a node binding reads the node's spatial record: a configured shape named p, else a
// configured point named p, else "geometry" the record's geometry, else "location" its location.
// A plain node variable gives, preferring geometries, its geometry or else its location; preferring
// points, its location, else the centroid of its geometry. A node without spatial data gives
// nothing as a variable. Everything else (and a property the record does not answer) is evaluated:
// text that reads as WKT (through the graph's WKT cache, untrimmed) is a geometry, a Point value a
// point, any other value, Null included, nothing; a WKT error is dropped.
//
// Errors: only those of evaluating the expression or reading a node.
// Thread safety: any thread; shares the executor's geometry cache and the graph's WKT cache.

#include <optional>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct SpatialValue {
  enum class Kind { None, Point, Geometry };
  Kind kind = Kind::None;
  Point point;                    // Point
  SharedGeometry geometry;        // Geometry
  std::optional<GeoRect> bounds;  // Geometry: none for one without coordinates

  [[nodiscard]] static SpatialValue none() { return {}; }
  [[nodiscard]] static SpatialValue of_point(Point p) { return {Kind::Point, p, nullptr, {}}; }
  [[nodiscard]] static SpatialValue of_geometry(SharedGeometry g, std::optional<GeoRect> bounds) {
    return {Kind::Geometry, {}, std::move(g), bounds};
  }
};

[[nodiscard]] Result<SpatialValue, EngineError> resolve_spatial_value(
    const CypherExecutor& executor, const Expression& expression, const ResultRow& row,
    bool prefer_geometry);

}  // namespace tarnel::engine::cypher
