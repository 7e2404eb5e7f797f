#pragma once
// The two spatial shapes of a WHERE condition that have a dedicated row test: containment of a
// constant point or of a second node in a node's geometry, and a distance radius around a
// constant centre.
//
// Containment is a `contains(v, item)` call used as the condition, with `v` a variable and the
// item a variable, a point literal or `point()` of two number literals; a NOT directly around it
// negates the test. Distance is `distance(v.lat, v.lon, lat, lon)` or
// `distance(point(v.lat, v.lon), <constant point>)` compared with a number literal: below it with
// `<` (the call on the left) or `>` (on the right), or up to it with `<=` or `>=`. Either shape is
// searched through AND chains, left side first, and its AND partner becomes the residual
// condition; containment is also searched through NOT. Containment is tried first.
//
// Row tests read the executor's node records: containment drops a row whose node has no geometry
// (negated or not); a second node is tested by its location, else by its whole geometry; a point
// outside the geometry's rectangle, or a geometry whose rectangle is not within it, is not
// contained. The distance test reads the two properties as numbers (Float64, Int64, UniqueId) and
// measures the geodesic distance to the centre; a row without them is dropped.
//
// Thread safety: the thread of the WHERE; shares the run's geometry cache.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

struct ContainsFastPath {
  std::string variable;
  std::optional<Point> point;       // the constant point, or
  std::optional<std::string> item;  // the second node variable
  bool negated = false;
};

struct DistanceFastPath {
  std::string variable;
  std::string latitude;
  std::string longitude;
  Point centre;
  double threshold = 0.0;
  bool inclusive = false;
};

struct SpatialFastPath {
  std::variant<ContainsFastPath, DistanceFastPath> test;
  std::optional<Predicate> residual;  // none when the shape was the whole condition
};

// The first fast path the condition holds; none when it holds neither shape.
[[nodiscard]] std::optional<SpatialFastPath> recognise_spatial_fast_path(
    const Predicate& condition);

// Whether one row passes the fast path's test; the residual is not looked at. Errors: reading a
// node's record.
[[nodiscard]] Result<bool, EngineError> spatial_fast_path_keeps(const CypherExecutor& executor,
                                                                const SpatialFastPath& path,
                                                                const ResultRow& row);

// Keeps the rows that pass the fast path's test, in order. Errors: reading a node's record.
[[nodiscard]] Status<EngineError> apply_spatial_fast_path(const CypherExecutor& executor,
                                                          const SpatialFastPath& path,
                                                          std::vector<ResultRow>& rows);

}  // namespace tarnel::engine::cypher
