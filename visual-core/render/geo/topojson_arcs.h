#pragma once
// The arcs of a quantized TopoJSON topology (the embedded land maps): each arc is a list of
// positions delta-encoded against the one before, so the n-th point is the running sum of the
// first n positions, mapped through the topology's transform (scale, then translate). Positions
// may be integers or fractions; all are summed as 64-bit floats. A position's elements past the
// second are ignored.
//
// Pure; may run on any thread.

#include <optional>
#include <utility>
#include <vector>

#include "engine/base/json/value_tree.h"

namespace tarnel::visual {

struct ArcPoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const ArcPoint&, const ArcPoint&) = default;
};

// The transform of a quantized topology: (x, y) pairs.
struct TopoTransform {
  std::pair<double, double> scale{1.0, 1.0};
  std::pair<double, double> translate{0.0, 0.0};
};

// One point list per arc, in order (an arc without positions gives an empty list). None when
// `arcs` is not an array, or some arc is not an array, or some position is not an array whose first
// two elements are numbers: one malformed position makes the whole map undecodable.
[[nodiscard]] std::optional<std::vector<std::vector<ArcPoint>>> topojson_arc_points(
    const engine::json::Value& arcs, const TopoTransform& transform);

}  // namespace tarnel::visual
