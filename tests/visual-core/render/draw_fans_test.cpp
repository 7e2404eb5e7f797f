/*
 * Checks that fold_fans replaces a large group of same-type leaves on one hub with a single fan
 * node, and that place_fans then moves that fan clear of the hub. Folding edits the scene in
 * place: kept nodes close up in their old order, fans follow them, and links and pins are
 * renumbered to match. place_fans therefore needs a layout indexed by the folded nodes, which is
 * why its tests fold first and write the positions by hand.
 */
#include "visual-core/render/draw_fans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/visual-core/render/draw_scenes.h"
#include "visual-core/render/encoding.h"

namespace tarnel::visual {
namespace draw_fans_tests {
namespace {

using draw_scenes::instance;
using draw_scenes::link;

TEST(DrawFans, FoldsATypeGroupOfTwentySixLeaves) {
  // The two sizes sit on either side of the threshold: 25 pumps stay as they are and 30 wells
  // fold. That leaves the hub, 25 pumps and one fan, 27 nodes in all, with the fan last.
  Scene scene = draw_scenes::hub_with_leaves({{"Pump", 25}, {"Well", 30}});
  const FanFold fold = fold_fans(scene);
  EXPECT_EQ(fold.leaves, 30u);
  EXPECT_EQ(fold.fans, 1u);
  ASSERT_EQ(scene.nodes.size(), 27u);
  EXPECT_TRUE(scene.nodes[0].emphasised);
  EXPECT_EQ(scene.nodes[25].title, "Pump 24");
  const SceneNode& fan = scene.nodes.back();
  EXPECT_EQ(fan.title, "Well × 30 (showing none)");
  EXPECT_EQ(fan.node_type, "Well");
  EXPECT_EQ(fan.fan, 30u);
  EXPECT_EQ(fan.weight, 30u);
  EXPECT_EQ(fan.slot, 4294967295u);
  EXPECT_EQ(fan.color, kFanColor);
  EXPECT_TRUE(fan.emphasised);
  EXPECT_NEAR(fan.radius, 10 + 22 * std::log1p(30.0) / std::log(501.0), 1e-12);
  // The 25 pump links stay, and the 30 well links become one hub-to-fan link.
  ASSERT_EQ(scene.links.size(), 26u);
  EXPECT_EQ(scene.links.back().source, 0u);
  EXPECT_EQ(scene.links.back().target, 26u);
}

TEST(DrawFans, NamesAFanOfUntypedLeavesNodes) {
  Scene scene;
  scene.nodes.push_back(instance("Hub", std::nullopt, 0));
  for (std::uint32_t i = 1; i <= 26; ++i) {
    scene.nodes.push_back(instance("x", std::nullopt, i));
    scene.links.push_back(link(0, i));
  }
  EXPECT_EQ(fold_fans(scene).fans, 1u);
  EXPECT_EQ(scene.nodes.back().title, "nodes × 26 (showing none)");
}

TEST(DrawFans, LeavesPinnedLeavesPairsAndSmallGroupsAlone) {
  Scene pinned = draw_scenes::hub_with_leaves({{"Well", 26}});
  // Pins are node indices. Pinning one well leaves 25 free ones, a group size that does not fold.
  pinned.pinned = {5};
  EXPECT_EQ(fold_fans(pinned).fans, 0u);
  EXPECT_EQ(pinned.nodes.size(), 27u);

  // Pairs linked only to each other are not fans.
  Scene pairs;
  for (std::uint32_t i = 0; i < 60; ++i) {
    pairs.nodes.push_back(instance("p", "Well", i));
    if (i % 2 == 1) pairs.links.push_back(link(i - 1, i));
  }
  EXPECT_EQ(fold_fans(pairs).fans, 0u);
}

TEST(DrawFans, RenumbersPinnedAndCountsFansDownFromTheTopSlot) {
  Scene scene = draw_scenes::hub_with_leaves({{"Well", 26}, {"Pump", 27}});
  // Before folding the hub is 0, wells are 1 to 26, pumps 27 to 53 and Tail 54. Afterwards Tail is
  // node 1, so the pin must follow it, and the fans take 2 and 3.
  scene.nodes.push_back(instance("Tail", "Station", 54));
  scene.links.push_back(link(0, 54));
  scene.pinned = {54};
  const FanFold fold = fold_fans(scene);
  EXPECT_EQ(fold.fans, 2u);
  EXPECT_EQ(fold.leaves, 53u);
  ASSERT_EQ(scene.nodes.size(), 4u);
  EXPECT_EQ(scene.pinned, std::vector<std::uint64_t>{1});
  EXPECT_EQ(scene.nodes[2].slot, 4294967295u);
  EXPECT_EQ(scene.nodes[3].slot, 4294967294u);
  EXPECT_EQ(scene.nodes[3].title, "Pump × 27 (showing none)");
}

TEST(DrawFans, CallsACanvasCrowdedBelowSixThousandSquarePixelsANode) {
  // 600 × 600 is 360,000 square pixels: 60 nodes get exactly 6,000 each, which still counts as
  // roomy, while 61 get about 5,902. An empty canvas without nodes is not crowded.
  EXPECT_FALSE(canvas_crowded(60, 600, 600));
  EXPECT_TRUE(canvas_crowded(61, 600, 600));
  EXPECT_FALSE(canvas_crowded(0, 0, 0));
}

TEST(DrawFans, PutsAFanOutsideItsHubsReach) {
  Scene scene = draw_scenes::hub_with_leaves({{"Well", 26}, {"Pump", 2}});
  ASSERT_EQ(fold_fans(scene).fans, 1u);
  // Nodes: hub 0, pumps 1 and 2, fan 3.
  LayoutResult layout;
  layout.positions = {{400, 300}, {440, 300}, {400, 260}, {400, 300}};
  layout.label_sides.assign(4, LabelSide::Below);
  const LayoutFrame frame{800, 600, 24};
  place_fans(scene, layout, frame);
  // The fan sat on the hub, so it goes away from the centroid (410, 290): down and to the left,
  // past the farthest pump (40 away, radius 6).
  const double reach = 40 + 6;
  const double r = scene.nodes[3].radius;
  const double dx = -1 / std::sqrt(2.0);
  const double dy = 1 / std::sqrt(2.0);
  EXPECT_NEAR(layout.positions[3].first, 400 + dx * (reach + 26 + r), 1e-9);
  EXPECT_NEAR(layout.positions[3].second, 300 + dy * (reach + 26 + r), 1e-9);
  EXPECT_EQ(layout.label_sides[3], LabelSide::Left);
}

TEST(DrawFans, PinsAFanToTheTopOfAnEmptyRange) {
  Scene scene = draw_scenes::hub_with_leaves({{"Well", 26}});
  ASSERT_EQ(fold_fans(scene).fans, 1u);
  LayoutResult layout;
  // The fan already lies to the right of the hub, so it keeps that direction instead of using the
  // centroid.
  layout.positions = {{100, 180}, {150, 180}};
  layout.label_sides.assign(2, LabelSide::Below);
  // The fan's radius is about 21.7, so the lowest centre the top edge allows is about 186.5, while
  // the bottom edge needs one above 178.3. No height satisfies both, and the top limit wins.
  const LayoutFrame frame{200, 200, 140.8};
  place_fans(scene, layout, frame);
  const double r = scene.nodes[1].radius;
  EXPECT_DOUBLE_EQ(layout.positions[1].second, 140.8 + r + 24);
  // Along +x from the hub, past its own radius.
  EXPECT_DOUBLE_EQ(layout.positions[1].first, 100 + 6 + 26 + r);
  EXPECT_EQ(layout.label_sides[1], LabelSide::Right);
}

}  // namespace
}  // namespace draw_fans_tests
}  // namespace tarnel::visual
