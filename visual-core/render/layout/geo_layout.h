#pragma once
// The geographic kernel ("geo"): every node with a coordinate is placed on a flat map of its own
// longitude and latitude, an equirectangular projection of the nodes' bounding box, padded,
// squeezed sideways by the cosine of its middle latitude and fitted into the frame above a tray.
// Nodes without a coordinate sit in that tray, a grid centred at the foot of the canvas. Nodes at
// one exact coordinate are spread on a square spiral around it, 14 units a step. North is up.
//
// Besides the positions the kernel returns its `MapFrame`: the projection with which the land
// outline and the graticule are drawn behind the nodes, so that a point (lon, lat) lands exactly
// where a node with that coordinate sits before its spreading offset.
//
// Links and seeds play no part. Pure and deterministic: the same coordinates, radii and frame give
// the same positions bit for bit.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "visual-core/render/layout/layout_frame.h"
#include "visual-core/render/scene.h"

namespace tarnel::visual {

// The projection of a geographic layout.
struct MapFrame {
  // The padded box of the placed nodes, in degrees.
  double lon_min = 0;
  double lat_min = 0;
  double lon_max = 0;
  double lat_max = 0;
  // The map's rectangle on the canvas: the full width, from the header down to the tray.
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // The cosine of the box's middle latitude, rounded to 1/4096.
  double x_scale = 1;
  // The projection's origin: (lon_min, lat_max).
  double lon0 = 0;
  double lat0 = 0;
  // The fit's minimum corner in projected degrees, canvas units per projected degree, and offset.
  double min_u = 0;
  double min_v = 0;
  double scale = 1;
  double offset_x = 0;
  double offset_y = 0;

  friend bool operator==(const MapFrame&, const MapFrame&) = default;
};

// A geographic layout: positions, every label side `below`, the tray as the only island (when
// some node has no coordinate), and the map.
struct GeoLayout {
  LayoutResult layout;
  MapFrame map;
};

// The largest node count the kernel places.
inline constexpr std::size_t kMaxGeoNodes = 5000;
// The step of the spreading spiral, in canvas units.
inline constexpr double kGeoSpreadPitch = 14;

// The kernel over the first min(both lengths) nodes. Fails with "a geographic layout of {} nodes
// is past the {} the renderer will place" past 5000 nodes, and with the "nothing in this view has
// a coordinate, ..." text when no node has a coordinate.
[[nodiscard]] std::expected<GeoLayout, std::string> layout_geo(
    std::span<const std::optional<GeoCoordinate>> coordinates, std::span<const double> radii,
    const LayoutFrame& frame);

// Where (lon, lat) lands on the canvas under `map`.
[[nodiscard]] LayoutPoint map_frame_project(const MapFrame& map, double lon, double lat);

// The n-th cell (n >= 1) of the square spiral around a shared coordinate: ring 1 runs (1, -1),
// (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1); ring 2 starts at (2, -2).
[[nodiscard]] std::pair<std::int64_t, std::int64_t> geo_spread_cell(std::size_t n);

// The tray grid for `count` nodes whose largest radius is `largest_radius`.
struct GeoTray {
  double cell = 1;
  std::size_t columns = 1;
  double height = 0;
};
[[nodiscard]] GeoTray geo_tray_size(std::size_t count, double largest_radius,
                                    const LayoutFrame& frame);

}  // namespace tarnel::visual
