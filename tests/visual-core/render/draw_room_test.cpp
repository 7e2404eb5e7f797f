/*
 * Checks the sums that divide a canvas between text and drawing: how many legend rows fit, where
 * long rows are cut, how tall the text band is, and how many labels are kept. fit_legend changes
 * the scene it is given, dropping rows, shortening the rest and adding a banner for what it left
 * out. The other functions return their results, so the tests can call them repeatedly on the same
 * input.
 */
#include "visual-core/render/draw_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::visual {
namespace draw_room_tests {
namespace {

Scene with_legend(std::size_t rows, std::size_t notes, std::size_t banners, std::size_t length) {
  Scene scene;
  for (std::size_t i = 0; i < notes; ++i) scene.notes.push_back("note");
  for (std::size_t i = 0; i < banners; ++i) scene.banners.push_back("banner");
  for (std::size_t i = 0; i < rows; ++i) {
    scene.legend.push_back({std::nullopt, std::string(length, 'a')});
  }
  return scene;
}

TEST(DrawRoom, KeepsTheLegendRowsTheCanvasHolds) {
  struct Case {
    std::size_t rows, notes, banners;
    std::uint32_t height;
    std::size_t kept;
    std::vector<std::string> banners_after;
  };
  // Banners already present use up lines too: in the third case 8 less 3 notes, 1 banner and 2
  // leaves 2 of 4 rows. In the last case 4 less 5 must stop at zero and not wrap round to a huge
  // unsigned count.
  const Case cases[] = {
      // floor(160 / 18) = 8, less 3 notes and 2.
      {40, 3, 0, 400, 3, {"37 legend entries omitted: canvas space"}},
      {3, 3, 0, 400, 3, {}},
      {4, 3, 1, 400, 2, {"banner", "2 legend entries omitted: canvas space"}},
      // floor(80 / 18) = 4, less 5: no row at all.
      {1, 3, 0, 200, 0, {"1 legend entries omitted: canvas space"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows * 1000 + c.height);
    Scene scene = with_legend(c.rows, c.notes, c.banners, 4);
    EXPECT_EQ(fit_legend(scene, 800, c.height), c.rows - c.kept);
    EXPECT_EQ(scene.legend.size(), c.kept);
    EXPECT_EQ(scene.banners, c.banners_after);
  }
}

TEST(DrawRoom, ShortensLongLegendRowsToTheWidth) {
  struct Case {
    std::uint32_t width;
    std::string text;
    std::string expected;
  };
  // floor(720 / 7.25) = 99 characters on an 800-pixel canvas.
  const Case cases[] = {
      {800, std::string(200, 'x'), std::string(98, 'x') + "…"},
      {800, std::string(99, 'x'), std::string(99, 'x')},
      {800, std::string(100, 'x'), std::string(98, 'x') + "…"},
      // Characters, not bytes.
      {800,
       [] {
         // Each é takes two bytes in UTF-8, so this text is 200 bytes but 100 characters, just one
         // over the limit.
         std::string s;
         for (int i = 0; i < 100; ++i) s += "é";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 98; ++i) s += "é";
         return s + "…";
       }()},
      {80, "ab", "…"},
  };
  // A row over the limit gives up one more character to the ellipsis, hence 98 and "…" for a limit
  // of 99. At width 80 nothing is left after the 80 pixels taken off, and the ellipsis stands
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Scene scene;
    scene.legend.push_back({std::nullopt, c.text});
    // The great height makes sure the row is kept, so only the width is tested.
    fit_legend(scene, c.width, 8000);
    EXPECT_EQ(scene.legend.at(0).text, c.expected);
  }
}

TEST(DrawRoom, SizesTheTextBandByItsLines) {
  EXPECT_EQ(text_band_height(0), 24);
  // With at least one line the band is 64 plus 19.2 a line: 64 + 4 × 19.2 = 140.8. Without lines
  // it is just 24.
  EXPECT_DOUBLE_EQ(text_band_height(1), 83.2);
  EXPECT_DOUBLE_EQ(text_band_height(4), 140.8);
  Scene scene = with_legend(2, 3, 1, 1);
  EXPECT_EQ(text_band_lines(scene), 6u);
  scene.place_all_labels = true;
  EXPECT_EQ(text_band_lines(scene), 7u);
}

TEST(DrawRoom, TakesOneLabelPerThreeCellsBelowTheTopRows) {
  EXPECT_EQ(label_capacity(800, 600), 32u);
  EXPECT_EQ(label_capacity(800, 1040), 60u);
  EXPECT_EQ(label_capacity(200, 200), 1u);
  // Even a canvas this small is still given one label.
  EXPECT_EQ(label_capacity(100, 29), 1u);
}

LabelSpec candidate(std::uint32_t slot, std::uint64_t weight, bool pinned) {
  LabelSpec spec;
  spec.slot = slot;
  spec.weight = weight;
  spec.pinned = pinned;
  return spec;
}

TEST(DrawRoom, ThinsTheUnpinnedLabelsByDensity) {
  std::vector<LabelSpec> candidates;
  for (std::uint32_t i = 0; i < 10; ++i) candidates.push_back(candidate(i, i, false));
  candidates.push_back(candidate(20, 0, true));
  candidates.push_back(candidate(21, 0, true));
  // Density applies to the ten unpinned labels only: half of them is 5, and the 2 pinned ones come
  // on top, making 7. Density 0 therefore still keeps both pinned labels, and a density above 1
  // keeps all 12.
  const auto kept = thin_labels(candidates, 0.5F);
  ASSERT_EQ(kept.size(), 7u);
  std::vector<std::uint32_t> slots;
  for (const LabelSpec& spec : kept) slots.push_back(spec.slot);
  // Pinned first, then by weight descending.
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{20, 21, 9, 8, 7, 6, 5}));
  EXPECT_EQ(thin_labels(candidates, 0).size(), 2u);
  EXPECT_EQ(thin_labels(candidates, 2).size(), 12u);
}

}  // namespace
}  // namespace draw_room_tests
}  // namespace tarnel::visual
