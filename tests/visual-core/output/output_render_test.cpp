/*
 * Draws captures as PNG and SVG and checks the image bytes together with the file name, counts and
 * preview returned beside them. Apart from the size limit, which is tested on plain numbers, the
 * tests load a six-node star into a session, capture a scope and pass the capture with its
 * settings to the renderer. The name and caption are taken from the capture, and a stop flag
 * carried in it can end the drawing.
 */
#include "visual-core/output/output_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/visual-core/output/output_fixture.h"
#include "visual-core/output/output_previews.h"

namespace tarnel::visual {
namespace output_render_tests {
namespace {

using namespace output_fixture;  // NOLINT(google-build-using-namespace)

// A star of five people around ann, all loaded.
std::shared_ptr<Session> star() {
  // ann is node 0 and the others are 1 to 5, which gives five relations, 0 -> 1 up to 0 -> 5. The
  // counts 6 and 5 expected below depend on this.
  fixtures::ContainerDescription g;
  for (const char* title : {"ann", "bob", "cid", "dan", "eve", "fay"}) {
    g.nodes.push_back(node_of("Person", title));
  }
  for (std::uint32_t i = 1; i < 6; ++i) g.edges.push_back(edge_of(0, i, "KNOWS"));
  auto session = open_graph(g);
  load(*session, {0, 1, 2, 3, 4, 5});
  return session;
}

// Seed and theme keep their defaults, so two calls with equal arguments describe the same picture.
RenderOutputSettings settings_of(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                 LayoutKernel kernel = LayoutKernel::Auto) {
  RenderOutputSettings settings;
  settings.format = format;
  settings.width = width;
  settings.height = height;
  settings.kernel = kernel;
  return settings;
}

// Reads four bytes, most significant first, as PNG stores its integers: 00 00 01 40 gives 1 * 256
// + 64 = 320. Without the cast a byte of 0x80 or more could be sign-extended and spoil the higher
// bits. The caller must make sure that four bytes exist at the position.
std::uint32_t png_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

TEST(OutputRender, APngOfTheRequestedSizeNamedAfterScopeAndRevision) {
  auto session = star();
  CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  // A fixed revision makes the file name predictable and shows that the name is read from the
  // capture, not from the session.
  output.stamp.revision = "42";
  const RenderOutputSettings settings = settings_of(ImageFormat::Png, 320, 240);
  auto rendered = output_render_request(output, settings);
  ASSERT_TRUE(rendered.has_value()) << rendered.error();
  EXPECT_EQ(rendered->file_name, "loaded-induced-r42.png");
  const std::string& png = rendered->rendered.bytes;
  // Signature (8 bytes), chunk length (4), chunk type (4), width (4) and height (4) fill the first
  // 24 bytes, so the reads below stay inside the string.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png_u32(png, 16), 320u);
  EXPECT_EQ(png_u32(png, 20), 240u);
  EXPECT_EQ(rendered->rendered.format, ImageFormat::Png);
  EXPECT_EQ(rendered->rendered.nodes, 6u);
  EXPECT_EQ(rendered->rendered.links, 5u);
  EXPECT_EQ(rendered->preview, *output_render_preview_meta(output, settings));
  // The capture is left as it was and draws the same picture again.
  auto again = output_render_request(output, settings);
  ASSERT_TRUE(again.has_value());
  // Equal bytes mean that the image depends on the capture and the settings alone, with nothing
  // such as a time written into it.
  EXPECT_EQ(again->rendered.bytes, png);
}

TEST(OutputRender, AnSvgCarriesTheCaptionLines) {
  auto session = star();
  CapturedOutput output = capture(*session, OutputScope::Visible);
  output.stamp.revision = "42";
  auto rendered = output_render_request(output, settings_of(ImageFormat::Svg, 800, 600));
  ASSERT_TRUE(rendered.has_value()) << rendered.error();
  EXPECT_EQ(rendered->file_name, "visible-r42.svg");
  const std::string& svg = rendered->rendered.bytes;
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  // Loading retains no relation records, so the visible scope draws none.
  EXPECT_NE(svg.find("Visible subset · 6 nodes · 0 relation records"), std::string::npos);
  EXPECT_NE(svg.find("Deterministic server image"), std::string::npos);
  EXPECT_EQ(rendered->rendered.width, 800u);
  EXPECT_EQ(rendered->rendered.height, 600u);
}

TEST(OutputRender, AutoDrawsTheDrawingsChoiceWhileTheDigestSaysAuto) {
  auto session = star();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  const RenderOutputSettings automatic = settings_of(ImageFormat::Svg, 600, 400);
  auto rendered = output_render_request(output, automatic);
  ASSERT_TRUE(rendered.has_value()) << rendered.error();
  // The result names the kernel that was really used, so Auto must not appear in it.
  EXPECT_NE(rendered->rendered.layout_kernel, LayoutKernel::Auto);
  EXPECT_EQ(rendered->preview.preview_digest,
            output_render_preview_meta(output, automatic)->preview_digest);
  // Asking for the kernel the drawing chose draws the same picture under another digest.
  const RenderOutputSettings chosen =
      settings_of(ImageFormat::Svg, 600, 400, rendered->rendered.layout_kernel);
  auto explicit_kernel = output_render_request(output, chosen);
  ASSERT_TRUE(explicit_kernel.has_value()) << explicit_kernel.error();
  EXPECT_EQ(explicit_kernel->rendered.layout_kernel, rendered->rendered.layout_kernel);
  EXPECT_EQ(explicit_kernel->rendered.bytes, rendered->rendered.bytes);
  // The digest hashes the settings as they were asked for and not the image, so "auto" and the
  // named kernel differ even where the bytes are equal.
  EXPECT_NE(explicit_kernel->preview.preview_digest, rendered->preview.preview_digest);
}

TEST(OutputRender, SettingsThePreviewRefusesAreRefused) {
  auto session = star();
  const CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  const struct {
    RenderOutputSettings settings;
    std::string expected;
  } cases[] = {
      {settings_of(ImageFormat::Png, 199, 400),
       "render width and height must be between 200 and 8000"},
      {settings_of(ImageFormat::Svg, 400, 8001),
       "render width and height must be between 200 and 8000"},
      {settings_of(ImageFormat::Svg, 400, 400, LayoutKernel::Simulation),
       "a server image requires a static layout kernel"},
  };
  // The messages are the same as those of the preview, so a client sees one reason whichever call
  // it makes first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    auto rendered = output_render_request(output, c.settings);
    ASSERT_FALSE(rendered.has_value());
    EXPECT_EQ(rendered.error(), c.expected);
  }
}

TEST(OutputRender, APictureOver16MiBIsRefused) {
  // The limit is inclusive: 16 * 1024 * 1024 = 16,777,216 bytes pass and one more is refused.
  // Testing the check by number avoids drawing an image that large.
  EXPECT_TRUE(rendered_image_size_check(16'777'216).has_value());
  auto refused = rendered_image_size_check(16'777'217);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "rendered image exceeds 16 MiB");
}

TEST(OutputRender, TheDrawingAndTheExportOfAStoppedSessionsCaptureEndCancelled) {
  auto session = star();
  CapturedOutput output = capture(*session, OutputScope::LoadedInduced);
  const engine::CancelFlag stop;
  // Copies of the flag share one state, so cancelling `stop` later also reaches the copy held by
  // the capture.
  output.stop = stop;
  // Before the flag is set both succeed; after it, both end as every stopped walk does.
  const std::vector<RenderOutputSettings> pictures = {settings_of(ImageFormat::Svg, 320, 240),
                                                      settings_of(ImageFormat::Png, 320, 240)};
  // The running round must come first, because nothing here clears the flag once it is set.
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "running");
    if (stopped) stop.cancel();
    for (const RenderOutputSettings& settings : pictures) {
      SCOPED_TRACE(std::string(image_format_text(settings.format)));
      auto rendered = output_render_request(output, settings);
      EXPECT_EQ(rendered ? std::string("drawn") : rendered.error(),
                stopped ? "Query cancelled" : "drawn");
    }
    // The export reads the same flag from the capture, so one cancel ends both kinds of output
    // with the same message.
    auto exported = output_export_preview(output, ExportFormat::Graphml);
    EXPECT_EQ(exported ? std::string("exported") : exported.error(),
              stopped ? "Query cancelled" : "exported");
  }
}

}  // namespace
}  // namespace output_render_tests
}  // namespace tarnel::visual
