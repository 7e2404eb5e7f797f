/*
 * Checks the force-directed layout from its parts up to whole runs: the constants, the seeded
 * jitter, the spiral walk and two forms of repulsion come first, then calls of layout_force. Equal
 * inputs with an equal seed must give the same bits, so positions are compared exactly, and a
 * tolerance appears just where sums may round differently. The helpers build their inputs by
 * arithmetic and SplitMix64, so a failure repeats on the next run. A call of layout_force yields
 * either positions or an error text, and both outcomes are covered.
 */
#include "visual-core/render/layout/force_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnel::visual {
namespace force_layout_tests {
namespace {

TEST(ForceConstants, SpacingIterationsAndGravity) {
  // 390 is 0.78 times 500, and 500 is sqrt(2000 * 1250 / 10): the header of 100 is not taken off
  // the area.
  EXPECT_DOUBLE_EQ(force_constants(10, LayoutFrame{2000, 1250, 100}).k, 390);
  // The step count drops between 700 and 701 nodes, so the two calls pin both sides of that
  // boundary.
  EXPECT_EQ(force_constants(700, LayoutFrame{2000, 1250, 0}).iterations, 600u);
  EXPECT_EQ(force_constants(701, LayoutFrame{2000, 1250, 0}).iterations, 260u);
  const ForceConstants wide = force_constants(10, LayoutFrame{2000, 1000, 0});
  // Gravity is stronger along the short side, in proportion to the aspect: 0.24 = 0.12 * 2000 /
  // 1000. The tall frame below swaps the two values.
  EXPECT_DOUBLE_EQ(wide.gravity_x, 0.12);
  EXPECT_DOUBLE_EQ(wide.gravity_y, 0.24);
  EXPECT_DOUBLE_EQ(wide.start_step, 100);
  const ForceConstants tall = force_constants(10, LayoutFrame{1000, 2000, 0});
  EXPECT_DOUBLE_EQ(tall.gravity_x, 0.24);
  EXPECT_DOUBLE_EQ(tall.gravity_y, 0.12);
}

TEST(ForceJitter, SplitMixOfTheSeedInTwelfthPowerUnits) {
  struct Case {
    std::uint64_t seed;
    std::size_t node;
    std::pair<std::int64_t, std::int64_t> expected;
  };
  const Case cases[] = {{0, 0, {-732, 972}}, {0, 1, {-720, 1409}}, {42, 1, {-4, -445}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " node " << c.node);
    EXPECT_EQ(force_jitter_units(c.seed, c.node), c.expected);
  }
  // The published first output of SplitMix64 from state 0.
  EXPECT_EQ(splitmix64(0), 0xE220A8397B1DCDAFULL);
  // 1433 units of 1/4096 are just under 0.35, the largest jitter allowed on either axis in either
  // direction.
  for (std::size_t i = 0; i < 200; ++i) {
    const auto [x, y] = force_jitter_units(7, i);
    EXPECT_LE(std::max(std::abs(x), std::abs(y)), 1433);
  }
}

// The legs have lengths 1, 1, 2, 2, 3, with y growing downwards: one step right to (1, 0), one
// down to (1, 1), two left to (-1, 1), two up to (-1, -1), then three right to (2, -1).
TEST(SpiralCell, WalksRightDownLeftUpInGrowingLegs) {
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(spiral_cell(i), expected[i]) << i;
}

// Positions scattered by SplitMix64 in a square of `side`.
std::vector<LayoutPoint> scattered(std::size_t n, double side) {
  std::vector<LayoutPoint> positions;
  for (std::size_t i = 0; i < n; ++i) {
    // Node i takes the outputs of states 2i and 2i + 1, so x and y never share a draw. The
    // remainder is below 100000, which keeps a coordinate in [0, side) in steps of side / 100000.
    positions.emplace_back(static_cast<double>(splitmix64(2 * i) % 100000) / 100000 * side,
                           static_cast<double>(splitmix64(2 * i + 1) % 100000) / 100000 * side);
  }
  return positions;
}

TEST(ForceRepulsion, TheTwoFormsAgreeWithinRounding) {
  std::vector<LayoutPoint> positions = scattered(300, 1000);
  positions[7] = positions[3];    // coincident, odd sum: along y
  positions[12] = positions[10];  // coincident, even sum: along x
  const std::vector<double> radii(positions.size(), 6);
  const double k = 60;
  std::vector<LayoutPoint> all(positions.size()), grid(positions.size());
  force_repulsion_all_pairs(positions, radii, k, all);
  force_repulsion_grid(positions, radii, k, grid);
  double largest = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    largest = std::max({largest, std::abs(all[i].first), std::abs(all[i].second)});
    // The two forms may add the same pushes in a different order, so the last bits can differ. The
    // bound is relative for large sums and stays at about 1e-9 for sums near zero.
    EXPECT_NEAR(grid[i].first, all[i].first, 1e-9 * (1 + std::abs(all[i].first))) << i;
    EXPECT_NEAR(grid[i].second, all[i].second, 1e-9 * (1 + std::abs(all[i].second))) << i;
  }
  // Both result vectors start as zeros, so without this check two forms that wrote nothing would
  // agree perfectly.
  EXPECT_GT(largest, 0);
}

// Nodes at one point have no direction between them, so the rule supplies one. With k = 10, node 1
// gets -10 in y from node 0 and +10 in y from node 2, which cancel, while nodes 0 and 2 keep one
// push on each axis.
TEST(ForceRepulsion, CoincidentPairsPushAlongTheParityOfTheirIndexes) {
  const std::vector<LayoutPoint> positions = {{0, 0}, {0, 0}, {0, 0}};
  const std::vector<double> radii = {6, 6, 6};
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "all pairs" : "grid");
    std::vector<LayoutPoint> d(3);
    (form == 0 ? force_repulsion_all_pairs : force_repulsion_grid)(positions, radii, 10, d);
    // 0-1 odd: y, 0-2 even: x, 1-2 odd: y; the lower index takes +k.
    EXPECT_EQ(d[0], (LayoutPoint{10, 10}));
    EXPECT_EQ(d[1], (LayoutPoint{0, 0}));
    EXPECT_EQ(d[2], (LayoutPoint{-10, -10}));
  }
}

