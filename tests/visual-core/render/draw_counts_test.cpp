// What a picture's text and flags say it drew: the "drawn" line after fans are folded, and the
// cut flag when types are left off.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "tests/visual-core/render/draw_scenes.h"
#include "visual-core/render/draw.h"
#include "visual-core/render/scene_from_view.h"

namespace tarnel::visual {
namespace draw_counts_tests {
namespace {

bool picture_says(const RenderedPicture& picture, std::string_view line) {
  return picture.bytes.find(">" + std::string(line) + "</text>") != std::string::npos;
}

// A scene whose opening lines count what its builder handed over, as the builders write them.
Scene with_opening_lines(Scene scene, std::string_view unit) {
  scene.notes = {"g.trn", "tier full · 1 nodes / 1 edges",
                 scene_drawn_line(scene.nodes.size(), scene_drawn_link_count(scene.links), unit)};
  scene.drawn_note = DrawnNote{kOpeningDrawnLine, std::string(unit)};
  return scene;
}

TEST(DrawCounts, TheDrawnLineCountsTheFansNotTheFoldedLeaves) {
  struct Case {
    std::string name;
    std::string unit;
    std::uint32_t width;
    std::string drawn;
  };
  // A hub, 30 wells and 2 depots: 33 nodes and 32 links handed over. On a crowded canvas the 30
  // wells fold into one fan: 4 nodes and 3 links drawn; on a roomy one nothing folds.
  const std::vector<Case> cases = {
      {"a slice, folded", "nodes", 400, "4 nodes / 3 links drawn"},
      {"the live view, folded", "slots drawn", 400, "4 slots drawn / 3 links drawn"},
      {"nothing folded", "nodes", 2000, "33 nodes / 32 links drawn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene = draw_scenes::hub_with_leaves({{"Well", 30}, {"Depot", 2}});
    RenderRequest request;
    auto picture =
        scene_draw(with_opening_lines(std::move(scene), c.unit), request, c.width, 400, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_TRUE(picture_says(*picture, c.drawn)) << picture->bytes.substr(0, 4000);
    // What was handed over stays the JSON's count.
    EXPECT_EQ(picture->nodes, 33u);
    EXPECT_EQ(picture->links, 32u);
  }
}

TEST(DrawCounts, TypesLeftOffAreACut) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> types_total;
    bool truncated;
  };
  const std::vector<Case> cases = {
      {"every type", std::nullopt, false},
      {"one of three types", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.nodes.push_back(draw_scenes::type_node("Package", 3000, 0));
    scene.place_all_labels = true;
    scene.types_total = c.types_total;
    RenderRequest request;
    auto picture = scene_draw(std::move(scene), request, 200, 200, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_TRUE(picture->banners.empty());
    EXPECT_EQ(picture->truncated, c.truncated);
  }
}

TEST(DrawCounts, TheViewsBannerNamesTheChangeItBelongsTo) {
  LastSlice last;
  last.kind = MutationKind::Expand;
  last.banner = "showing 20 of 1,478 nodes and 19 of up to 1,477 links";
  EXPECT_EQ(scene_last_change_banner(last),
            "the view's last change (expand) was bounded: showing 20 of 1,478 nodes and 19 of up "
            "to 1,477 links");
}

}  // namespace
}  // namespace draw_counts_tests
}  // namespace tarnel::visual
