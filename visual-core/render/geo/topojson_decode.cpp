/*
 * Reads a TopoJSON text and stitches its shared arcs into land rings. topojson_decode first checks
 * the transform and decodes the complete arc table, because a polygon may refer to any arc in it.
 * topojson_collect then descends through the land geometry and hands each reference list to
 * topojson_ring, appending the results to one list. Faults in the document's frame or arcs fail
 * the whole decode, while faults inside a geometry only lose that piece.
 */
#include "visual-core/render/geo/topojson_decode.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/base/json/reader.h"

namespace tarnel::visual {

namespace {

using engine::json::Array;
using engine::json::Value;

using DecodedArcs = std::vector<std::vector<ArcPoint>>;

// The first two elements of `key`'s array as numbers, or none.
std::optional<std::pair<double, double>> topojson_number_pair(const Value& owner,
                                                              std::string_view key) {
  const Value* value = owner.as_object().find(key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  const Array& numbers = value->as_array();
  if (numbers.size() < 2 || !numbers[0].is_number() || !numbers[1].is_number()) {
    return std::nullopt;
  }
  return std::pair{numbers[0].as_number().as_f64(), numbers[1].as_number().as_f64()};
}

// The arc an integer reference names and whether it is walked backwards; none for anything else.
std::optional<std::pair<std::size_t, bool>> topojson_reference(const Value& reference,
                                                               std::size_t arc_count) {
  if (!reference.is_number()) return std::nullopt;
  const engine::json::Number& number = reference.as_number();
  std::uint64_t arc = 0;
  bool reversed = false;
  if (number.is_u64()) {
    arc = number.u64();
  } else if (number.is_i64()) {
    const std::int64_t i = number.i64();
    // -i - 1 without overflow: for a negative i, -(i + 1) fits.
    reversed = i < 0;
    // Reference -1 gives arc 0 and -3 gives arc 2, both reversed. The smallest 64-bit value gives
    // the largest signed one, which still fits.
    arc = reversed ? static_cast<std::uint64_t>(-(i + 1)) : static_cast<std::uint64_t>(i);
  } else {
    return std::nullopt;
  }
  // Checked before the cast to size_t, so the index returned is within the arc table and
  // topojson_ring can use it directly.
  if (arc >= arc_count) return std::nullopt;
  return std::pair{static_cast<std::size_t>(arc), reversed};
}

// Appends the rings of one geometry and, for a collection, of its members. A geometry of
// unexpected shape adds nothing and does not stop its siblings.
void topojson_collect(const Value& geometry, const DecodedArcs& arcs,
                      std::vector<LandRing>& rings) {
  if (!geometry.is_object()) return;
  const auto& object = geometry.as_object();
  const Value* type = object.find("type");
  if (type == nullptr || !type->is_string()) return;
  const auto add_rings = [&](const Value& polygon) {
    if (!polygon.is_array()) return;
    for (const Value& references : polygon.as_array()) {
      if (!references.is_array()) continue;
      if (auto ring = topojson_ring(references.as_array(), arcs)) rings.push_back(std::move(*ring));
    }
  };
  const std::string& kind = type->as_string();
  if (kind == "Polygon") {
    if (const Value* polygon = object.find("arcs")) add_rings(*polygon);
  } else if (kind == "MultiPolygon") {
    const Value* polygons = object.find("arcs");
    if (polygons == nullptr || !polygons->is_array()) return;
    for (const Value& polygon : polygons->as_array()) add_rings(polygon);
  } else if (kind == "GeometryCollection") {
    const Value* geometries = object.find("geometries");
    if (geometries == nullptr || !geometries->is_array()) return;
    // Recursion goes as deep as the collections are nested; the shared output list keeps the rings
    // in document order.
    for (const Value& member : geometries->as_array()) topojson_collect(member, arcs, rings);
  }
}

}  // namespace

std::optional<LandRing> topojson_ring(const Array& references, const DecodedArcs& arcs) {
  LandRing ring;
  for (const Value& reference : references) {
    const auto named = topojson_reference(reference, arcs.size());
    // A skipped reference leaves no mark: the next arc still loses its first point if the ring has
    // begun, so the outline runs straight across the gap.
    if (!named) continue;
    const std::vector<ArcPoint>& points = arcs[named->first];
    if (points.empty()) continue;
    // The first arc with points gives all of them; a later one all but the junction it shares.
    const bool first = ring.empty();
    if (!first && points.size() < 2) continue;
    if (named->second) {
      auto it = points.rbegin();
      // With arc 0 as A, B, C and arc 1 as D, C, the references 0 and -2 give A, B, C, D: arc 1 is
      // read as C, D and its C is dropped. The junction is assumed, not compared.
      if (!first) ++it;
      ring.insert(ring.end(), it, points.rend());
    } else {
      auto it = points.begin();
      if (!first) ++it;
      ring.insert(ring.end(), it, points.end());
    }
  }
  // A repeated closing point counts too, so A, B, A is kept as a ring.
  if (ring.size() < 3) return std::nullopt;
  return ring;
}

std::optional<std::vector<LandRing>> topojson_decode(std::string_view document) {
  auto parsed = engine::json::parse_value(document);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Value& root = *parsed;
  const Value* transform_value = root.as_object().find("transform");
  if (transform_value == nullptr || !transform_value->is_object()) return std::nullopt;
  const auto scale = topojson_number_pair(*transform_value, "scale");
  const auto translate = topojson_number_pair(*transform_value, "translate");
  if (!scale || !translate) return std::nullopt;
  const Value* arcs_value = root.as_object().find("arcs");
  if (arcs_value == nullptr) return std::nullopt;
  const auto arcs = topojson_arc_points(*arcs_value, TopoTransform{*scale, *translate});
  if (!arcs) return std::nullopt;
  const Value* objects = root.as_object().find("objects");
  if (objects == nullptr || !objects->is_object()) return std::nullopt;
  const Value* land = objects->as_object().find("land");
  if (land == nullptr) return std::nullopt;
  std::vector<LandRing> rings;
  topojson_collect(*land, *arcs, rings);
  // A land object without a usable ring is reported as a failure, so a successful result holds at
  // least one ring.
  if (rings.empty()) return std::nullopt;
  return rings;
}

}  // namespace tarnel::visual
