#pragma once
// The spatial family of scalar functions: point, distance, contains, intersects, centroid, area,
// perimeter, latitude, longitude and the geom_ functions (buffer, convex hull, union,
// intersection, difference, validity, length).
//
// Arguments are read as spatial values (expression/spatial_resolution.h), preferring geometries
// or points as each function asks, as owned geometries for the geom_ functions (a resolved value,
// else the evaluated value: trimmed WKT text, a Point, Null for nothing), or as numbers (Float64,
// Int64, UniqueId). Distances, lengths and perimeters are geodesic metres on WGS84, areas square
// metres; geometries built by a function are returned as compact WKT text. Arity is checked
// before any argument is read; arguments are read left to right and the first error ends the call.
//
// Thread safety: any thread; shares only the run's geometry cache and the graph's WKT cache.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// The text of intersects() when an argument denotes nothing spatial.
inline constexpr std::string_view kUnresolvedSpatialArgument =
    "spatial argument did not resolve to a geometry or point. Either pass "
    "column_types={'<col>': 'geometry'} (or 'location.lat'/'location.lon') during add_nodes(), or "
    "store the data under a conventional property name (wkt_geometry, geometry, geom, or wkt for "
    "WKT; latitude+longitude or lat+lon for points).";

// None when `name` is not one of the sixteen spatial functions.
[[nodiscard]] FamilyOutcome spatial_function(const CypherExecutor& executor, std::string_view name,
                                             std::span<const Expression> args,
                                             const ResultRow& row);

}  // namespace tarnel::engine::cypher
