// Drawn pictures compared byte for byte with the SVG files under tests/fixtures/render/. A change
// of the drawing that is meant is recorded by running this suite once with
// TARNEL_REGENERATE_GOLDEN=1, which writes the files instead of comparing them; the diff of the
// files is then part of the change.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/visual-core/render/draw_scenes.h"
#include "tests/visual-core/render/png_pixels.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/render/draw.h"
#include "visual-core/render/meta_scene.h"
#include "visual-core/render/png_from_svg.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace draw_golden_tests {
namespace {

using draw_scenes::instance;
using draw_scenes::link;
using engine::Value;

// The check on the variable is non-fatal because a fatal assertion cannot be used in a function
// that returns a value. The path therefore falls back to the working directory, which avoids
// building a string from a null pointer.
std::filesystem::path golden_path(std::string_view name) {
  const char* root = std::getenv("TARNEL_SOURCE_DIR");
  EXPECT_NE(root, nullptr) << "TARNEL_SOURCE_DIR names the repository root";
  return std::filesystem::path(root == nullptr ? "." : root) / "tests/fixtures/render" /
         (std::string(name) + ".svg");
}

// True when Python's XML parser reads the file.
bool parses_as_xml(const std::filesystem::path& path) {
  // The parser raises an exception on malformed XML, which gives Python a non-zero exit status, so
  // zero means the whole file was read.
  const std::string command =
      "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E; "
      "E.parse(sys.argv[1])' '" +
      path.string() + "'";
  return std::system(command.c_str()) == 0;
}

// Compares one drawing with its stored file, then checks that the file is well-formed XML. It
// returns void because ASSERT_TRUE leaves the function early when the file cannot be opened.
void expect_golden(std::string_view name, const std::string& svg, std::uint32_t width,
                   std::uint32_t height) {
  const std::filesystem::path path = golden_path(name);
  // Only the presence of the variable counts, not its value. After writing, control carries on
  // into the comparison, so a regenerating run also reads the file back and parses it as XML.
  if (std::getenv("TARNEL_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the data is on file
    // before the read below opens the same path.
    std::ofstream(path, std::ios::binary) << svg;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path << " is missing; run with TARNEL_REGENERATE_GOLDEN=1";
  std::stringstream stored;
  stored << in.rdbuf();
  // Comparing inside EXPECT_TRUE keeps a mismatch message down to the path; EXPECT_EQ would print
  // both SVG texts.
  EXPECT_TRUE(stored.str() == svg) << path << " differs from the drawing";
  EXPECT_TRUE(parses_as_xml(path)) << path;
  if (std::getenv("TARNEL_TEST_PNG_DIR") != nullptr) {
    if (auto png = png_from_svg(svg, width, height)) {
      png_pixels::keep_for_viewing("golden_" + std::string(name), *png);
    }
  }
}

RenderRequest request_of(RenderTheme theme = RenderTheme::Dark,
                         std::optional<LayoutKernel> kernel = std::nullopt) {
  RenderRequest request;
  request.theme = theme;
  request.kernel = kernel;
  // Byte-for-byte comparison needs repeatable layouts, so the seed is fixed. Changing it can move
  // nodes and so alter the stored pictures.
  request.seed = 3;
  return request;
}

// Draws the scene and checks which layout kernel was used. The requests in this suite name no
// kernel, so the expected one tests the automatic choice. A failed drawing yields an empty string,
// after the failure has been recorded.
std::string drawn(Scene scene, const RenderRequest& request, std::uint32_t width,
                  std::uint32_t height, LayoutKernel expected) {
  auto picture = scene_draw(std::move(scene), request, width, height, {});
  EXPECT_TRUE(picture.has_value()) << picture.error();
  // EXPECT_TRUE does not stop the function, so this guard keeps the lines below from reading a
  // picture that does not exist.
  if (!picture) return {};
  EXPECT_EQ(picture->layout_kernel, expected);
  return picture->bytes;
}

// Builds a small typed graph, writes it as container bytes, opens those as a session and returns
// the session's meta scene. A failure at either of the last two steps is recorded and gives an
// empty scene.
Scene meta_graph_scene() {
  fixtures::ContainerDescription g;
  const char* types[] = {"Person", "City", "Company", "Country"};
  const int counts[] = {14, 5, 3, 2};
  std::uint32_t first[4] = {};
  for (int t = 0; t < 4; ++t) {
    // Taken before the type's nodes are added, so it is the index of the first of them: 0, 14, 19
    // and 22 for the four types. The edges below address nodes by these offsets.
    first[t] = static_cast<std::uint32_t>(g.nodes.size());
    for (int i = 0; i < counts[t]; ++i) {
      const std::string id = std::string(types[t]) + std::to_string(i);
      g.nodes.push_back(
          fixtures::ContainerNode{Value::string(id), Value::string(id), types[t], {}});
    }
  }
  // The remainders spread the targets: person 13 lives in city 13 % 5 = 3, which is node 17. With
  // 14 LIVES_IN, 6 WORKS_AT and 5 IN edges the graph has 25 edges.
  for (std::uint32_t i = 0; i < 14; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{first[0] + i, first[1] + i % 5, "LIVES_IN", {}});
    if (i < 6)
      g.edges.push_back(fixtures::ContainerEdge{first[0] + i, first[2] + i % 3, "WORKS_AT", {}});
  }
  for (std::uint32_t i = 0; i < 5; ++i)
    g.edges.push_back(fixtures::ContainerEdge{first[1] + i, first[3] + i % 2, "IN", {}});
  const std::string bytes = fixtures::write_container(g);
  auto session = session_open_bytes(fixtures::byte_span(bytes), "world.trn", std::nullopt, 30);
  EXPECT_TRUE(session.has_value());
  if (!session) return {};
  auto scene = meta_scene(**session, 900, 600);
  EXPECT_TRUE(scene.has_value());
  return scene ? std::move(*scene) : Scene{};
}

// Two communities of six, a pair and four loners that go to the tray.
Scene islands_scene() {
  Scene scene = draw_scenes::chains(12, 6);
  // Linking each node to the one two places on, wrapping within its own six, ties each community
  // together without joining the two.
  for (std::size_t i = 0; i < 6; ++i) scene.links.push_back(link(i, (i + 2) % 6));
  for (std::size_t i = 6; i < 12; ++i) scene.links.push_back(link(i, 6 + (i + 2) % 6));
  // These nodes are meant to have indices 12 to 17, following the twelve from chains. The link
  // below joins 12 and 13 into the pair, and 14 to 17 stay without links.
  for (std::uint32_t i = 12; i < 18; ++i) {
    scene.nodes.push_back(instance("solo " + std::to_string(i), "Solo", i));
  }
  scene.links.push_back(link(12, 13));
  scene.notes = {"islands.trn"};
  return scene;
}

Scene geo_scene() {
  Scene scene;
  // Each pair is longitude first, then latitude, in degrees; the order must match the way
  // GeoCoordinate is filled below.
  const double places[][2] = {{-0.13, 51.5}, {2.35, 48.86}, {13.4, 52.52}, {12.5, 41.9},
                              {-3.7, 40.42}, {4.9, 52.37},  {16.37, 48.2}, {-9.14, 38.72}};
  for (std::uint32_t i = 0; i < 8; ++i) {
    scene.nodes.push_back(instance("City " + std::to_string(i), "City", i));
    scene.nodes.back().coordinate = GeoCoordinate{places[i][0], places[i][1]};
    if (i > 0) scene.links.push_back(link(0, i));
  }
  // This node has neither a coordinate nor a link, so the map cannot place it and it belongs in
  // the tray.
  scene.nodes.push_back(instance("Atlantis", "City", 8));
  scene.notes = {"capitals.trn"};
  return scene;
}

Scene legend_scene() {
  Scene scene = draw_scenes::chains(6, 6);
  scene.notes = {"legend.trn", "colour by kind"};
  for (int i = 0; i < 30; ++i) {
    // The ampersand has to be escaped in the SVG: a row drawn with it raw would make parses_as_xml
    // fail.
    scene.legend.push_back(
        {SceneColor{0.1 * (i % 10), 0.5, 0.9, 1}, "kind " + std::to_string(i) + " & more"});
  }
  return scene;
}

TEST(DrawGolden, MatchesTheStoredPictures) {
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    RenderRequest request;
    std::uint32_t width;
    std::uint32_t height;
    LayoutKernel kernel;
  };
  const Case cases[] = {
      {"meta_graph", meta_graph_scene, request_of(), 900, 600, LayoutKernel::Force},
      {"radial_star",
       [] {
         return draw_scenes::hub_with_leaves({{"Leaf", 9}, {"Twig", 4}});
       },
       request_of(), 800, 600, LayoutKernel::Radial},
      {"islands_tray", islands_scene, request_of(), 900, 700, LayoutKernel::Islands},
      {"force", [] { return draw_scenes::chains(10, 10); }, request_of(), 700, 500,
       LayoutKernel::Force},
      {"geo_coast_tray", geo_scene, request_of(), 900, 700, LayoutKernel::Geo},
      {"fan",
       [] {
         // The hub is 0, wells are 1 to 40, pumps 41 to 48 and Depot 49, linked to the first pump
         // and not to the hub. 400 × 400 pixels over 50 nodes is 3,200 each, which is crowded, so
         // the 40 wells are enough to fold and the 8 pumps are not.
         Scene scene = draw_scenes::hub_with_leaves({{"Well", 40}, {"Pump", 8}});
         scene.nodes.push_back(instance("Depot", "Station", 49));
         scene.links.push_back(link(49, 41));
         return scene;
       },
       request_of(), 400, 400, LayoutKernel::Radial},
      {"legend_omitted", legend_scene, request_of(), 600, 400, LayoutKernel::Force},
      {"light",
       [] {
         return draw_scenes::hub_with_leaves({{"Leaf", 7}});
       },
       request_of(RenderTheme::Light), 600, 400, LayoutKernel::Radial},
      {"dark",
       [] {
         return draw_scenes::hub_with_leaves({{"Leaf", 7}});
       },
       request_of(RenderTheme::Dark), 600, 400, LayoutKernel::Radial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name is also the file name, so renaming a case means renaming its stored SVG.
    expect_golden(c.name, drawn(c.scene(), c.request, c.width, c.height, c.kernel), c.width,
                  c.height);
  }
}

}  // namespace
}  // namespace draw_golden_tests
}  // namespace tarnel::visual
