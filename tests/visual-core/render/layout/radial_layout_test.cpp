/*
 * Checks layout_radial, which puts a seed node in the middle and the other nodes on rings by hop
 * count. The geometric tests build raw positions by hand around (0, 0), pass them through
 * fit_to_frame and compare within 1e-9, so what they pin down is ring radius, angle, order and
 * stretch rather than the fitting itself. Others measure distances from the fitted seed, where the
 * frame's shift drops out. The remaining tests cover refused input, empty and single-node scenes,
 * and exact repeatability.
 */
#include "visual-core/render/layout/radial_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tarnel::visual {
namespace radial_layout_tests {
namespace {

constexpr double kPi = std::numbers::pi;
const LayoutFrame kSquare{1000, 1000, 0};

// Node 0 is the hub and nodes 1 to `spokes` hang off it, so a caller needs `spokes` + 1 radii and
// groups: star(8) goes with vectors of nine.
std::vector<LayoutLink> star(std::size_t spokes) {
  std::vector<LayoutLink> links;
  for (std::size_t v = 1; v <= spokes; ++v) links.emplace_back(0, v);
  return links;
}

// The raw ring position at `theta` on radius `radius`, as the kernel rounds it.
LayoutPoint on_ring(double radius, double theta) {
  // The cosine and sine are rounded before the radius is applied. Leaving them unrounded, or
  // rounding the product instead, would move points by more than the 1e-9 the callers allow.
  return {radius * round_4096(std::cos(theta)), radius * round_4096(std::sin(theta))};
}

TEST(RadialLayout, StarOfEightOnOneRingFromMinusSixtySevenAndAHalfDegrees) {
  const std::vector<double> radii(9, 6);
  const std::vector<std::uint32_t> groups(9, 0);
  const auto result = layout_radial(radii, star(8), 0, groups, kSquare);
  ASSERT_TRUE(result.has_value()) << result.error();
  std::vector<LayoutPoint> raw(9, LayoutPoint{0, 0});
  // Member k sits in the middle of its eighth of the circle, hence the + 0.5: k = 0 gives -90 +
  // 22.5 = -67.5 degrees and k = 7 gives 247.5. Raw index 0 stays at the origin for the seed.
  for (std::size_t k = 0; k < 8; ++k) raw[k + 1] = on_ring(102, -kPi / 2 + (k + 0.5) * 2 * kPi / 8);
  const FrameFit expected = fit_to_frame(raw, radii, kSquare, 0);
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(result->positions[i].first, expected.positions[i].first, 1e-9);
    EXPECT_NEAR(result->positions[i].second, expected.positions[i].second, 1e-9);
  }
  const auto [sx, sy] = result->positions[0];
  const auto [x1, y1] = result->positions[1];
  // The angle is measured from the fitted seed, so shifting and evenly scaling the drawing leave
  // it alone. The tolerance of 0.02 degrees absorbs the rounded cosine and sine.
  EXPECT_NEAR(std::atan2(y1 - sy, x1 - sx) * 180 / kPi, -67.5, 0.02);
  EXPECT_EQ(result->label_sides[0], LabelSide::Below);
  EXPECT_TRUE(result->islands.empty());
}

TEST(RadialLayout, TwoGroupsOfFourGetOneGapOfFortyOnePointSix) {
  const std::vector<double> radii(9, 6);
  // Nodes 1-4 in group 1, 5-8 in group 0: equal counts, so group 0 runs first.
  const std::vector<std::uint32_t> groups = {0, 1, 1, 1, 1, 0, 0, 0, 0};
  const auto result = layout_radial(radii, star(8), 0, groups, kSquare);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The eight members claim 26 each, 208 in all, and the gap between groups is 1.6 times that mean
  // share: 1.6 x 26 = 41.6.
  const double gap = 1.6 * 208 / 8;
  EXPECT_DOUBLE_EQ(gap, 41.6);
  // Pixels of arc per unit claimed: 640.9 / 249.6 is about 2.57, which spreads the members and the
  // gap over the full circumference.
  const double unit = 2 * kPi * 102 / (208 + gap);
  const std::size_t order[] = {5, 6, 7, 8, 1, 2, 3, 4};
  std::vector<LayoutPoint> raw(9, LayoutPoint{0, 0});
  double arc = 0;
  for (std::size_t j = 0; j < 8; ++j) {
    // The gap goes in once, before the first member of the second group. None is added after the
    // last member, where the circle closes.
    if (j == 4) arc += gap * unit;
    // `arc` is where the member's slot begins and 13 units is half its width, so the node lands in
    // the slot's middle. Dividing by 102 turns arc length into an angle.
    raw[order[j]] = on_ring(102, (13 * unit + arc) / 102 - kPi / 2);
    arc += 26 * unit;
  }
  // One gap only: the members and that gap fill the whole circle.
  EXPECT_NEAR(arc, 2 * kPi * 102, 1e-9);
  const FrameFit expected = fit_to_frame(raw, radii, kSquare, 0);
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(result->positions[i].first, expected.positions[i].first, 1e-9);
    EXPECT_NEAR(result->positions[i].second, expected.positions[i].second, 1e-9);
  }
}

