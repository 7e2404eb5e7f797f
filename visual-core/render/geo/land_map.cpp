/*
 * Answers which stretches of coastline meet a box, starting from gzip documents built into the
 * program. A query goes from a level number to that level's shared cell, whose first use inflates
 * and decodes the document, and then walks the rings segment by segment. A failure at any stage
 * turns into an empty list, so callers have no error to handle.
 */
#include "visual-core/render/geo/land_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "visual-core/render/geo/embedded_land_maps.h"
#include "visual-core/render/geo/gzip_inflate.h"

namespace tarnel::visual {

namespace {

// A coastline that crosses the antimeridian jumps from one edge of the world to the other between
// two points; drawn straight, that step would be a line across the whole map, so it meets nothing.
constexpr double kLandLongestStep = 180;

bool land_segment_meets(const ArcPoint& a, const ArcPoint& b, const GeoBox& box) {
  // std::min and std::max return their first argument when the second is NaN, so without this
  // check a segment could pass on its other end alone.
  if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y)) return false;
  if (std::abs(a.x - b.x) > kLandLongestStep) return false;
  // This compares bounding boxes, so a segment may count without touching the box: (0, 10) to (10,
  // 0) meets the box from (0, 0) to (4, 4).
  return std::min(a.x, b.x) <= box.lon_max && std::max(a.x, b.x) >= box.lon_min &&
         std::min(a.y, b.y) <= box.lat_max && std::max(a.y, b.y) >= box.lat_min;
}

}  // namespace

std::vector<LandRing> land_map_decode(std::span<const std::uint8_t> document) {
  const std::optional<std::string> text = gzip_inflate(document);
  if (!text) return {};
  auto rings = topojson_decode(*text);
  if (!rings) return {};
  return std::move(*rings);
}

const std::vector<LandRing>& LandMapCell::rings() {
  std::call_once(once_, [this] {
    // A failed decode leaves the rings empty and still completes the once-flag, so the document is
    // not tried again.
    rings_ = land_map_decode(document_);
    decodes_.fetch_add(1);
  });
  return rings_;
}

LandMapCell& land_map_cell(std::size_t level) {
  static std::array<LandMapCell, kLandMapLevels> cells{LandMapCell(embedded_land_map(0)),
                                                       LandMapCell(embedded_land_map(1)),
                                                       LandMapCell(embedded_land_map(2))};
  return cells[level];
}

std::vector<LandPolyline> land_map_outline(std::size_t level, const GeoBox& box) {
  if (level >= kLandMapLevels) return {};
  return land_rings_outline(land_map_cell(level).rings(), box);
}

std::size_t land_map_level_for(const GeoBox& box) {
  const double span = std::max(box.lon_max - box.lon_min, box.lat_max - box.lat_min);
  if (span >= 120) return 0;
  if (span >= 25) return 1;
  return 2;
}

std::vector<LandPolyline> land_rings_outline(std::span<const LandRing> rings, const GeoBox& box) {
  std::vector<LandPolyline> lines;
  for (const LandRing& ring : rings) {
    LandPolyline run;
    for (std::size_t k = 1; k < ring.size(); ++k) {
      if (land_segment_meets(ring[k - 1], ring[k], box)) {
        if (run.empty()) run.push_back(ring[k - 1]);
        run.push_back(ring[k]);
      } else if (!run.empty()) {
        lines.push_back(std::move(run));
        // A moved-from vector has no guaranteed content, and the empty() tests above need an empty
        // one.
        run = {};
      }
    }
    // A run still open at the ring's end is closed here; it is not joined to a run that began at
    // the ring's start.
    if (run.size() >= 2) lines.push_back(std::move(run));
  }
  return lines;
}

}  // namespace tarnel::visual
