/*
 * Draws scenes both as SVG and as PNG and checks the decoded pixels against what the SVG says. The
 * SVG gives the circle's position as text, which tells the pixel test where to sample, so both
 * drawings must come from equal scenes, requests and sizes. The geographic test reads map details
 * from the SVG and the size from the PNG. The last test runs in a child process with its own font
 * configuration, where only the PNG may fail.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/render/draw_scenes.h"
#include "tests/visual-core/render/font_child.h"
#include "tests/visual-core/render/png_pixels.h"
#include "visual-core/render/draw.h"

namespace tarnel::visual {
namespace draw_png_tests {
namespace {

using png_pixels::hex;

RenderRequest request_in(ImageFormat format, RenderTheme theme,
                         std::optional<LayoutKernel> kernel = std::nullopt) {
  RenderRequest request;
  request.format = format;
  request.theme = theme;
  request.kernel = kernel;
  return request;
}

// One node and its label, nothing else on the canvas.
Scene lone_node() {
  Scene scene;
  scene.nodes.push_back(draw_scenes::instance("Alpha", "Thing", 0));
  // A radius this large keeps the sampled centre pixel well inside the circle, away from the
  // blended edge.
  scene.nodes[0].radius = 20;
  return scene;
}

// Where the SVG of the same drawing puts its circle.
std::pair<std::uint32_t, std::uint32_t> circle_centre(const std::string& svg) {
  // Takes the first circle in the text, with cx directly before cy. Adding 0.5 and truncating
  // rounds to the nearest pixel, so 100.5 becomes 101. Without a match the failure is recorded and
  // the top left corner is returned.
  std::smatch match;
  EXPECT_TRUE(
      std::regex_search(svg, match, std::regex("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\"")));
  if (match.empty()) return {0, 0};
  return {static_cast<std::uint32_t>(std::stod(match[1].str()) + 0.5),
          static_cast<std::uint32_t>(std::stod(match[2].str()) + 0.5)};
}

TEST(DrawPng, PaintsTheCanvasNodeAndLabelInTheThemesColours) {
  struct Case {
    RenderTheme theme;
    const char* background;
    const char* label;
    const char* name;
  };
  for (const Case& c : {Case{RenderTheme::Dark, "#0d1117", "#e6edf3", "draw_png_dark"},
                        Case{RenderTheme::Light, "#ffffff", "#1f2328", "draw_png_light"}}) {
    SCOPED_TRACE(c.background);
    auto svg = scene_draw(lone_node(), request_in(ImageFormat::Svg, c.theme), 200, 200, {});
    auto png = scene_draw(lone_node(), request_in(ImageFormat::Png, c.theme), 200, 200, {});
    ASSERT_TRUE(svg.has_value() && png.has_value());
    png_pixels::keep_for_viewing(c.name, png->bytes);
    const auto pixels = png_pixels::decode(png->bytes);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->width, 200u);
    EXPECT_EQ(pixels->height, 200u);
    const png_pixels::Rgba background = hex(c.background);
    // The corners must match exactly, since nothing is drawn there; the blended fill below gets a
    // tolerance of 2 per channel.
    EXPECT_EQ(pixels->at(0, 0), background);
    EXPECT_EQ(pixels->at(199, 0), background);
    const auto [x, y] = circle_centre(svg->bytes);
    const SceneColor fill = lone_node().nodes[0].color;
    // Colour parts run from 0 to 1, so 0.5 becomes 0.5 × 255 + 0.5 = 128. The fill's own opacity
    // is left out here and applied when it is laid over the background.
    const png_pixels::Rgba fill_rgba{static_cast<int>(fill[0] * 255 + 0.5),
                                     static_cast<int>(fill[1] * 255 + 0.5),
                                     static_cast<int>(fill[2] * 255 + 0.5), 255};
    EXPECT_TRUE(
        png_pixels::near(pixels->at(x, y), png_pixels::over(fill_rgba, fill[3], background), 2));
    // The label chip's name is written in the label colour.
    EXPECT_GT(png_pixels::count_near(*pixels, hex(c.label), 2), 10u);
  }
}

TEST(DrawPng, DrawsAGeographicMapAtItsFinestLevel) {
  // Twelve places within ten degrees: the finest land map.
  Scene scene;
  // Longitudes run from 2.0 to 9.7 and latitudes from 44.0 to 46.4, which keeps the places inside
  // the ten degrees.
  for (std::uint32_t i = 0; i < 12; ++i) {
    scene.nodes.push_back(draw_scenes::instance("Town " + std::to_string(i), "Town", i));
    scene.nodes.back().coordinate = GeoCoordinate{2.0 + 0.7 * i, 44.0 + 0.6 * (i % 5)};
  }
  scene.nodes.push_back(draw_scenes::instance("Nowhere", "Town", 12));
  // The scene is copied into this call rather than moved, because the PNG drawing below needs it
  // again. Neither request names a kernel, so Geo is chosen from the coordinates although one node
  // has none.
  auto svg = scene_draw(scene, request_in(ImageFormat::Svg, RenderTheme::Dark), 800, 600, {});
  auto png = scene_draw(scene, request_in(ImageFormat::Png, RenderTheme::Dark), 800, 600, {});
  ASSERT_TRUE(svg.has_value()) << svg.error();
  ASSERT_TRUE(png.has_value()) << png.error();
  EXPECT_EQ(png->layout_kernel, LayoutKernel::Geo);
  EXPECT_NE(svg->bytes.find("class=\"trnv-coast\""), std::string::npos);
  EXPECT_NE(svg->bytes.find("1 of 13 have no coordinate — in the tray at the foot"),
            std::string::npos);
  png_pixels::keep_for_viewing("draw_png_geo", png->bytes);
  const auto pixels = png_pixels::decode(png->bytes);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->width, 800u);
  EXPECT_EQ(pixels->height, 600u);
}

TEST(DrawPng, WithNoFontsDrawsSvgButRefusesPng) {
  // The threadsafe style starts the test program afresh for the child, so font state already
  // loaded in this process cannot carry over into the check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fixtures::FixtureDir dir;
  const std::string file = font_child::fontconfig_file(dir, "");
  EXPECT_EXIT(font_child::run_with_fontconfig(
                  file,
                  [] {
                    auto svg = scene_draw(
                        lone_node(), request_in(ImageFormat::Svg, RenderTheme::Dark), 200, 200, {});
                    auto png = scene_draw(
                        lone_node(), request_in(ImageFormat::Png, RenderTheme::Dark), 200, 200, {});
                    // The error may be read only when there is no picture. The child's check then
                    // needs two things at once: the SVG was drawn and the PNG was refused with
                    // exactly the expected text.
                    const std::string error = png.has_value() ? "" : png.error();
                    return std::pair{svg.has_value() && error == font_child::kNoFontsText, error};
                  }),
              ::testing::ExitedWithCode(0), "no fonts are installed");
}

}  // namespace
}  // namespace draw_png_tests
}  // namespace tarnel::visual