std::vector<LayoutLink> ring_links(std::size_t n) {
  std::vector<LayoutLink> links;
  // The remainder closes the ring: for n = 10 the last link is (9, 0). With n = 1 the one link is
  // a self loop.
  for (std::size_t i = 0; i < n; ++i) links.emplace_back(i, (i + 1) % n);
  return links;
}

TEST(LayoutForce, SameInputsSameBitsAnotherSeedAnotherPicture) {
  const std::vector<double> radii(10, 6);
  const std::vector<LayoutLink> links = ring_links(10);
  const LayoutFrame frame{2000, 1250, 60};
  const auto first = layout_force(radii, links, frame, 5);
  const auto again = layout_force(radii, links, frame, 5);
  const auto other = layout_force(radii, links, frame, 6);
  ASSERT_TRUE(first.has_value() && again.has_value() && other.has_value());
  EXPECT_EQ(first->positions, again->positions);
  EXPECT_NE(first->positions, other->positions);
  ASSERT_EQ(first->positions.size(), 10u);
  EXPECT_EQ(first->label_sides, std::vector<LabelSide>(10, LabelSide::Below));
  EXPECT_TRUE(first->islands.empty());
  // Centres keep 26 units from the frame's edges, and the header of 60 pushes the upper bound
  // down: x lies in [26, 1974] and y in [86, 1224]. The 1e-9 allows for rounding.
  for (const auto& [x, y] : first->positions) {
    EXPECT_GE(x, 26 - 1e-9);
    EXPECT_LE(x, 2000 - 26 + 1e-9);
    EXPECT_GE(y, 60 + 26 - 1e-9);
    EXPECT_LE(y, 1250 - 26 + 1e-9);
  }
}

