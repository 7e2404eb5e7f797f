/*
 * Checks the geographic layout, which turns longitude and latitude pairs into canvas positions
 * together with the map frame that projects them. Coordinates are boxed, padded, squeezed by
 * latitude and fitted to the canvas; nodes that share a place are then spread on a spiral, and
 * nodes without a coordinate go to a tray at the bottom. Several tests rebuild the expected result
 * through fit_to_frame or map_frame_project, so the layout and its map must agree. The refusals
 * and the node bound are covered as well.
 */
#include "visual-core/render/layout/geo_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace geo_layout_tests {
namespace {

using Places = std::vector<std::optional<GeoCoordinate>>;

const LayoutFrame kCanvas{1000, 800, 0};

std::expected<GeoLayout, std::string> lay_out(const Places& places, double radius,
                                              const LayoutFrame& frame) {
  // One radius per place, so that the count, which is the smaller of the two lengths, covers the
  // whole list.
  const std::vector<double> radii(places.size(), radius);
  return layout_geo(places, radii, frame);
}

void expect_near_point(const LayoutPoint& got, const LayoutPoint& expected) {
  EXPECT_NEAR(got.first, expected.first, 1e-9);
  EXPECT_NEAR(got.second, expected.second, 1e-9);
}

TEST(GeoLayout, PadsTheBoxAndSqueezesItByTheMiddleLatitude) {
  const Places places = {GeoCoordinate{5, 58}, GeoCoordinate{10, 62}, GeoCoordinate{7.5, 60}};
  const auto result = lay_out(places, 7, kCanvas);
  ASSERT_TRUE(result.has_value()) << result.error();
  const MapFrame& map = result->map;
  // Both axes grow by 0.6 degrees at each end, which is 0.12 times the longitude span of 5: 5 -
  // 0.6 = 4.4 and 62 + 0.6 = 62.6.
  EXPECT_DOUBLE_EQ(map.lon_min, 4.4);
  EXPECT_DOUBLE_EQ(map.lon_max, 10.6);
  EXPECT_DOUBLE_EQ(map.lat_min, 57.4);
  EXPECT_DOUBLE_EQ(map.lat_max, 62.6);
  // The middle latitude is (57.4 + 62.6) / 2 = 60, whose cosine is one half. The comparison is
  // exact although the cosine computed in doubles can miss 0.5 by its last bit.
  EXPECT_EQ(map.x_scale, 0.5);
  // The map's origin is the north-west corner, because y grows downwards while latitude grows
  // upwards.
  EXPECT_EQ(map.lon0, map.lon_min);
  EXPECT_EQ(map.lat0, map.lat_max);
  EXPECT_EQ((std::vector<double>{map.x, map.y, map.width, map.height}),
            (std::vector<double>{0, 0, 1000, 800}));
  ASSERT_EQ(result->layout.positions.size(), 3u);
  // With nothing spread, each node sits where the map projects its coordinate.
  for (std::size_t i = 0; i < places.size(); ++i) {
    SCOPED_TRACE(i);
    expect_near_point(result->layout.positions[i],
                      map_frame_project(map, places[i]->first, places[i]->second));
  }
  // North is up, east is right.
  EXPECT_LT(result->layout.positions[1].second, result->layout.positions[0].second);
  EXPECT_GT(result->layout.positions[1].first, result->layout.positions[0].first);
  EXPECT_EQ(result->layout.label_sides, std::vector<LabelSide>(3, LabelSide::Below));
  EXPECT_TRUE(result->layout.islands.empty());
}

TEST(GeoLayout, ABoxIsCutAtTheWorldsEdge) {
  const auto result =
      lay_out({GeoCoordinate{-179.5, 89.0}, GeoCoordinate{179.0, -89.8}}, 7, kCanvas);
  ASSERT_TRUE(result.has_value());
  // The padding would carry the box past the world's limits on all four sides, so each side stops
  // at its limit.
  EXPECT_EQ(result->map.lon_min, -180);
  EXPECT_EQ(result->map.lon_max, 180);
  EXPECT_EQ(result->map.lat_min, -90);
  EXPECT_EQ(result->map.lat_max, 90);
  // The middle latitude is 0: no squeeze.
  EXPECT_EQ(result->map.x_scale, 1);
}

TEST(GeoLayout, ASingleNodeIsCentredWithoutPreScaling) {
  const auto result = lay_out({GeoCoordinate{10.75, 59.9}}, 7, kCanvas);
  ASSERT_TRUE(result.has_value());
  // One node spans zero degrees, so the box takes half a degree on each side instead: 10.75 - 0.5
  // and 59.9 + 0.5.
  EXPECT_DOUBLE_EQ(result->map.lon_min, 10.25);
  EXPECT_DOUBLE_EQ(result->map.lat_max, 60.4);
  const MapFrame& map = result->map;
  // The raw point is in degrees from the north-west corner, with longitude squeezed and y flipped.
  // It goes into the fit as it is, and the equalities below demand the same scale and position to
  // the last bit.
  const std::vector<LayoutPoint> raw = {{(10.75 - map.lon_min) * map.x_scale, map.lat_max - 59.9}};
  const std::vector<double> radii = {7};
  const FrameFit fit = fit_to_frame(raw, radii, kCanvas, 0);
  EXPECT_EQ(result->map.scale, fit.scale);
  EXPECT_EQ(result->layout.positions[0], fit.positions[0]);
  EXPECT_DOUBLE_EQ(result->layout.positions[0].first, 500);
}

TEST(GeoLayout, NodesAtOnePlaceSpreadOnASquareSpiral) {
  // A narrow canvas, so that the side margin changes the fit.
  const LayoutFrame narrow{200, 800, 30};
  const Places places(3, GeoCoordinate{10, 60});
  const auto result = lay_out(places, 7, narrow);
  ASSERT_TRUE(result.has_value());
  const auto& at = result->layout.positions;
  // The spiral step is one diameter, 14. The first node keeps the place, the second takes cell (1,
  // -1) and the third cell (1, 0).
  EXPECT_EQ(at[1].first - at[0].first, 14);
  EXPECT_EQ(at[1].second - at[0].second, -14);
  EXPECT_EQ(at[2].first - at[0].first, 14);
  EXPECT_EQ(at[2].second - at[0].second, 0);
  const MapFrame& map = result->map;
  const std::vector<LayoutPoint> raw(3, {(10 - map.lon_min) * map.x_scale, map.lat_max - 60});
  const std::vector<double> radii(3, 7);
  // The side margin passed to the fit equals one spiral step, leaving room for the ring around the
  // place. The last check proves that the margin matters in this frame.
  const FrameFit with_margin = fit_to_frame(raw, radii, narrow, 14);
  EXPECT_EQ(at[0], with_margin.positions[0]);
  EXPECT_NE(at[0], fit_to_frame(raw, radii, narrow, 0).positions[0]);
}

// Ring r starts at its upper right corner (r, -r), runs down, left, up and back right, and holds
// 8r cells. Ring 1 is therefore n = 1 to 8, ring 2 is 9 to 24, and n = 25 opens ring 3. The order
// differs from spiral_cell, whose first step goes to (1, 0).
TEST(GeoLayout, SpiralCellsRunRingByRing) {
  using Cell = std::pair<std::int64_t, std::int64_t>;
  const std::vector<Cell> expected = {
      {1, -1}, {1, 0},   {1, 1},   {0, 1},   {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {2, -2},
      {2, -1}, {2, 0},   {2, 1},   {2, 2},   {1, 2},  {0, 2},  {-1, 2},  {-2, 2}, {-2, 1},
      {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {3, -3}};
  for (std::size_t n = 1; n <= expected.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(geo_spread_cell(n), expected[n - 1]);
  }
}

TEST(GeoLayout, NodesWithoutACoordinateSitInTheTray) {
  Places places(10);
  places.push_back(GeoCoordinate{10, 60});
  const auto result = lay_out(places, 6, kCanvas);
  ASSERT_TRUE(result.has_value());
  // The map gives up the tray's height: 800 - 92 = 708.
  EXPECT_EQ(result->map.y + result->map.height, 708);
  for (std::size_t k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    // Ten cells of 20 make a row of 200 centred on the canvas, from 400 to 600, so the first
    // cell's centre is at 410.
    EXPECT_EQ(result->layout.positions[k], (LayoutPoint{410 + 20.0 * static_cast<double>(k), 764}));
  }
  ASSERT_EQ(result->layout.islands.size(), 1u);
  const Island& tray = result->layout.islands.front();
  EXPECT_EQ(tray.members, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(tray.caption, "no coordinate");
  EXPECT_TRUE(tray.is_tray);
  // The placed node stays above the tray.
  EXPECT_LT(result->layout.positions[10].second, 708);
}

TEST(GeoLayout, ACrowdedTrayShrinksItsCells) {
  const GeoTray small = geo_tray_size(10, 6, kCanvas);
  EXPECT_EQ(small.cell, 20);
  // The row may use 1000 - 2 * 26 = 948 units, which hold 47 whole cells of 20.
  EXPECT_EQ(small.columns, 47u);
  EXPECT_EQ(small.height, 92);
  const GeoTray crowded = geo_tray_size(200, 6, LayoutFrame{600, 400, 0});
  // Full cells of 20 would give 27 columns and 8 rows, 160 units high. The height is held at 120,
  // or 0.3 * 400, of which 48 remain for cells, so the cell shrinks to about 11.47 by sharing 48 x
  // 548 among 200 nodes.
  EXPECT_DOUBLE_EQ(crowded.cell, std::sqrt(48.0 * 548 / 200));
  EXPECT_EQ(crowded.columns, 47u);
  EXPECT_EQ(crowded.height, 120);
  const GeoTray none = geo_tray_size(0, 6, kCanvas);
  EXPECT_EQ(none.height, 0);
  // Without tray nodes the height is 0 but the column count stays 1, so dividing by it remains
  // defined.
  EXPECT_EQ(none.columns, 1u);
}

TEST(GeoLayout, RefusesWhatItCannotPlace) {
  const auto nothing = lay_out(Places(4), 6, kCanvas);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(),
            "nothing in this view has a coordinate, so there is no map to draw. A node is "
            "placeable when its type declares a lat/lon location or a WKT geometry (`GET "
            "/api/describe` lists the types) and the node's own fields are not null.");
  const auto too_many = lay_out(Places(5001, GeoCoordinate{1, 2}), 6, kCanvas);
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error(),
            "a geographic layout of 5001 nodes is past the 5000 the renderer will place");
  // 5000 nodes at a single place are accepted: the bound counts nodes and does not look at
  // crowding.
  EXPECT_TRUE(lay_out(Places(5000, GeoCoordinate{1, 2}), 6, kCanvas).has_value());
  // Only the first min(coordinates, radii) nodes count.
  const Places places(5001, GeoCoordinate{1, 2});
  const std::vector<double> radii(3, 6);
  const auto counted = layout_geo(places, radii, kCanvas);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(counted->layout.positions.size(), 3u);
}

TEST(GeoLayout, TheSameInputsGiveTheSameBits) {
  Places places;
  for (int i = 0; i < 300; ++i) {
    if (i % 7 == 0) {
      places.emplace_back(std::nullopt);
    } else {
      // The pattern repeats after 13 * 11 = 143 indexes, so the 257 placed nodes must share places
      // and the spreading is exercised too. The other 43 nodes fill the tray.
      places.emplace_back(GeoCoordinate{-20 + (i % 13) * 3.25, 35 + (i % 11) * 2.5});
    }
  }
  const auto first = lay_out(places, 8, kCanvas);
  const auto second = lay_out(places, 8, kCanvas);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->layout.positions, second->layout.positions);
  EXPECT_EQ(first->map, second->map);
  for (const auto& [x, y] : first->layout.positions) {
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    EXPECT_TRUE(x >= 0 && x <= 1000 && y >= 0 && y <= 800) << x << ", " << y;
  }
}

}  // namespace
}  // namespace geo_layout_tests
}  // namespace tarnel::visual
