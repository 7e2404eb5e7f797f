/*
 * Turns an expression into a point, a geometry with bounds, or nothing, choosing between a node's
 * cached spatial record and ordinary evaluation. resolve_spatial_value first checks whether the
 * expression is a property of a bound node or a bare bound node variable. Only a property the
 * record does not answer falls through to evaluation; a bound node variable is settled by the
 * record alone. Both routes end in the same SpatialValue, so callers need not know which one was
 * taken.
 */
#include "engine/graph/cypher/exec/expression/spatial_resolution.h"

#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate.h"
#include "engine/graph/cypher/exec/expression/node_geometry.h"
#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/wkt_geometry_cache.h"

namespace tarnel::engine::cypher {
namespace {

SpatialValue of_shape(const SpatialShape& shape) {
  return SpatialValue::of_geometry(shape.geometry, shape.bounds);
}

// GeoPoint holds x before y while Point takes latitude first, so the two are swapped: x 10, y 60
// becomes Point{60, 10}.
SpatialValue of_geo_point(const GeoPoint& p) { return SpatialValue::of_point(Point{p.y, p.x}); }

// The property `name` of the record; none when the record does not answer it.
std::optional<SpatialValue> record_property(const NodeGeometry& record, std::string_view name) {
  if (!record.has_spatial_data) return std::nullopt;
  if (const auto it = record.shapes.find(name); it != record.shapes.end()) {
    return of_shape(it->second);
  }
  if (const auto it = record.points.find(name); it != record.points.end()) {
    return of_geo_point(it->second);
  }
  // The two built-in names are tried after the configured ones, so a configured shape or point
  // called "geometry" or "location" takes precedence.
  if (name == "geometry" && record.geometry) return of_shape(*record.geometry);
  if (name == "location" && record.location) return of_geo_point(*record.location);
  return std::nullopt;
}

SpatialValue record_as_variable(const NodeGeometry& record, bool prefer_geometry) {
  if (!record.has_spatial_data) return SpatialValue::none();
  if (prefer_geometry) {
    if (record.geometry) return of_shape(*record.geometry);
    if (record.location) return of_geo_point(*record.location);
    return SpatialValue::none();
  }
  if (record.location) return of_geo_point(*record.location);
  // The centroid stands in only when a point is wanted and no location is present.
  if (record.centroid) return of_geo_point(*record.centroid);
  return SpatialValue::none();
}

Result<SpatialValue, EngineError> evaluated(const CypherExecutor& executor,
                                            const Expression& expression, const ResultRow& row) {
  TARNEL_TRY(const Value value, evaluate_expression(executor, expression, row));
  if (value.kind() == ValueKind::Point) return SpatialValue::of_point(value.as_point());
  if (value.kind() != ValueKind::String) return SpatialValue::none();
  auto parsed = parse_wkt_cached(executor.graph(), value.as_string());
  if (!parsed) return SpatialValue::none();
  // The bounds are computed before the next line moves the shared geometry out of `parsed`; after
  // the move there would be nothing to measure.
  std::optional<GeoRect> bounds = bounding_rect(**parsed);
  return SpatialValue::of_geometry(std::move(*parsed), bounds);
}

}  // namespace

Result<SpatialValue, EngineError> resolve_spatial_value(const CypherExecutor& executor,
                                                        const Expression& expression,
                                                        const ResultRow& row,
                                                        bool prefer_geometry) {
  if (const auto* access = expression.as<Expression::PropertyAccess>()) {
    if (const std::uint32_t* node = row.node_binding(access->variable)) {
      TARNEL_TRY(const auto record, node_geometry_cached(executor, *node));
      if (auto value = record_property(*record, access->property)) return std::move(*value);
    }
  } else if (const auto* variable = expression.as<Expression::Variable>()) {
    if (const std::uint32_t* node = row.node_binding(variable->name)) {
      TARNEL_TRY(const auto record, node_geometry_cached(executor, *node));
      // Returns even when the record yields nothing, so a bound node variable is never evaluated
      // as a whole node here.
      return record_as_variable(*record, prefer_geometry);
    }
  }
  return evaluated(executor, expression, row);
}

}  // namespace tarnel::engine::cypher
