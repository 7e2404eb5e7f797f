// Names in every script reach a PNG as their glyphs, not as the missing-glyph box: the fonts the
// bootstrap installs beside DejaVu (WenQuanYi Micro Hei for Chinese and Japanese, Noto Color Emoji)
// are found through the machine's font configuration.
//
// How a box is recognised: a glyph no font has is drawn as a box carrying its code point, the
// same whatever fonts are installed. So each name is drawn twice, with the machine's fonts and in
// a child process whose font configuration holds DejaVu alone (where every one of these names is
// boxes); the two pictures are the same exactly when the machine's fonts drew boxes too. A name
// of a private-use character that no installed font has shows the comparison holds: its two
// pictures are the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/visual-core/render/draw_scenes.h"
#include "tests/visual-core/render/font_child.h"
#include "tests/visual-core/render/png_pixels.h"
#include "visual-core/render/draw.h"

namespace tarnel::visual {
namespace png_scripts_test {
namespace {

constexpr char kOutVar[] = "TARNEL_PNG_SCRIPTS_OUT";

struct ScriptName {
  const char* what;
  std::string name;
  // Whether the machine's fonts draw it; false for the reference no font has.
  bool drawn;
};

const std::vector<ScriptName>& script_names() {
  static const std::vector<ScriptName> names = {
      {"chinese", "张伟", true},
      {"japanese", "ドキュメント", true},
      {"emoji", "🚀", true},
      {"nowhere", "\U0010FFFD", false},
  };
  return names;
}

// The PNG of one node named `name` and its label, nothing else on the canvas.
std::string png_of_name(const std::string& name) {
  Scene scene;
  scene.nodes.push_back(draw_scenes::instance(name, "Thing", 0));
  scene.nodes[0].radius = 20;
  RenderRequest request;
  request.format = ImageFormat::Png;
  request.theme = RenderTheme::Light;
  auto png = scene_draw(scene, request, 240, 160, {});
  return png ? png->bytes : std::string();
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(PngScripts, DrawsChineseJapaneseAndEmojiNamesAsGlyphsNotBoxes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fixtures::FixtureDir dir;
  const std::string dejavu_only =
      font_child::fontconfig_file(dir, "<dir>/usr/share/fonts/truetype/dejavu</dir>");
  // The child runs this test again from the top: it finds the parent's folder in the environment.
  const char* inherited = std::getenv(kOutVar);
  const std::filesystem::path out = inherited != nullptr ? inherited : dir.path();
  const fixtures::ScopedEnv passed(kOutVar, out.c_str());
  EXPECT_EXIT(font_child::run_with_fontconfig(
                  dejavu_only,
                  [&] {
                    bool all = true;
                    for (const ScriptName& n : script_names()) {
                      const std::string png = png_of_name(n.name);
                      all = all && !png.empty();
                      std::ofstream(out / (std::string(n.what) + ".png"), std::ios::binary) << png;
                    }
                    return std::pair{all, std::string("drawn")};
                  }),
              ::testing::ExitedWithCode(0), "drawn");

  for (const ScriptName& n : script_names()) {
    SCOPED_TRACE(n.what);
    const std::string machine = png_of_name(n.name);
    const std::string boxes = read_bytes(out / (std::string(n.what) + ".png"));
    png_pixels::keep_for_viewing(std::string("png_scripts_") + n.what, machine);
    png_pixels::keep_for_viewing(std::string("png_scripts_boxes_") + n.what, boxes);
    const auto drawn = png_pixels::decode(machine);
    const auto boxed = png_pixels::decode(boxes);
    ASSERT_TRUE(drawn.has_value() && boxed.has_value());
    ASSERT_EQ(drawn->width, boxed->width);
    EXPECT_EQ(drawn->rgba != boxed->rgba, n.drawn);
  }
}

}  // namespace
}  // namespace png_scripts_test
}  // namespace tarnel::visual
