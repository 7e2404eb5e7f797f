/*
 * Checks turning SVG text into PNG bytes and choosing the fonts used for its labels. The drawing
 * tests decode the PNG and look at single pixels, so they check colour, size and clipping without
 * a stored reference image. Failure tests compare the error text a caller would see. The last two
 * tests run in child processes, each with its own fontconfig file, because the result depends on
 * which fonts the process finds.
 */
#include "visual-core/render/png_from_svg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-core/render/font_child.h"
#include "tests/visual-core/render/png_pixels.h"
#include "visual-core/render/png_fonts.h"

namespace tarnel::visual {
namespace png_from_svg_tests {
namespace {

using png_pixels::hex;
using png_pixels::near;

// A dark canvas with one circle and one label chip, as the emitter draws them.
constexpr std::string_view kPicture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\" viewBox=\"0 0 200 "
    "200\" "
    "font-family=\"sans-serif\">\n"
    "<rect width=\"200\" height=\"200\" fill=\"#0d1117\"/>\n"
    "<circle cx=\"60\" cy=\"60\" r=\"20\" fill=\"#5cadfa\" fill-opacity=\"0.9\"/>\n"
    "<text x=\"20\" y=\"160\" fill=\"#e6edf3\" font-size=\"40\" font-weight=\"600\">MWM</text>\n"
    "</svg>\n";

// Opaque white covers exactly the document's own size, so a pixel that is not white lies outside
// the document.
std::string picture_of_size(int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\"><rect width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\" fill=\"#ffffff\"/></svg>";
}

TEST(PngFromSvg, RasterisesAtTheRequestedSizeWithTheEmittersColours) {
  auto png = png_from_svg(kPicture, 200, 200);
  ASSERT_TRUE(png.has_value()) << png.error();
  // The eight-byte PNG signature, checked before the decoder is given the data.
  ASSERT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
  png_pixels::keep_for_viewing("png_from_svg", *png);
  const auto pixels = png_pixels::decode(*png);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->width, 200u);
  EXPECT_EQ(pixels->height, 200u);
  // The circle's red should come out as 0.9 x 92 + 0.1 x 13 = 84.1. Such fractions are why its
  // check allows a difference of 2, while untouched background must match exactly.
  const png_pixels::Rgba background = hex("#0d1117");
  EXPECT_EQ(pixels->at(0, 0), background);
  EXPECT_EQ(pixels->at(199, 199), background);
  // The circle's centre is its fill at 0.9 over the background.
  EXPECT_TRUE(near(pixels->at(60, 60), png_pixels::over(hex("#5cadfa"), 0.9, background), 2))
      << pixels->at(60, 60)[0] << "," << pixels->at(60, 60)[1] << "," << pixels->at(60, 60)[2];
  // The text is drawn: solid glyph pixels in the label colour, none outside its line.
  EXPECT_GT(png_pixels::count_near(*pixels, hex("#e6edf3"), 2), 100u);
  for (std::uint32_t x = 0; x < 200; ++x) EXPECT_EQ(pixels->at(x, 100), background);
}

TEST(PngFromSvg, IsTheCanvasSizeWhateverTheDrawing) {
  // The document's own size is drawn one unit per pixel into the requested canvas.
  for (const auto& [svg_side, canvas_side] : {std::pair{200, 200}, {50, 200}, {400, 200}}) {
    SCOPED_TRACE(svg_side);
    auto png = png_from_svg(picture_of_size(svg_side, svg_side), canvas_side, canvas_side);
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto pixels = png_pixels::decode(*png);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->width, static_cast<std::uint32_t>(canvas_side));
    EXPECT_EQ(pixels->height, static_cast<std::uint32_t>(canvas_side));
    // The last pixel that both the drawing and the canvas cover: 49 for a 50-pixel drawing, 199
    // for one of 200 or 400.
    const std::uint32_t inside = static_cast<std::uint32_t>(std::min(svg_side, canvas_side) - 1);
    EXPECT_EQ(pixels->at(inside, inside), hex("#ffffff"));
    // Applies to the 50-pixel drawing alone. Pixel (199, 0) must be fully transparent; if the
    // drawing had been scaled up to fill the canvas it would be white.
    if (svg_side < canvas_side) {
      EXPECT_EQ(pixels->at(canvas_side - 1, 0)[3], 0);
    }
  }
}

TEST(PngFromSvg, GivesTheSameBytesTwice) {
  auto first = png_from_svg(kPicture, 200, 200);
  auto second = png_from_svg(kPicture, 200, 200);
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Compares the encoded files rather than the pixels, so the encoder must not write anything that
  // varies between runs.
  EXPECT_EQ(*first, *second);
}

TEST(PngFromSvg, RefusesAnImpossiblePixmap) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::string expected;
  };
  // Besides the zero sides, these are sizes too large to hold. At four bytes a pixel, a row of
  // 536870912 takes 2147483648 bytes, one more than a signed 32-bit number can hold, and 100000 x
  // 100000 takes 40 billion.
  const Case cases[] = {
      {0, 200, "a 0x200 pixmap could not be allocated for this render"},
      {200, 0, "a 200x0 pixmap could not be allocated for this render"},
      {536870912, 1, "a 536870912x1 pixmap could not be allocated for this render"},
      {100000, 100000, "a 100000x100000 pixmap could not be allocated for this render"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The picture itself is valid, so the requested size is the only reason to fail.
    auto png = png_from_svg(kPicture, c.width, c.height);
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error(), c.expected);
  }
}

