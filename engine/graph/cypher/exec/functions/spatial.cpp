/*
 * Evaluates the spatial query functions by resolving their arguments to points or geometries,
 * calling the geometry library and wrapping the answer as a query value. The measuring and testing
 * functions work on a resolved SpatialValue, whose optional bounds allow a quick rejection before
 * the exact test. The geom_ functions take an owned Geometry instead, and those that produce a
 * shape return it as WKT text. spatial_function at the end picks the handler by name, and each
 * handler checks its own argument count before evaluating anything.
 */
#include "engine/graph/cypher/exec/functions/spatial.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

#include "engine/base/white_space.h"
#include "engine/graph/cypher/exec/expression/spatial_resolution.h"
#include "engine/graph/cypher/exec/functions/family_support.h"
#include "engine/graph/cypher/geometry/geodesic.h"
#include "engine/graph/cypher/geometry/geometry_bounds.h"
#include "engine/graph/cypher/geometry/geometry_centroid.h"
#include "engine/graph/cypher/geometry/geometry_measures.h"
#include "engine/graph/cypher/geometry/geometry_operations.h"
#include "engine/graph/cypher/geometry/wkt_reader.h"
#include "engine/graph/cypher/geometry/wkt_writer.h"
#include "engine/graph/cypher/values/value_coercions.h"

namespace tarnel::engine::cypher {
namespace {

using Args = std::span<const Expression>;
using Kind = SpatialValue::Kind;

constexpr std::string_view kNotSpatial = "expected a WKT string, Point, or spatial node/property";

// Used where a function returns an EvalResult; helpers with another result type build the
// EngineError through error() and wrap it themselves.
EvalResult failed(std::string message) { return function_error(std::move(message)); }

EngineError error(std::string message) { return EngineError::execution(std::move(message)); }

// The geometry library reports failures as plain strings; this turns them into execution errors so
// that TARNEL_TRY can pass them up from a handler.
template <class T>
Result<T, EngineError> lift(Result<T, std::string> r) {
  if (!r) return std::unexpected(error(std::move(r.error())));
  return std::move(*r);
}

// Differs from point_first only in the last flag given to the resolver. distance() uses
// point_first for both arguments and contains() for its second; the other callers of the resolver
// come through here.
Result<SpatialValue, EngineError> geometry_first(const CypherExecutor& ex, const Expression& arg,
                                                 const ResultRow& row) {
  return resolve_spatial_value(ex, arg, row, true);
}
Result<SpatialValue, EngineError> point_first(const CypherExecutor& ex, const Expression& arg,
                                              const ResultRow& row) {
  return resolve_spatial_value(ex, arg, row, false);
}

// A number argument; none when the value is not a number.
Result<std::optional<double>, EngineError> number(const CypherExecutor& ex, const Expression& arg,
                                                  const ResultRow& row) {
  TARNEL_TRY(const Value v, evaluate_expression(ex, arg, row));
  // A value of another kind, Null included, is reported as an empty optional and not as an error,
  // so each caller can name the offending argument in its own message. Integers are widened to
  // double, which is exact up to 2^53.
  switch (v.kind()) {
    case ValueKind::Float64:
      return v.as_float64();
    case ValueKind::Int64:
      return static_cast<double>(v.as_int64());
    case ValueKind::UniqueId:
      return static_cast<double>(v.as_unique_id());
    default:
      return std::nullopt;
  }
}

// The coordinate order changes here: query points are given as latitude then longitude, while
// GeoPoint takes longitude first.
Geometry point_geometry(const Point& p) { return Geometry{GeoPoint{p.lon, p.lat}}; }

// An owned geometry for the geom_ functions; none for nothing.
Result<std::optional<Geometry>, EngineError> owned_geometry(const CypherExecutor& ex,
                                                            const Expression& arg,
                                                            const ResultRow& row) {
  // A resolver failure is deliberately not returned. Both a failure and a result of kind None fall
  // through to plain evaluation below, so the error a caller sees comes from that second attempt.
  if (auto resolved = geometry_first(ex, arg, row)) {
    // The geometry is copied out, so the result does not depend on the lifetime of the resolved
    // value.
    if (resolved->kind == Kind::Geometry) return std::optional<Geometry>(*resolved->geometry);
    if (resolved->kind == Kind::Point)
      return std::optional<Geometry>(point_geometry(resolved->point));
  }
  TARNEL_TRY(const Value v, evaluate_expression(ex, arg, row));
  switch (v.kind()) {
    case ValueKind::Null:
      return std::nullopt;
    case ValueKind::Point:
      return std::optional<Geometry>(point_geometry(v.as_point()));
    case ValueKind::String: {
      const std::string_view text = trim_white_space(v.as_string());
      // A blank string counts as no geometry, like Null, and so never reaches the parser. Any
      // other text must parse, or the call fails with the parser's message.
      if (text.empty()) return std::nullopt;
      TARNEL_TRY(Geometry g, lift(parse_wkt_geometry(text)));
      return std::optional<Geometry>(std::move(g));
    }
    default:
      return std::unexpected(error(std::string(kNotSpatial)));
  }
}

Value wkt_value(Geometry g) { return Value::string(geometry_to_wkt(g)); }

// True only when the bounds prove that the point lies outside. Without bounds the answer is false,
// which means "not known", and the caller must go on to the exact test.
bool outside(const SpatialValue& geometry, const Point& p) {
  return geometry.bounds && rect_excludes_point(*geometry.bounds, p.lon, p.lat);
}
// Needs the bounds of both sides; when either is missing it gives false and the exact test
// decides.
bool disjoint(const SpatialValue& a, const SpatialValue& b) {
  return a.bounds && b.bounds && rects_disjoint(*a.bounds, *b.bounds);
}

// The latitude is checked before the longitude is evaluated, so an error in the first argument
// wins. Null is not numeric here and therefore fails the call instead of giving a Null point.
EvalResult point_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return failed("point() requires 2 arguments: lat, lon");
  TARNEL_TRY(const auto lat, number(ex, args[0], row));
  if (!lat) return failed("point(): lat must be numeric");
  TARNEL_TRY(const auto lon, number(ex, args[1], row));
  if (!lon) return failed("point(): lon must be numeric");
  return Value::point(*lat, *lon);
}

EvalResult distance_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  // The four-number form skips spatial resolution altogether and reads its values in the order
  // lat1, lon1, lat2, lon2.
  if (args.size() == 4) {
    double values[4];
    for (std::size_t i = 0; i < 4; ++i) {
      TARNEL_TRY(const auto v, number(ex, args[i], row));
      if (!v) return failed("distance(): args must be numeric");
      values[i] = *v;
    }
    return Value::float64(geodesic_distance(values[0], values[1], values[2], values[3]));
  }
  if (args.size() != 2) {
    return failed("distance() requires 2 (Point, Point) or 4 (lat1, lon1, lat2, lon2) arguments");
  }
  TARNEL_TRY(const SpatialValue a, point_first(ex, args[0], row));
  TARNEL_TRY(const SpatialValue b, point_first(ex, args[1], row));
  // Both arguments are resolved before this test, so an error in the second is reported even when
  // the first resolves to nothing.
  if (a.kind == Kind::None || b.kind == Kind::None) return Value::null();
  if (a.kind == Kind::Point && b.kind == Kind::Point) {
    return Value::float64(geodesic_distance(a.point.lat, a.point.lon, b.point.lat, b.point.lon));
  }
  // Two points were handled above and None is ruled out, so when one side is a point the other
  // holds a geometry and may be dereferenced. The same elimination makes both dereferences valid
  // in the last case.
  if (a.kind == Kind::Point) {
    TARNEL_TRY(const double d, lift(distance_geometry_point(*b.geometry, a.point)));
    return Value::float64(d);
  }
  if (b.kind == Kind::Point) {
    TARNEL_TRY(const double d, lift(distance_geometry_point(*a.geometry, b.point)));
    return Value::float64(d);
  }
  TARNEL_TRY(const double d, lift(distance_geometry_geometry(*a.geometry, *b.geometry)));
  return Value::float64(d);
}

