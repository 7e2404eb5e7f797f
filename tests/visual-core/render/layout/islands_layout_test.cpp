/*
 * Checks the layout that gives each linked group of nodes its own island and collects lone nodes
 * in a tray. A membership list assigns nodes to islands; each island gets a kernel chosen by its
 * shape, its box is packed with the others, and the result is fitted to the frame. The tests cover
 * the order of islands, the choice of kernel, the two-ring sizes, the seeds, the retries with
 * smaller units and the packing. The link helpers place their shapes at an offset, so several
 * islands can share one index range.
 */
#include "visual-core/render/layout/islands_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "visual-core/render/layout/force_layout.h"

namespace tarnel::visual {
namespace islands_layout_tests {
namespace {

const LayoutFrame kWide{2000, 1250, 0};

// Complete bipartite links between nodes [0, left) and [left, left + right), offset by `from`.
std::vector<LayoutLink> complete_bipartite(std::size_t from, std::size_t left, std::size_t right) {
  std::vector<LayoutLink> links;
  for (std::size_t a = 0; a < left; ++a) {
    // The right side begins at from + left, so (0, 4, 6) links nodes 0 to 3 with nodes 4 to 9, 24
    // links in all.
    for (std::size_t b = 0; b < right; ++b) links.emplace_back(from + a, from + left + b);
  }
  return links;
}

// A cycle through [from, from + count).
void add_cycle(std::vector<LayoutLink>& links, std::size_t from, std::size_t count) {
  // The remainder applies to the offset within the cycle and not to the node index: from = 3 and
  // count = 4 end with the link (6, 3).
  for (std::size_t i = 0; i < count; ++i) links.emplace_back(from + i, from + (i + 1) % count);
}

// The half-open run [from, to) in ascending order, the order in which the tests expect island
// members; it is empty when from is not below to.
std::vector<std::size_t> range(std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST(IslandsLayout, SinglesOnlyMakeOneTrayGrid) {
  const std::vector<double> radii(7, 6);
  // Membership runs against the node order, yet the tray must list its members by node index.
  const std::vector<std::uint32_t> membership = {6, 5, 4, 3, 2, 1, 0};
  const auto result = layout_islands(radii, {}, membership, 7, {}, kWide, 1);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->islands.size(), 1u);
  EXPECT_EQ(result->islands[0], (Island{range(0, 7), std::nullopt, true}));
  // ceil(1.4 sqrt 7) = 4 columns, two rows: node 4 sits under node 0.
  std::set<double> xs, ys;
  for (const auto& [x, y] : result->positions) {
    xs.insert(x);
    ys.insert(y);
  }
  EXPECT_EQ(xs.size(), 4u);
  EXPECT_EQ(ys.size(), 2u);
  EXPECT_DOUBLE_EQ(result->positions[4].first, result->positions[0].first);
  EXPECT_GT(result->positions[4].second, result->positions[0].second);
  for (LabelSide side : result->label_sides) EXPECT_EQ(side, LabelSide::Below);
}

TEST(IslandsLayout, TwoIslandsAndATrayKeepTheirOrder) {
  // Island 0: nodes 0-2 (3 nodes), island 1: nodes 3-6 (4 nodes), node 7 alone, node 8 in none.
  const std::vector<double> radii(9, 6);
  // Index 9 is past the three islands, so node 8 belongs to none and must not show up in the tray
  // either. Island 2 has node 7 alone, which makes it a tray member.
  const std::vector<std::uint32_t> membership = {0, 0, 0, 1, 1, 1, 1, 2, 9};
  std::vector<LayoutLink> links;
  add_cycle(links, 0, 3);
  add_cycle(links, 3, 4);
  const auto result = layout_islands(radii, links, membership, 3, {}, kWide, 1);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->islands.size(), 3u);
  // The larger island comes first, although its number is higher, and the tray comes last.
  EXPECT_EQ(result->islands[0].members, range(3, 7));
  EXPECT_EQ(result->islands[1].members, range(0, 3));
  EXPECT_EQ(result->islands[2], (Island{{7}, std::nullopt, true}));
  EXPECT_FALSE(result->islands[0].is_tray);
}

TEST(IslandsLayout, IslandsSharingLinksAreNeighbours) {
  // A: 0-9, B: 10-15, C: 16-21, D: 22-26; links A-C 3, C-D 2, A-B 1.
  std::vector<std::uint32_t> membership;
  const std::size_t sizes[] = {10, 6, 6, 5};
  std::vector<LayoutLink> links;
  std::size_t from = 0;
  for (std::uint32_t island = 0; island < 4; ++island) {
    membership.insert(membership.end(), sizes[island], island);
    add_cycle(links, from, sizes[island]);
    from += sizes[island];
  }
  // The largest island, A, leads. C follows with 3 links to A against 1 for B, then D, whose 2
  // links to C beat B's single link to A. By size alone D, with 5 nodes, would have come last.
  for (const LayoutLink& l : {LayoutLink{0, 16}, {1, 17}, {2, 18}, {16, 22}, {17, 23}, {3, 10}}) {
    links.push_back(l);
  }
  const std::vector<double> radii(27, 6);
  const auto result = layout_islands(radii, links, membership, 4, {}, kWide, 1);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->islands.size(), 4u);
  EXPECT_EQ(result->islands[0].members, range(0, 10));
  EXPECT_EQ(result->islands[1].members, range(16, 22));
  EXPECT_EQ(result->islands[2].members, range(22, 27));
  EXPECT_EQ(result->islands[3].members, range(10, 16));
}

TEST(IslandKernel, ByShape) {
  std::vector<LayoutLink> k46 = complete_bipartite(0, 4, 6);
  EXPECT_EQ(k46.size(), 24u);
  std::vector<LayoutLink> k46_more = k46;
  // Nodes 4 and 5 are on the same side, so 0-4-5 becomes a triangle and the graph is no longer
  // two-sided.
  k46_more.emplace_back(4, 5);
  std::vector<LayoutLink> star;
  // The star is also K(1,9) on ten nodes, so this case shows that a hub gives the radial kernel
  // and not two rings.
  for (std::size_t v = 1; v < 10; ++v) star.emplace_back(0, v);
  struct Case {
    const char* name;
    std::size_t n;
    std::vector<LayoutLink> links;
    IslandKernel expected;
  };
  const Case cases[] = {
      {"K(4,6)", 10, k46, IslandKernel::TwoRing},
      {"K(4,6) and a link inside a side", 10, k46_more, IslandKernel::Force},
      {"K(3,6) has only nine nodes", 9, complete_bipartite(0, 3, 6), IslandKernel::Force},
      {"star of nine spokes", 10, star, IslandKernel::Radial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(island_kernel_for(c.n, c.links), c.expected);
  }
  const auto sides = bipartite_sides(10, k46);
  // The split gives both sides in ascending order. It is empty when a link joins two nodes of one
  // side, as the last check shows.
  ASSERT_TRUE(sides.has_value());
  EXPECT_EQ(sides->first, range(0, 4));
  EXPECT_EQ(sides->second, range(4, 10));
  EXPECT_FALSE(bipartite_sides(10, k46_more).has_value());
}

TEST(IslandsLayout, CompleteBipartiteIslandGetsTwoRingsWithTheSmallSideInside) {
  const std::vector<double> radii(10, 6);
  const std::vector<std::uint32_t> membership(10, 0);
  const auto result =
      layout_islands(radii, complete_bipartite(0, 4, 6), membership, 1, {}, kWide, 1);
  ASSERT_TRUE(result.has_value()) << result.error();
  const std::vector<double> inner(4, 6), outer(6, 6);
  // The sizes are in the island's own units, before packing and fitting. The extent is the outer
  // ring plus a radius: 174 + 6 = 180.
  const TwoRingSizes sizes = two_ring_sizes(inner, outer);
  EXPECT_DOUBLE_EQ(sizes.inner_radius, 96);
  EXPECT_DOUBLE_EQ(sizes.base, 174);
  EXPECT_DOUBLE_EQ(sizes.spacing, 34);
  EXPECT_EQ(sizes.sub_rings, 1u);
  EXPECT_DOUBLE_EQ(sizes.extent, 180);
  // Inner nodes at the top, right, bottom and left of the centre; the outer ring 174 / 96 as far.
  double cx = 0, cy = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    cx += result->positions[i].first / 4;
    cy += result->positions[i].second / 4;
  }
  // The fit changes the scale but not proportions, so the checks below measure everything against
  // the inner ring's distance on the canvas. It is positive because node 0 lies above the centre,
  // at a smaller y.
  const double inner_distance = cy - result->positions[0].second;
  EXPECT_GT(inner_distance, 0);
  EXPECT_NEAR(result->positions[0].first, cx, 1e-9);
  EXPECT_NEAR(result->positions[1].first - cx, inner_distance, 1e-6);
  for (std::size_t i = 4; i < 10; ++i) {
    const double d = std::hypot(result->positions[i].first - cx, result->positions[i].second - cy);
    // The ratio is 1.8125, and the same value for the six outer nodes confirms a single outer
    // ring.
    EXPECT_NEAR(d / inner_distance, 174.0 / 96.0, 1e-3);
  }
  EXPECT_EQ(result->label_sides[0], LabelSide::Above);
  EXPECT_EQ(result->label_sides[1], LabelSide::Right);
}

TEST(IslandsLayout, ForceIslandsTakeSeedsOfTheirPlace) {
  // The seed is combined by xor with the island's place, counted from 1, times the constant. For
  // place 2 the product is 5308871538, which no longer fits in 32 bits, so it has to be formed in
  // 64.
  EXPECT_EQ(island_force_seed(5, 1), 5ULL ^ 2654435769ULL);
  EXPECT_EQ(island_force_seed(~0ULL, 2), ~0ULL ^ (2 * 2654435769ULL));
  // Two seven-node cycles with a chord: neither a hub nor two-sided, so both are laid out by force.
  std::vector<LayoutLink> links;
  add_cycle(links, 0, 7);
  add_cycle(links, 7, 7);
  // The cycle of seven is odd, which rules out two sides, and the chord raises the highest degree
  // to just 3, too few for a hub.
  links.emplace_back(0, 3);
  links.emplace_back(7, 10);
  std::vector<std::uint32_t> membership(14, 0);
  for (std::size_t i = 7; i < 14; ++i) membership[i] = 1;
  const std::vector<double> radii(14, 6);
  const std::uint64_t seed = 99;
  const auto result = layout_islands(radii, links, membership, 2, {}, kWide, seed);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The unit is 120 here; each island's force frame is 1.25 s x 0.85 s with s = 120 sqrt 7.
  const double s = 120 * std::sqrt(7.0);
  const LayoutFrame island_frame{1.25 * s, 0.85 * s, 0};
  std::vector<LayoutLink> local;
  add_cycle(local, 0, 7);
  local.emplace_back(0, 3);
  const std::vector<double> local_radii(7, 6);
  // Compares an island with a separate run of the force layout on the same links. Offsets from the
  // first node remove the translation, and the length ratio of the pair 0-1 removes the scale; a
  // rotation would still count as a difference.
  const auto same_shape = [&](std::size_t from, std::uint64_t island_seed) {
    const auto alone = layout_force(local_radii, local, island_frame, island_seed);
    // An ASSERT macro returns without a value, which a lambda returning bool cannot do, hence the
    // EXPECT.
    EXPECT_TRUE(alone.has_value());
    const auto& p = result->positions;
    const auto& q = alone->positions;
    const double scale =
        std::hypot(p[from + 1].first - p[from].first, p[from + 1].second - p[from].second) /
        std::hypot(q[1].first - q[0].first, q[1].second - q[0].second);
    for (std::size_t i = 1; i < 7; ++i) {
      const double dx = (p[from + i].first - p[from].first) - scale * (q[i].first - q[0].first);
      const double dy = (p[from + i].second - p[from].second) - scale * (q[i].second - q[0].second);
      if (std::hypot(dx, dy) > 1e-6) return false;
    }
    return true;
  };
  EXPECT_TRUE(same_shape(0, seed ^ 2654435769ULL));
  EXPECT_TRUE(same_shape(7, seed ^ (2 * 2654435769ULL)));
  // The second island must not match the first island's seed; otherwise the comparison would
  // accept any shape.
  EXPECT_FALSE(same_shape(7, seed ^ 2654435769ULL));
}

// The next unit is the current one times the scale it reached, but at least 30. From 100, scales
// 0.5 and 0.8 lead to 50 and 40, and the third attempt is the last although it reached 0.9. From
// 40, 20 is raised to 30; a further retry would again use 30, so there is none. The standing
// attempt is counted from 1.
TEST(IslandsAttempts, RetryReplacesOnlyAtALargerScaleAndUnitStaysAtLeastThirty) {
  struct Case {
    const char* name;
    double unit;
    std::vector<double> scales;
    std::size_t standing;
    std::vector<double> units;
  };
  const Case cases[] = {
      {"fits at once", 100, {1.0}, 1, {100}},
      {"smaller retry keeps the first", 100, {0.5, 0.4}, 1, {100, 50}},
      {"equal retry keeps the first", 100, {0.5, 0.5}, 1, {100, 50}},
      {"larger retries replace, three at most", 100, {0.5, 0.8, 0.9}, 3, {100, 50, 40}},
      {"a retry that fits stops", 100, {0.5, 1.2}, 2, {100, 50}},
      {"unit floors at 30", 40, {0.5, 0.6}, 2, {40, 30}},
      {"no smaller unit, no retry", 30, {0.5}, 1, {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> units;
    const std::size_t standing = islands_attempts(c.unit, [&](double unit) {
      units.push_back(unit);
      // The unit is logged first, so size - 1 is the index of this attempt. An attempt beyond the
      // listed scales makes at() throw, which fails the case.
      return c.scales.at(units.size() - 1);
    });
    EXPECT_EQ(standing, c.standing);
    EXPECT_EQ(units, c.units);
  }
}

TEST(PackIslandBoxes, RowsFollowTheTargetAspect) {
  const std::vector<LayoutPoint> three(3, LayoutPoint{100, 100});
  // The sizes are width and height, 10 is the gap and the last argument is the wanted width over
  // height. Three boxes in a row measure 320 x 100, close to an aspect of 3; stacked, they suit
  // one third.
  EXPECT_EQ(pack_island_boxes(three, 10, 3),
            (std::vector<LayoutPoint>{{0, 0}, {110, 0}, {220, 0}}));
  EXPECT_EQ(pack_island_boxes(three, 10, 1.0 / 3),
            (std::vector<LayoutPoint>{{0, 0}, {0, 110}, {0, 220}}));
  // Boxes are centred vertically in their row.
  EXPECT_EQ(pack_island_boxes(std::vector<LayoutPoint>{{100, 50}, {100, 100}}, 10, 2),
            (std::vector<LayoutPoint>{{0, 25}, {110, 0}}));
}

TEST(IslandsLayout, ManyIslandsShrinkDeterministicallyIntoTheFrame) {
  // 60 triangles in a small frame: the first fit shrinks, so smaller units are tried.
  std::vector<LayoutLink> links;
  std::vector<std::uint32_t> membership;
  for (std::uint32_t t = 0; t < 60; ++t) {
    add_cycle(links, 3 * t, 3);
    membership.insert(membership.end(), 3, t);
  }
  const std::vector<double> radii(180, 6);
  // The header takes the top 20 units, which is why y is checked from 20 below.
  const LayoutFrame small{600, 400, 20};
  const auto a = layout_islands(radii, links, membership, 60, {}, small, 3);
  const auto b = layout_islands(radii, links, membership, 60, {}, small, 3);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->positions, b->positions);
  EXPECT_EQ(a->islands.size(), 60u);
  for (const auto& [x, y] : a->positions) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 600);
    EXPECT_GE(y, 20);
    EXPECT_LE(y, 400);
  }
}

TEST(IslandsLayout, LimitsAndEmpty) {
  const std::vector<double> many(kMaxLayoutNodes + 1, 6);
  // The node bound applies even though the membership is empty, and the refusal uses the same text
  // as the shared helper.
  const auto too_many = layout_islands(many, {}, {}, 0, {}, kWide, 0);
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error(), layout_node_limit_text(kMaxLayoutNodes + 1));
  const auto empty = layout_islands({}, {}, {}, 0, {}, kWide, 0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->positions.empty() && empty->islands.empty());
}

}  // namespace
}  // namespace islands_layout_tests
}  // namespace tarnel::visual