TEST(RadialLayout, FortyNodesSpillIntoTwoSubRings) {
  // 40 members at 26 each claim 1040. One ring of radius 102 offers 640.9, too little; adding a
  // second at 102 + 34 = 136 brings the total to 1495.4.
  EXPECT_EQ(sub_ring_count(102, 34, 1040), 2u);
  EXPECT_NEAR(2 * kPi * 102, 640.9, 0.05);
  EXPECT_NEAR(2 * kPi * 136, 854.5, 0.05);
  const std::vector<double> radii(41, 6);
  const std::vector<std::uint32_t> groups(41, 0);
  const auto result = layout_radial(radii, star(40), 0, groups, kSquare);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The share of the inner sub-ring is 640.9 x 1040 / 1495.4 = 445.7: 18 members of 26 reach it.
  const auto [sx, sy] = result->positions[0];
  // Node 1 is on the inner sub-ring, so its distance gives the fitted scale. Dividing by it lets
  // the loop compare plain radius ratios.
  const double inner =
      std::hypot(result->positions[1].first - sx, result->positions[1].second - sy);
  for (std::size_t i = 1; i <= 40; ++i) {
    SCOPED_TRACE(i);
    const double d = std::hypot(result->positions[i].first - sx, result->positions[i].second - sy);
    // The eighteenth member starts at 17 x 26 = 442, still under 445.7, while the nineteenth
    // starts at 468 and goes to the outer sub-ring.
    EXPECT_NEAR(d / inner, i <= 18 ? 1.0 : 136.0 / 102.0, 1e-3);
  }
}

TEST(RadialLayout, Failures) {
  const std::vector<double> five(5, 6);
  // Five nodes allow seeds 0 to 4. The refusal comes even though there are no links to follow from
  // the seed.
  const auto bad_seed = layout_radial(five, {}, 7, std::vector<std::uint32_t>(5, 0), kSquare);
  ASSERT_FALSE(bad_seed.has_value());
  EXPECT_EQ(bad_seed.error(), "the layout was handed seed 7 for a scene of 5 nodes");
  // One node over the limit is the smallest count that must be refused.
  const std::vector<double> many(kMaxLayoutNodes + 1, 6);
  const auto too_many =
      layout_radial(many, {}, 0, std::vector<std::uint32_t>(many.size(), 0), kSquare);
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error(), layout_node_limit_text(kMaxLayoutNodes + 1));
  // With no nodes even seed 0 is out of range, yet this is a success with no positions, not a seed
  // error.
  const auto empty = layout_radial({}, {}, 0, {}, kSquare);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->positions.empty());
}