EvalResult contains_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return failed("contains() requires 2 arguments");
  TARNEL_TRY(const SpatialValue container, geometry_first(ex, args[0], row));
  // An unresolved container contains nothing, so the answer is false, not Null, and the second
  // argument is then not evaluated at all.
  if (container.kind == Kind::None) return Value::boolean(false);
  if (container.kind == Kind::Point) {
    return failed("contains(): first arg must be a geometry, not a point");
  }
  TARNEL_TRY(const SpatialValue item, point_first(ex, args[1], row));
  if (item.kind == Kind::None) return Value::boolean(false);
  if (item.kind == Kind::Point) {
    // The container's bounds settle points far away without walking its shape; a point inside the
    // bounds still needs the exact test, because the shape may not fill its rectangle.
    if (outside(container, item.point)) return Value::boolean(false);
    return Value::boolean(
        spatial_contains_point(*container.geometry, item.point.lon, item.point.lat));
  }
  if (disjoint(container, item)) return Value::boolean(false);
  return Value::boolean(spatial_contains_geometry(*container.geometry, *item.geometry));
}

EvalResult intersects_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return failed("intersects() requires 2 arguments");
  TARNEL_TRY(const SpatialValue a, geometry_first(ex, args[0], row));
  // Unlike contains(), which answers false, an argument that resolves to nothing is an error here.
  // The first is tested before the second is evaluated.
  if (a.kind == Kind::None) return failed(std::string(kUnresolvedSpatialArgument));
  TARNEL_TRY(const SpatialValue b, geometry_first(ex, args[1], row));
  if (b.kind == Kind::None) return failed(std::string(kUnresolvedSpatialArgument));
  if (a.kind == Kind::Point && b.kind == Kind::Point) {
    // Two points intersect only when both coordinates are exactly equal; no tolerance is applied.
    return Value::boolean(a.point.lat == b.point.lat && a.point.lon == b.point.lon);
  }
  if (a.kind == Kind::Point) {
    if (outside(b, a.point)) return Value::boolean(false);
    // The geometry test takes two geometries, so the point is wrapped as one. The bounds check
    // comes first and avoids building it for a point that is clearly outside.
    return Value::boolean(geometries_intersect(point_geometry(a.point), *b.geometry));
  }
  if (b.kind == Kind::Point) {
    if (outside(a, b.point)) return Value::boolean(false);
    return Value::boolean(geometries_intersect(*a.geometry, point_geometry(b.point)));
  }
  if (disjoint(a, b)) return Value::boolean(false);
  return Value::boolean(geometries_intersect(*a.geometry, *b.geometry));
}

