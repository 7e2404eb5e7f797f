/*
 * Checks the helpers that the layouts share: fitting positions into a frame, pushing overlapping
 * circles apart, choosing label sides, rounding, sort orders and neighbour lists. The fit scales a
 * box around circles and their label room; overlap resolution then works in frame units on
 * positions it changes in place. Ties, zero distances, NaN and links to absent nodes have fixed
 * outcomes here, because a layout must come out the same on each run.
 */
#include "visual-core/render/layout/layout_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tarnel::visual {
namespace layout_frame_tests {
namespace {

TEST(FitToFrame, OneNodeLandsInTheCentreWithItsLabelRoomBelow) {
  const std::vector<LayoutPoint> positions = {{3, 4}};
  const std::vector<double> radii = {6};
  const FrameFit fit = fit_to_frame(positions, radii, LayoutFrame{1000, 800, 0}, 0);
  // The box is 12 wide and 12 + 26 = 38 high with the label room. The width would allow 948 / 12 =
  // 79 and the height 748 / 38, and the smaller scale wins.
  EXPECT_DOUBLE_EQ(fit.scale, 748.0 / 38.0);
  EXPECT_NEAR(fit.scale, 19.68, 0.005);
  ASSERT_EQ(fit.positions.size(), 1u);
  EXPECT_DOUBLE_EQ(fit.positions[0].first, 500);
  // The box (12 x 38) fills the 748 rows below the 26-unit rim; the circle sits at its top.
  EXPECT_DOUBLE_EQ(fit.positions[0].second, 26 + 6 * fit.scale);
  // The corner is the centre minus the radius, (3 - 6, 4 - 6), in input coordinates and not in the
  // frame's.
  EXPECT_EQ(fit.min_corner, (LayoutPoint{-3, -2}));
}

TEST(FitToFrame, TheSideMarginKeepsBothSidesClear) {
  const std::vector<LayoutPoint> positions = {{0, 0}, {1000, 0}};
  const std::vector<double> radii = {6, 6};
  const FrameFit fit = fit_to_frame(positions, radii, LayoutFrame{1000, 800, 40}, 100);
  // The margin adds to the rim: 26 + 100 = 126 on each side. That leaves 748 columns for a box
  // 1012 wide, so the scale is about 0.74, and it applies to the radii as well.
  EXPECT_DOUBLE_EQ(fit.positions[0].first - 6 * fit.scale, 126);
  EXPECT_DOUBLE_EQ(fit.positions[1].first + 6 * fit.scale, 1000 - 126);
  EXPECT_GE(fit.positions[0].second - 6 * fit.scale, 40 + 26 - 1e-9);
}

TEST(FitToFrame, PositionsBeyondTheRadiiAreTransformedToo) {
  // The third point has no radius, so it does not widen the box, but it still gets the same
  // transform, (p - min_corner) * scale + offset. It may therefore land outside the frame.
  const std::vector<LayoutPoint> positions = {{0, 0}, {10, 0}, {500, 500}};
  const std::vector<double> radii = {5, 5};
  const FrameFit fit = fit_to_frame(positions, radii, LayoutFrame{400, 300, 0}, 0);
  ASSERT_EQ(fit.positions.size(), 3u);
  EXPECT_EQ(fit.min_corner, (LayoutPoint{-5, -5}));
  EXPECT_DOUBLE_EQ(fit.positions[2].first, 505 * fit.scale + fit.offset.first);
  const FrameFit none = fit_to_frame({}, {}, LayoutFrame{400, 300, 0}, 0);
  EXPECT_TRUE(none.positions.empty());
  // Without circles the box counts as one unit, so the scale is the smaller usable side, 300 - 52
  // = 248.
  EXPECT_DOUBLE_EQ(none.scale, 248.0);
}

TEST(ResolveOverlaps, CoincidentNodesSeparateAlongTheParityOfTheirIndexes) {
  std::vector<LayoutPoint> positions = {{500, 400}, {500, 400}, {100, 100}};
  const std::vector<double> radii = {6, 6, 6};
  // The wanted distance is 6 + 6 + 1.5 = 13.5, and each node moves by half of it. The lower index
  // goes towards smaller coordinates; the third node is clear of both and stays.
  resolve_overlaps(positions, radii, LayoutFrame{1000, 800, 0});
  // 0 + 1 is odd: along y, 6.75 each; the second pass finds them 13.5 apart and stops.
  EXPECT_EQ(positions[0], (LayoutPoint{500, 393.25}));
  EXPECT_EQ(positions[1], (LayoutPoint{500, 406.75}));
  EXPECT_EQ(positions[2], (LayoutPoint{100, 100}));

  // The pair is now 0 and 2, an even sum, so the same push runs along x.
  std::vector<LayoutPoint> even = {{500, 400}, {100, 100}, {500, 400}};
  resolve_overlaps(even, radii, LayoutFrame{1000, 800, 0});
  EXPECT_EQ(even[0], (LayoutPoint{493.25, 400}));
  EXPECT_EQ(even[2], (LayoutPoint{506.75, 400}));
}

TEST(ResolveOverlaps, ClampsIntoTheFrameBelowTheHeader) {
  std::vector<LayoutPoint> positions = {{-50, -50}, {2000, 2000}};
  const std::vector<double> radii = {10, 4};
  resolve_overlaps(positions, radii, LayoutFrame{1000, 800, 30});
  // A centre stays one radius from the edges, and the header counts as the upper edge: y = 30 + 10
  // = 40. The 26-unit rim of the fit plays no part here.
  EXPECT_EQ(positions[0], (LayoutPoint{10, 40}));
  EXPECT_EQ(positions[1], (LayoutPoint{996, 796}));
  std::vector<LayoutPoint> single = {{-50, -50}};
  resolve_overlaps(single, std::vector<double>{10}, LayoutFrame{1000, 800, 30});
  // A single node is left as it is, even outside the frame: with no pair to resolve, there is no
  // clamping either.
  EXPECT_EQ(single[0], (LayoutPoint{-50, -50}));
}

// The pushes of one pass can reopen small overlaps elsewhere; after the passes only slivers are
// left of a crowd stacked within a few units.
TEST(ResolveOverlaps, SeparatesACrowdToSlivers) {
  std::vector<LayoutPoint> positions;
  std::vector<double> radii;
  for (int i = 0; i < 40; ++i) {
    // The offsets repeat after 35 indexes, so nodes 0 to 4 coincide with nodes 35 to 39, and the
    // crowd mixes exact coincidence with plain overlap.
    positions.emplace_back(300 + (i % 7), 300 + (i % 5));
    radii.push_back(4 + i % 3);
  }
  resolve_overlaps(positions, radii, LayoutFrame{1000, 800, 0});
  for (std::size_t i = 0; i < positions.size(); ++i) {
    for (std::size_t j = i + 1; j < positions.size(); ++j) {
      const double d = std::hypot(positions[i].first - positions[j].first,
                                  positions[i].second - positions[j].second);
      EXPECT_GE(d, radii[i] + radii[j] + 1.5 - 0.01) << i << " " << j;
    }
  }
}

TEST(LabelSideOf, SteepPositionsGoAboveOrBelow) {
  struct Case {
    double x, y;
    LabelSide expected;
  };
  // The slope decides: at 7 to 1 the label still goes to the side, at 8 to 1 it goes below.
  // Negative y is above, and x = 0 without a slope counts as right.
  const Case cases[] = {
      {1, -10, LabelSide::Above}, {1, 5, LabelSide::Right}, {-3, 0, LabelSide::Left},
      {0, 0, LabelSide::Right},   {1, 8, LabelSide::Below}, {-1, 7, LabelSide::Left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(label_side_of(c.x, c.y), c.expected);
  }
}

TEST(Round4096, RoundsHalvesAwayFromZero) {
  // The unit is a power of two, so these products are exact and the halves are true ties. 2.5
  // gives 3, where rounding to even would give 2.
  const double unit = 1.0 / 4096;
  EXPECT_EQ(round_4096(0.5 * unit), unit);
  EXPECT_EQ(round_4096(-0.5 * unit), -unit);
  EXPECT_EQ(round_4096(1.25 * unit), unit);
  EXPECT_EQ(round_4096(2.5 * unit), 3 * unit);
  EXPECT_EQ(round_4096(std::cos(0.0)), 1.0);
  EXPECT_EQ(round_4096(0.7071067811865476), 2896 * unit);
}

// Converting NaN or a value out of range to an integer is undefined in C++, so the function must
// settle these cases before it casts. -1.5 gives -2, where a cast alone would give -1.
TEST(SaturatingFloor, NanIsZeroAndTheEndsSaturate) {
  EXPECT_EQ(saturating_floor(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(saturating_floor(-1.5), -2);
  EXPECT_EQ(saturating_floor(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_floor(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(LayoutNodeLimitText, NamesTheBoundAndTheCount) {
  EXPECT_EQ(layout_node_limit_text(5001),
            "a render lays out at most 5000 nodes (the D5 response bound); this request carries "
            "5001. Narrow the query or lower --limit.");
}

TEST(MemberOrders, SortByTheirKeysThenGroupThenIndex) {
  std::vector<std::size_t> nodes = {0, 1, 2, 3, 4, 5};
  const std::vector<double> parent_angle = {0.5, 0.0, -0.0, 0.5, -1.0, 0.5};
  const std::vector<std::uint32_t> groups = {1, 0, 0, 0, 2, 1};
  std::ranges::sort(nodes, [&](std::size_t a, std::size_t b) {
    return parent_angle_order(a, b, parent_angle, groups);
  });
  // -0.0 sorts before 0.0, so node 2 precedes node 1 despite its higher index. Among the three
  // nodes at 0.5, group 0 puts node 3 first, and the index orders nodes 0 and 5.
  EXPECT_EQ(nodes, (std::vector<std::size_t>{4, 2, 1, 3, 0, 5}));

  const std::vector<std::size_t> ring_group_size = {3, 2, 1};
  std::ranges::sort(nodes, [&](std::size_t a, std::size_t b) {
    return group_size_order(a, b, groups, ring_group_size);
  });
  // Larger groups come first: group 0 with 3 nodes, group 1 with 2, group 2 with 1. The sort is
  // not stable, so the order inside a group has to come from the index in the comparison.
  EXPECT_EQ(nodes, (std::vector<std::size_t>{1, 2, 3, 0, 5, 4}));

  const std::vector<std::optional<double>> anchor = {std::nullopt, 2.0,          -0.0,
                                                     0.0,          std::nullopt, 2.0};
  std::ranges::sort(nodes,
                    [&](std::size_t a, std::size_t b) { return anchor_angle_order(a, b, anchor); });
  // Nodes without an anchor go last, and equal anchors fall back to the index.
  EXPECT_EQ(nodes, (std::vector<std::size_t>{2, 3, 1, 5, 0, 4}));
}

TEST(AdjacencyLists, DistinctNeighboursAscending) {
  // The pair 0-2 appears in both directions but counts once, the self loop (3, 3) is dropped, and
  // (1, 9) is ignored because 9 is past the four nodes.
  const std::vector<LayoutLink> links = {{2, 0}, {0, 2}, {0, 1}, {3, 3}, {1, 9}, {2, 1}};
  const auto lists = adjacency_lists(4, links);
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0], (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(lists[1], (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(lists[2], (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(lists[3].empty());
}

}  // namespace
}  // namespace layout_frame_tests
}  // namespace tarnel::visual
