/*
 * Places nodes that have a coordinate on a projected map and the others in a tray grid below it.
 * layout_geo sizes the tray first, since the map gets the height that remains, then projects,
 * pre-scales and fits the placed nodes. Offsets for nodes sharing a coordinate are worked out
 * before the fit but added after it, so their spacing stays in canvas units. The pre-scale and the
 * fit are finally folded into one MapFrame, which map_frame_project applies to arbitrary
 * coordinates.
 */
#include "visual-core/render/layout/geo_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace tarnel::visual {

namespace {

// The tray's margins: 26 units each side of its width, 20 + 52 units of height beyond its rows,
// rows beginning 46 units below its top; it takes at most this share of the canvas height.
constexpr double kGeoTraySides = 52;
constexpr double kGeoTrayExtra = 72;
constexpr double kGeoTrayRowsTop = 46;
constexpr double kGeoTrayShare = 0.3;

constexpr const char* kGeoNothingPlaced =
    "nothing in this view has a coordinate, so there is no map to draw. A node is placeable when "
    "its type declares a lat/lon location or a WKT geometry (`GET /api/describe` lists the types) "
    "and the node's own fields are not null.";

// An exact coordinate as its two bit patterns.
struct GeoPlaceKey {
  // Equality is on bits, not on numeric value, so 0.0 and -0.0 count as two places.
  std::uint64_t lon = 0;
  std::uint64_t lat = 0;
  friend bool operator==(const GeoPlaceKey&, const GeoPlaceKey&) = default;
};
struct GeoPlaceHash {
  std::size_t operator()(const GeoPlaceKey& key) const {
    // Multiplying lat first keeps places whose longitude equals their latitude from all cancelling
    // to the same hash.
    return std::hash<std::uint64_t>{}(key.lon ^ (key.lat * 0x9e3779b97f4a7c15ULL));
  }
};

// Gives at least one column even when a cell is wider than the tray, because geo_rows divides by
// the result.
std::size_t geo_columns(double width, double cell) {
  return static_cast<std::size_t>(std::max<std::int64_t>(saturating_floor(width / cell), 1));
}

double geo_rows(std::size_t count, std::size_t columns) {
  // Integer division rounded up: 7 nodes in 3 columns give (7 + 2) / 3 = 3 rows.
  return static_cast<double>((count + columns - 1) / columns);
}

}  // namespace

// The rings inside ring r hold (2r - 1)^2 cells with the centre, and ring r adds 8r more. The loop
// finds the ring, m is the place along it, and the four cases are its sides of 2r cells. For n =
// 10 the ring is 2 and m = 10 - 9 = 1, giving (2, -1).
std::pair<std::int64_t, std::int64_t> geo_spread_cell(std::size_t n) {
  std::int64_t ring = 1;
  const auto count = static_cast<std::int64_t>(n);
  while ((2 * ring + 1) * (2 * ring + 1) <= count) ++ring;
  const std::int64_t m = count - (2 * ring - 1) * (2 * ring - 1);
  if (m < 2 * ring) return {ring, m - ring};
  if (m < 4 * ring) return {3 * ring - m, ring};
  if (m < 6 * ring) return {-ring, 5 * ring - m};
  return {m - 7 * ring, -ring};
}

GeoTray geo_tray_size(std::size_t count, double largest_radius, const LayoutFrame& frame) {
  GeoTray tray;
  if (count == 0) return tray;
  const double limit = kGeoTrayShare * frame.height;
  const double width = std::max(frame.width - kGeoTraySides, 1.0);
  const auto n = static_cast<double>(count);
  tray.cell = 2 * largest_radius + 8;
  tray.columns = geo_columns(width, tray.cell);
  tray.height = geo_rows(count, tray.columns) * tray.cell + kGeoTrayExtra;
  // Too tall a tray gets smaller cells. With 500 nodes of radius 10 in 1000 x 600, cells of 28
  // need 16 rows and 520 units against a limit of 180. The new cell is sqrt(108 x 948 / 500),
  // about 14.3, with 66 columns and 8 rows. Rounding rows up can pass the limit again (about 186
  // here), hence the final min.
  if (tray.height > limit) {
    tray.cell = std::max(std::sqrt(std::max(limit - kGeoTrayExtra, tray.cell) * width / n), 2.0);
    tray.columns = geo_columns(width, tray.cell);
    tray.height = std::min(geo_rows(count, tray.columns) * tray.cell + kGeoTrayExtra, limit);
  }
  return tray;
}