EvalResult centroid_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return failed("centroid() requires 1 argument");
  TARNEL_TRY(const SpatialValue g, geometry_first(ex, args[0], row));
  if (g.kind == Kind::None) return Value::null();
  // A point is its own centroid, so it is returned without calling the geometry library.
  if (g.kind == Kind::Point) return Value::point(g.point.lat, g.point.lon);
  TARNEL_TRY(const Point c, lift(geometry_centroid(*g.geometry)));
  return Value::point(c.lat, c.lon);
}

EvalResult area_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return failed("area() requires 1 argument");
  TARNEL_TRY(const SpatialValue g, geometry_first(ex, args[0], row));
  if (g.kind == Kind::None) return Value::null();
  // A point is refused with an error, while an argument that resolves to nothing gives Null;
  // perimeter() keeps the same distinction.
  if (g.kind == Kind::Point) return failed("area(): arg must be a polygon geometry, not a point");
  TARNEL_TRY(const double a, lift(geodesic_area(*g.geometry)));
  return Value::float64(a);
}

EvalResult perimeter_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return failed("perimeter() requires 1 argument");
  TARNEL_TRY(const SpatialValue g, geometry_first(ex, args[0], row));
  if (g.kind == Kind::None) return Value::null();
  if (g.kind == Kind::Point) return failed("perimeter(): arg must be a geometry, not a point");
  TARNEL_TRY(const double p, lift(geodesic_perimeter(*g.geometry)));
  return Value::float64(p);
}

// Serves both latitude() and longitude(): any name other than "latitude" reads the longitude, so
// the dispatcher must pass only those two. The argument must evaluate to a Point value itself; WKT
// text, and Null too, is an error.
EvalResult coordinate_call(const CypherExecutor& ex, std::string_view name, Args args,
                           const ResultRow& row) {
  if (args.size() != 1) return failed(fmt::format("{}() requires 1 argument", name));
  TARNEL_TRY(const Value v, evaluate_expression(ex, args[0], row));
  if (v.kind() != ValueKind::Point)
    return failed(fmt::format("{}() requires a Point argument", name));
  return Value::float64(name == "latitude" ? v.as_point().lat : v.as_point().lon);
}

EvalResult buffer_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 2) return failed("geom_buffer() requires 2 arguments: (geom, meters)");
  TARNEL_TRY(const std::optional<Geometry> g, owned_geometry(ex, args[0], row));
  // A missing geometry gives Null before the distance is evaluated, so a non-numeric second
  // argument goes unreported in that case.
  if (!g) return Value::null();
  TARNEL_TRY(const auto meters, number(ex, args[1], row));
  if (!meters) return failed("geom_buffer(): second argument must be numeric (meters)");
  TARNEL_TRY(GeoMultiPolygon buffered, lift(geometry_buffer_meters(*g, *meters)));
  // The buffer is always a multipolygon, even for a single area, and is wrapped as a Geometry for
  // the WKT writer.
  return wkt_value(Geometry{std::move(buffered)});
}

EvalResult length_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return failed("geom_length() requires 1 argument");
  TARNEL_TRY(const std::optional<Geometry> g, owned_geometry(ex, args[0], row));
  if (!g) return Value::null();
  // The length is computed straight from the geometry and cannot fail, so no lift() is needed,
  // unlike in area and perimeter.
  return Value::float64(geodesic_length(*g));
}

