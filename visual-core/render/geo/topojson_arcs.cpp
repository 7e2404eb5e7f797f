/*
 * Turns the delta-encoded arcs of a topology into absolute points, in one pass that gives up at
 * the first malformed element and returns no partial result.
 */
#include "visual-core/render/geo/topojson_arcs.h"

namespace tarnel::visual {

std::optional<std::vector<std::vector<ArcPoint>>> topojson_arc_points(
    const engine::json::Value& arcs, const TopoTransform& transform) {
  if (!arcs.is_array()) return std::nullopt;
  std::vector<std::vector<ArcPoint>> decoded;
  decoded.reserve(arcs.as_array().size());
  for (const engine::json::Value& arc : arcs.as_array()) {
    if (!arc.is_array()) return std::nullopt;
    std::vector<ArcPoint> points;
    points.reserve(arc.as_array().size());
    // The sums start again at zero for each arc, so arcs do not depend on one another.
    double sum_x = 0.0;
    double sum_y = 0.0;
    for (const engine::json::Value& position : arc.as_array()) {
      if (!position.is_array()) return std::nullopt;
      const engine::json::Array& numbers = position.as_array();
      if (numbers.size() < 2 || !numbers[0].is_number() || !numbers[1].is_number()) {
        return std::nullopt;
      }
      sum_x += numbers[0].as_number().as_f64();
      sum_y += numbers[1].as_number().as_f64();
      // With scale 0.5 and translate -10, the x steps 4 and 2 sum to 4 and 6 and give -8 and -7.
      points.push_back({transform.scale.first * sum_x + transform.translate.first,
                        transform.scale.second * sum_y + transform.translate.second});
    }
    decoded.push_back(std::move(points));
  }
  return decoded;
}

}  // namespace tarnel::visual