// Latitude is subtracted from lat0 because canvas y grows downward. The formula has to stay in
// step with the projection and fit in layout_geo, or the outline drawn with it would shift against
// the nodes.
LayoutPoint map_frame_project(const MapFrame& map, double lon, double lat) {
  return {((lon - map.lon0) * map.x_scale - map.min_u) * map.scale + map.offset_x,
          ((map.lat0 - lat) - map.min_v) * map.scale + map.offset_y};
}

std::expected<GeoLayout, std::string> layout_geo(
    std::span<const std::optional<GeoCoordinate>> coordinates, std::span<const double> radii,
    const LayoutFrame& frame) {
  const std::size_t m = std::min(coordinates.size(), radii.size());
  if (m > kMaxGeoNodes) {
    return std::unexpected(fmt::format(
        "a geographic layout of {} nodes is past the {} the renderer will place", m, kMaxGeoNodes));
  }
  std::vector<std::size_t> placed;
  std::vector<std::size_t> tray_nodes;
  // Both lists keep index order, which decides which of several nodes at one coordinate stays on
  // the exact spot.
  for (std::size_t i = 0; i < m; ++i) (coordinates[i] ? placed : tray_nodes).push_back(i);
  // Has to come before the bounding box, whose infinite start values need at least one node to
  // replace them.
  if (placed.empty()) return std::unexpected(std::string(kGeoNothingPlaced));

  const double w = frame.width;
  const double h = frame.height;
  double largest_tray_radius = 0;
  for (std::size_t i : tray_nodes) largest_tray_radius = std::max(largest_tray_radius, radii[i]);
  const GeoTray tray = geo_tray_size(tray_nodes.size(), largest_tray_radius, frame);
  // Leaves the map at least one unit of height below the header, however tall the tray is.
  const double map_bottom = std::max(h - tray.height, frame.header + 1);

  // The padded box, cut at the world's edges.
  double lon_lo = std::numeric_limits<double>::infinity(), lat_lo = lon_lo;
  double lon_hi = -lon_lo, lat_hi = -lon_lo;
  for (std::size_t i : placed) {
    const auto [lon, lat] = *coordinates[i];
    lon_lo = std::min(lon_lo, lon);
    lon_hi = std::max(lon_hi, lon);
    lat_lo = std::min(lat_lo, lat);
    lat_hi = std::max(lat_hi, lat);
  }
  const double span = std::max(lon_hi - lon_lo, lat_hi - lat_lo);
  // The floor of half a degree gives a single node a box with some extent; a span of 10 degrees is
  // padded by 1.2.
  const double pad = std::max(0.12 * span, 0.5);
  MapFrame map;
  map.lon_min = std::max(lon_lo - pad, -180.0);
  map.lat_min = std::max(lat_lo - pad, -90.0);
  map.lon_max = std::min(lon_hi + pad, 180.0);
  map.lat_max = std::min(lat_hi + pad, 90.0);
  // At a middle latitude of 60 degrees this is 0.5, so a degree of longitude is drawn half as wide
  // as one of latitude. The lower bound keeps the factor above zero.
  map.x_scale = std::max(
      round_4096(std::cos((map.lat_min + map.lat_max) / 2 * std::numbers::pi / 180)), 1.0 / 4096);
  map.lon0 = map.lon_min;
  map.lat0 = map.lat_max;

  // Projection, and the spreading offsets of nodes that share a coordinate.
  std::vector<LayoutPoint> projected;
  std::vector<LayoutPoint> offsets;
  projected.reserve(placed.size());
  offsets.reserve(placed.size());
  std::unordered_map<GeoPlaceKey, std::size_t, GeoPlaceHash> seen;
  double side_margin = 0;
  for (std::size_t i : placed) {
    const auto [lon, lat] = *coordinates[i];
    projected.emplace_back((lon - map.lon_min) * map.x_scale, map.lat_max - lat);
    // The map value counts the nodes already seen at this place and starts at 0 for a new one. The
    // first node keeps the spot; the third gets geo_spread_cell(2) = (1, 0), an offset of 14 units
    // to the right.
    std::size_t& earlier =
        seen[GeoPlaceKey{std::bit_cast<std::uint64_t>(lon), std::bit_cast<std::uint64_t>(lat)}];
    if (earlier == 0) {
      offsets.emplace_back(0.0, 0.0);
    } else {
      const auto [dx, dy] = geo_spread_cell(earlier);
      offsets.emplace_back(kGeoSpreadPitch * static_cast<double>(dx),
                           kGeoSpreadPitch * static_cast<double>(dy));
      // The fit does not see the offsets themselves, so the largest one is handed to it as a
      // margin.
      side_margin =
          std::max({side_margin, std::abs(offsets.back().first), std::abs(offsets.back().second)});
    }
    ++earlier;
  }

  // Pre-scale to the map's shape, so that the fit sees the box at its drawn proportions.
  double u_lo = std::numeric_limits<double>::infinity(), v_lo = u_lo;
  double u_hi = -u_lo, v_hi = -u_lo;
  for (const auto& [u, v] : projected) {
    u_lo = std::min(u_lo, u);
    u_hi = std::max(u_hi, u);
    v_lo = std::min(v_lo, v);
    v_hi = std::max(v_hi, v);
  }
  const double u_extent = u_hi - u_lo;
  const double v_extent = v_hi - v_lo;
  double s = 1;
  if (std::max(u_extent, v_extent) > 1e-9) {
    s = std::min(w / std::max(u_extent, 1e-9), map_bottom / std::max(v_extent, 1e-9));
  }
  // Later code divides by s, so a value that is zero or not finite falls back to 1.
  if (!(std::isfinite(s) && s > 0)) s = 1;
  std::vector<double> placed_radii;
  placed_radii.reserve(placed.size());
  for (std::size_t k = 0; k < placed.size(); ++k) {
    projected[k].first *= s;
    projected[k].second *= s;
    placed_radii.push_back(radii[placed[k]]);
  }
  const FrameFit fit =
      fit_to_frame(projected, placed_radii, LayoutFrame{w, map_bottom, frame.header}, side_margin);

  GeoLayout result;
  LayoutResult& layout = result.layout;
  layout.positions.assign(m, LayoutPoint{0, 0});
  layout.label_sides.assign(m, LabelSide::Below);
  for (std::size_t k = 0; k < placed.size(); ++k) {
    layout.positions[placed[k]] = {fit.positions[k].first + offsets[k].first,
                                   fit.positions[k].second + offsets[k].second};
  }
  const std::size_t t = tray_nodes.size();
  // The centre of the first column, with the widest row centred: 5 nodes in cells of 28 on a width
  // of 1000 start at 430 + 14 = 444. A shorter last row starts at the same x.
  const double x0 =
      (w - static_cast<double>(std::min(t, tray.columns)) * tray.cell) / 2 + tray.cell / 2;
  for (std::size_t k = 0; k < t; ++k) {
    const double r = radii[tray_nodes[k]];
    const auto column = static_cast<double>(k % tray.columns);
    const auto row = static_cast<double>(k / tray.columns);
    // The upper bound is raised to r because std::clamp requires its low bound not to exceed its
    // high one, which a node wider than the canvas would break.
    const double x = std::clamp(x0 + column * tray.cell, r, std::max(w - r, r));
    const double y = std::max(
        std::min(h - tray.height + kGeoTrayRowsTop + row * tray.cell + tray.cell / 2, h - r), r);
    layout.positions[tray_nodes[k]] = {x, y};
  }
  if (t > 0) layout.islands.push_back(Island{tray_nodes, std::string("no coordinate"), true});

  map.x = 0;
  map.y = frame.header;
  map.width = w;
  map.height = map_bottom - frame.header;
  // The fit saw coordinates already multiplied by s. Dividing its corner by s and multiplying its
  // scale by s gives the same result from unscaled degrees: (u - min / s) x scale x s = (u x s -
  // min) x scale.
  map.min_u = fit.min_corner.first / s;
  map.min_v = fit.min_corner.second / s;
  map.scale = fit.scale * s;
  map.offset_x = fit.offset.first;
  map.offset_y = fit.offset.second;
  result.map = map;
  return result;
}

}  // namespace tarnel::visual