TEST(LayoutForce, SelfLoopsAndLinksToMissingNodesChangeNothing) {
  const std::vector<double> radii(10, 6);
  const std::vector<LayoutLink> links = ring_links(10);
  std::vector<LayoutLink> noisy = links;
  noisy.emplace_back(3, 3);
  // Index 99 lies past the ten nodes. Positions are compared exactly, so neither extra link may
  // alter even the rounding of a sum.
  noisy.emplace_back(0, 99);
  const LayoutFrame frame{1000, 800, 0};
  EXPECT_EQ(layout_force(radii, links, frame, 1)->positions,
            layout_force(radii, noisy, frame, 1)->positions);
}

TEST(LayoutForce, ZeroAndOneNodeNeedNoSimulation) {
  const LayoutFrame frame{1000, 800, 100};
  const auto none = layout_force({}, {}, frame, 0);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->positions.empty());
  EXPECT_TRUE(none->label_sides.empty());
  const auto one = layout_force(std::vector<double>{6}, {}, frame, 0);
  ASSERT_TRUE(one.has_value());
  // The lone node goes to the middle of the area under the header: x = 1000 / 2 and y = 100 + (800
  // - 100) / 2 = 450.
  EXPECT_EQ(one->positions, (std::vector<LayoutPoint>{{500, 450}}));
  EXPECT_EQ(one->label_sides, std::vector<LabelSide>{LabelSide::Below});
}

// There are no links here, so the shape comes from repulsion, gravity and the frame. At 2000 x
// 1000 the vertical gravity is twice the horizontal one, which flattens the cloud.
TEST(LayoutForce, TheWideFrameSpreadsTheCloudWide) {
  const std::vector<double> radii(60, 6);
  const auto result = layout_force(radii, {}, LayoutFrame{2000, 1000, 0}, 3);
  ASSERT_TRUE(result.has_value());
  double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
  for (const auto& [x, y] : result->positions) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  EXPECT_GT(max_x - min_x, max_y - min_y);
}

TEST(LayoutForce, TheNodeLimit) {
  const std::vector<double> over(5001, 6);
  const auto refused = layout_force(over, {}, LayoutFrame{1000, 800, 0}, 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "a render lays out at most 5000 nodes (the D5 response bound); this request carries "
            "5001. Narrow the query or lower --limit.");
  // Exactly 5000 nodes are still accepted, and the positions must stay finite in a crowd of that
  // size.
  const std::vector<double> bound(5000, 6);
  const auto laid = layout_force(bound, {}, LayoutFrame{4000, 3000, 0}, 0);
  ASSERT_TRUE(laid.has_value());
  EXPECT_EQ(laid->positions.size(), 5000u);
  for (const auto& [x, y] : laid->positions) EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(LayoutForce, ASetStopFlagEndsTheLayoutAndAnUnsetOneChangesNothing) {
  const std::vector<double> radii(40, 6.0);
  std::vector<LayoutLink> links;
  for (std::size_t i = 1; i < radii.size(); ++i) links.emplace_back(i - 1, i);
  const LayoutFrame frame{800, 600, 0};
  const auto plain = layout_force(radii, links, frame, 7);
  ASSERT_TRUE(plain.has_value());
  const engine::CancelFlag flag;
  // An unset flag must not disturb the arithmetic, so this run has to match the one without a stop
  // argument exactly. It comes before cancel() because both runs share the flag.
  const auto unset = layout_force(radii, links, frame, 7, DrawStop{flag});
  ASSERT_TRUE(unset.has_value());
  EXPECT_EQ(unset->positions, plain->positions);
  flag.cancel();
  const auto stopped = layout_force(radii, links, frame, 7, DrawStop{flag});
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "Query cancelled");
}

}  // namespace
}  // namespace force_layout_tests
}  // namespace tarnel::visual