TEST(PngFromSvg, NamesAParseFailureAsAnEmitterDefect) {
  auto png = png_from_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", 200, 200);
  ASSERT_FALSE(png.has_value());
  // Just the fixed opening is compared. The parser's own message follows it, and the size check
  // below makes sure that it is not missing.
  const std::string prefix =
      "the emitted SVG did not parse, which is a defect in tarnel-visual's own emitter rather "
      "than in this request: ";
  ASSERT_TRUE(png.error().starts_with(prefix)) << png.error();
  EXPECT_GT(png.error().size(), prefix.size());
}

TEST(PngFonts, TakesTheFirstInstalledFamilyOfEachList) {
  struct Case {
    std::vector<std::string_view> installed;
    std::string sans;
    std::string mono;
  };
  // The order of the fallback list decides, not the order of installation: Arial is installed
  // first in the second case, yet Helvetica Neue wins. With no match the starting name stays, as
  // with Courier New in that same case and both names in the last.
  const Case cases[] = {
      {{"Helvetica", "Arial", "Menlo"}, "Helvetica", "Menlo"},
      {{"Arial", "Helvetica Neue", "Helvetica"}, "Helvetica Neue", "Courier New"},
      {{"DejaVu Sans", "DejaVu Sans Mono"}, "DejaVu Sans", "DejaVu Sans Mono"},
      {{"Liberation Mono", "Courier New"}, "Arial", "Liberation Mono"},
      {{}, "Arial", "Courier New"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sans);
    // The lookup is passed in, so these cases do not depend on the fonts of the machine running
    // them.
    const auto has = [&](std::string_view family) {
      return std::ranges::find(c.installed, family) != c.installed.end();
    };
    EXPECT_EQ(first_installed_family(kSansSerifFallbacks, kStartingSansSerif, has), c.sans);
    EXPECT_EQ(first_installed_family(kMonospaceFallbacks, kStartingMonospace, has), c.mono);
  }
}

TEST(PngFonts, WithDejaVuOnlyResolvesTheGenericFamiliesToDejaVu) {
  // This style runs the test binary afresh for the child, so fonts already loaded by earlier tests
  // in this process do not carry over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fixtures::FixtureDir dir;
  // The only font directory offered, so the test needs the DejaVu fonts installed there.
  const std::string file =
      font_child::fontconfig_file(dir, "<dir>/usr/share/fonts/truetype/dejavu</dir>");
  // The parent can see only the exit code and the error output, so the lambda returns its verdict
  // with the text to report. The bar is escaped in the pattern; unescaped, it would mean "either"
  // and one family name would be enough.
  EXPECT_EXIT(font_child::run_with_fontconfig(
                  file,
                  [] {
                    const FontFallbacks& fonts = font_fallbacks();
                    // Joins both the chosen fallbacks and what the generic names resolve to, so a
                    // failure shows all four at once.
                    const std::string seen = fonts.sans_serif + "|" + fonts.monospace + "|" +
                                             font_family_match("sans-serif") + "|" +
                                             font_family_match("monospace");
                    return std::pair{seen == "DejaVu Sans|DejaVu Sans Mono|DejaVu "
                                             "Sans|DejaVu Sans Mono" &&
                                         fonts.faces > 0 &&
                                         png_from_svg(kPicture, 200, 200).has_value(),
                                     seen};
                  }),
              ::testing::ExitedWithCode(0), "DejaVu Sans\\|DejaVu Sans Mono");
}

TEST(PngFonts, WithNoFontsRefusesEveryPng) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fixtures::FixtureDir dir;
  // Names no directory at all, which leaves fontconfig with nothing to find.
  const std::string file = font_child::fontconfig_file(dir, "");
  EXPECT_EXIT(font_child::run_with_fontconfig(
                  file,
                  [] {
                    const auto first = png_from_svg(kPicture, 200, 200);
                    // A second call at another size shows that the refusal lasts and does not
                    // depend on the first request.
                    const auto second = png_from_svg(kPicture, 400, 300);
                    // Reads error() only when there is no value, so an unexpected success ends as
                    // a failed comparison instead of an invalid read.
                    const std::string error = first.has_value() ? "" : first.error();
                    return std::pair{font_fallbacks().faces == 0 &&
                                         error == font_child::kNoFontsText && !second.has_value() &&
                                         second.error() == font_child::kNoFontsText,
                                     error};
                  }),
              ::testing::ExitedWithCode(0), "no fonts are installed on this machine");
}

}  // namespace
}  // namespace png_from_svg_tests
}  // namespace tarnel::visual