EvalResult is_valid_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.size() != 1) return failed("geom_is_valid() requires 1 argument");
  TARNEL_TRY(const std::optional<Geometry> g, owned_geometry(ex, args[0], row));
  if (!g) return Value::null();
  return Value::boolean(geometry_is_valid(*g));
}

using BooleanOp = Result<GeoMultiPolygon, std::string> (*)(const Geometry&, const Geometry&);

// Shared by union, intersection and difference, which differ only in `op`; `name` serves the error
// message. Operand order is kept, which matters for difference.
EvalResult boolean_call(const CypherExecutor& ex, std::string_view name, BooleanOp op, Args args,
                        const ResultRow& row) {
  if (args.size() != 2) return failed(fmt::format("{}() requires 2 arguments: (g1, g2)", name));
  TARNEL_TRY(const std::optional<Geometry> a, owned_geometry(ex, args[0], row));
  TARNEL_TRY(const std::optional<Geometry> b, owned_geometry(ex, args[1], row));
  // Both operands are read before the Null test, so text that does not parse in the second is an
  // error even when the first is Null. One missing operand makes the whole result Null instead of
  // returning the other operand.
  if (!a || !b) return Value::null();
  TARNEL_TRY(GeoMultiPolygon result, lift(op(*a, *b)));
  return wkt_value(Geometry{std::move(result)});
}

// The WKT texts among a list's elements that read; the others are skipped.
void collect_wkt_items(const std::vector<Value>& items, std::vector<Geometry>& out) {
  for (const Value& item : items) {
    if (item.kind() != ValueKind::String) continue;
    // Text that does not parse is dropped silently, in contrast to owned_geometry, where it fails
    // the call. One bad entry therefore does not spoil the hull of a whole list.
    if (auto g = parse_wkt_geometry(item.as_string())) out.push_back(std::move(*g));
  }
}

// Accepts either a single list of WKT texts or any number of separate geometry arguments, and
// computes one hull around everything collected.
EvalResult convex_hull_call(const CypherExecutor& ex, Args args, const ResultRow& row) {
  if (args.empty()) return failed("geom_convex_hull() requires at least 1 argument");
  std::vector<Geometry> geometries;
  if (args.size() == 1) {
    TARNEL_TRY(const Value v, evaluate_expression(ex, args[0], row));
    // A string in square brackets is treated as a list in text form and converted first; WKT
    // starts with a type name, so the two cannot be confused.
    if (v.kind() == ValueKind::String && v.as_string().starts_with('[') &&
        v.as_string().ends_with(']')) {
      collect_wkt_items(value_to_list(v), geometries);
    } else if (v.kind() == ValueKind::List) {
      collect_wkt_items(v.as_list(), geometries);
    }
  }
  // Reached with nothing collected for separate arguments, for a single plain geometry, and also
  // for a list without any readable text. Each argument is then read by owned_geometry, under its
  // stricter rules.
  if (geometries.empty()) {
    for (const Expression& arg : args) {
      TARNEL_TRY(std::optional<Geometry> g, owned_geometry(ex, arg, row));
      // Missing geometries are skipped, so with Null among the arguments the hull covers the rest;
      // the result is Null only when none remains.
      if (g) geometries.push_back(std::move(*g));
    }
    if (geometries.empty()) return Value::null();
  }
  TARNEL_TRY(Geometry hull, lift(convex_hull_of(geometries)));
  return wkt_value(std::move(hull));
}

}  // namespace

// An empty outcome means that the name is not a spatial function, which differs from a handler's
// Null value or error. Names are compared exactly, in the spelling shown here.
FamilyOutcome spatial_function(const CypherExecutor& ex, std::string_view name, Args args,
                               const ResultRow& row) {
  if (name == "point") return point_call(ex, args, row);
  if (name == "distance") return distance_call(ex, args, row);
  if (name == "contains") return contains_call(ex, args, row);
  if (name == "intersects") return intersects_call(ex, args, row);
  if (name == "centroid") return centroid_call(ex, args, row);
  if (name == "area") return area_call(ex, args, row);
  if (name == "perimeter") return perimeter_call(ex, args, row);
  if (name == "latitude" || name == "longitude") return coordinate_call(ex, name, args, row);
  if (name == "geom_buffer") return buffer_call(ex, args, row);
  if (name == "geom_length") return length_call(ex, args, row);
  if (name == "geom_is_valid") return is_valid_call(ex, args, row);
  if (name == "geom_convex_hull") return convex_hull_call(ex, args, row);
  if (name == "geom_union") return boolean_call(ex, name, &geometry_union, args, row);
  if (name == "geom_intersection") {
    return boolean_call(ex, name, &geometry_intersection, args, row);
  }
  if (name == "geom_difference") return boolean_call(ex, name, &geometry_difference, args, row);
  return std::nullopt;
}

}  // namespace tarnel::engine::cypher