TEST(RadialLayout, OneNodeIsCentredBelow) {
  const std::vector<double> radii = {6};
  const auto result = layout_radial(radii, {}, 0, std::vector<std::uint32_t>{0}, kSquare);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->positions.size(), 1u);
  // Exact equality works here because a lone node stays at the origin and no ring arithmetic is
  // involved.
  EXPECT_EQ(result->positions,
            fit_to_frame(std::vector<LayoutPoint>{{0, 0}}, radii, kSquare, 0).positions);
  EXPECT_EQ(result->label_sides[0], LabelSide::Below);
}

TEST(RadialLayout, UnreachedNodeLandsOnTheOutermostRing) {
  // 0 - 1 - 2 and a lone node 3: hops 0, 1, 2 and 3.
  const std::vector<double> radii(4, 6);
  // The last two links must be ignored rather than refused: {9, 2} names a node outside the scene
  // and {2, 2} is a self-loop. Neither gives node 3 a path to the seed.
  const std::vector<LayoutLink> links = {{0, 1}, {1, 2}, {9, 2}, {2, 2}};
  const auto result = layout_radial(radii, links, 0, std::vector<std::uint32_t>(4, 0), kSquare);
  ASSERT_TRUE(result.has_value());
  const auto [sx, sy] = result->positions[0];
  double previous = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    const double d = std::hypot(result->positions[i].first - sx, result->positions[i].second - sy);
    // Each node must be over one pixel farther out than the one before. Node 3 has no path, so it
    // goes one ring beyond the farthest reached node.
    EXPECT_GT(d, previous + 1);
    previous = d;
  }
}

TEST(RadialLayout, WideFrameStretchesAndKeepsSideMargins) {
  const std::vector<double> radii(9, 6);
  const LayoutFrame wide{2000, 1250, 0};
  const auto result = layout_radial(radii, star(8), 0, std::vector<std::uint32_t>(9, 0), wide);
  ASSERT_TRUE(result.has_value());
  // Usable width over usable height: 2000 - 2 x 126 = 1748 and 1250 - 2 x 26 = 1198. Only x is
  // stretched, by about 1.46, so the rings become ellipses.
  const double stretch = 1748.0 / 1198.0;
  std::vector<LayoutPoint> raw(9, LayoutPoint{0, 0});
  for (std::size_t k = 0; k < 8; ++k) {
    const auto [x, y] = on_ring(102, -kPi / 2 + (k + 0.5) * 2 * kPi / 8);
    raw[k + 1] = {stretch * x, y};
  }
  const FrameFit expected = fit_to_frame(raw, radii, wide, 100);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NEAR(result->positions[i].first, expected.positions[i].first, 1e-9);
    EXPECT_NEAR(result->positions[i].second, expected.positions[i].second, 1e-9);
    // The side margin is the 100 passed to fit_to_frame plus 26, measured to the node's edge
    // rather than its centre.
    EXPECT_GE(result->positions[i].first - radii[i], 126 - 1e-9);
    EXPECT_LE(result->positions[i].first + radii[i], 2000 - 126 + 1e-9);
  }
}

TEST(RadialLayout, SameInputsSameBits) {
  std::vector<LayoutLink> links = star(30);
  // Hangs nodes 31 to 79 on the star in a scattered but fixed pattern: 32 joins 224 % 31 = 7,
  // while 31 and 62 join the seed itself.
  for (std::size_t v = 31; v < 80; ++v) links.emplace_back(v, (v * 7) % 31);
  const std::vector<double> radii(80, 7);
  std::vector<std::uint32_t> groups(80);
  for (std::size_t i = 0; i < 80; ++i) groups[i] = static_cast<std::uint32_t>(i % 3);
  const auto a = layout_radial(radii, links, 0, groups, LayoutFrame{1600, 900, 40});
  const auto b = layout_radial(radii, links, 0, groups, LayoutFrame{1600, 900, 40});
  ASSERT_TRUE(a.has_value() && b.has_value());
  // Compared without a tolerance, so a result that depended on hash order or uninitialised memory
  // could show up here.
  EXPECT_EQ(a->positions, b->positions);
  EXPECT_EQ(a->label_sides, b->label_sides);
}

}  // namespace
}  // namespace radial_layout_tests
}  // namespace tarnel::visual
