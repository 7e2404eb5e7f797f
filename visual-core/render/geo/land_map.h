#pragma once
// The coastline behind a geographic layout: the program carries the world's land outline at three
// levels of detail (embedded_land_maps.h), decodes a level the first time a map asks for it, keeps
// its rings for the life of the process, and hands out the pieces of coastline that meet a box.
//
//   land_map_outline(level, box)  -> the polylines of a level's coastline that meet the box
//   land_map_level_for(box)       -> the level a map of that box draws with
//   land_map_decode(document)     -> the rings of one gzip document (empty on any failure)
//
// A damaged or unreadable document leaves its level without rings: the map is drawn without a
// coast, never refused.
//
// Concurrency: each embedded level sits in a once-only cell. The first query of a level decodes it
// while concurrent first queries wait for that one decode; later queries read the shared rings
// without a lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "visual-core/render/geo/topojson_decode.h"

namespace tarnel::visual {

// A query box in degrees, bounds inclusive.
struct GeoBox {
  double lon_min = 0;
  double lat_min = 0;
  double lon_max = 0;
  double lat_max = 0;
};

// An open piece of coastline: at least two (longitude, latitude) points.
using LandPolyline = std::vector<ArcPoint>;

// The polylines of level `level` (0 coarse, 1 medium, 2 fine; nothing past 2) that meet `box`,
// decoding the level on its first use.
[[nodiscard]] std::vector<LandPolyline> land_map_outline(std::size_t level, const GeoBox& box);

// From the larger of the box's longitude and latitude spans: at least 120 degrees gives level 0,
// at least 25 level 1, anything smaller level 2.
[[nodiscard]] std::size_t land_map_level_for(const GeoBox& box);

// The rings of one gzip-compressed TopoJSON document; empty when it does not inflate or decode.
[[nodiscard]] std::vector<LandRing> land_map_decode(std::span<const std::uint8_t> document);

// The pieces of `rings` that meet `box`. Each ring's segments are walked in order; a run of
// consecutive segments whose bounding boxes meet the box is one polyline (its first segment's
// first point, then every segment's second point). A segment with a NaN coordinate meets nothing,
// and neither does one whose longitude step exceeds 180 degrees (the jump of a coastline across
// the antimeridian), so the polyline breaks there instead of crossing the map.
[[nodiscard]] std::vector<LandPolyline> land_rings_outline(std::span<const LandRing> rings,
                                                           const GeoBox& box);

// One level's rings, decoded from `document` on the first call of `rings()` by exactly one thread
// (the others wait), then shared read-only.
class LandMapCell {
 public:
  explicit LandMapCell(std::span<const std::uint8_t> document) : document_(document) {}
  LandMapCell(const LandMapCell&) = delete;
  LandMapCell& operator=(const LandMapCell&) = delete;

  [[nodiscard]] const std::vector<LandRing>& rings();
  // How many times the document was decoded: 0 before the first `rings()`, then 1.
  [[nodiscard]] std::size_t decodes() const { return decodes_.load(); }

 private:
  std::span<const std::uint8_t> document_;
  std::once_flag once_;
  std::vector<LandRing> rings_;
  std::atomic<std::size_t> decodes_{0};
};

// The cell of embedded level `level`; requires level < kLandMapLevels.
[[nodiscard]] LandMapCell& land_map_cell(std::size_t level);

}  // namespace tarnel::visual
