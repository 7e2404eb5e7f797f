/*
 * Draws small hand-built scenes through scene_draw and checks what comes back: the counts and
 * flags of the picture, or the error text when drawing is refused. Drawn content is checked on the
 * SVG text itself, by substring search or by regular expressions that read circles and label boxes
 * back as numbers. The scene is moved or built fresh for each draw, so no test shares state with
 * another. The scenes and canvas sizes are picked to sit on or next to a threshold, so changing a
 * size, a count or a type can move a case to the other side of it.
 */
#include "visual-core/render/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/visual-core/render/draw_scenes.h"

namespace tarnel::visual {
namespace draw_tests {
namespace {

using draw_scenes::instance;
using draw_scenes::link;

// Sets no format, so the tests that search the bytes as SVG text depend on the default of
// RenderRequest. An empty kernel leaves the choice of layout to the scene's structure and
// coordinates.
RenderRequest svg_request(std::optional<LayoutKernel> kernel = std::nullopt) {
  RenderRequest request;
  request.kernel = kernel;
  return request;
}

// The notes end up in the picture's text panel; the SVG shows them escaped.
bool svg_has(const RenderedPicture& picture, std::string_view text) {
  // A plain substring search over the whole document. Callers that mean one complete text element
  // therefore include the closing tag, as in ">row 3</text>", which ">row 30</text>" does not
  // match.
  return picture.bytes.find(text) != std::string::npos;
}

// The assertion stops the test if a picture comes back, because error() may be read only when
// there is no value.
TEST(SceneDraw, RefusesASceneWithoutNodes) {
  auto picture = scene_draw(Scene{}, svg_request(), 800, 600, {});
  ASSERT_FALSE(picture.has_value());
  EXPECT_EQ(picture.error(),
            "this request selected no nodes, so there is nothing to draw. Check the query or the "
            "type name against `GET /api/meta-graph`.");
}

TEST(SceneDraw, LeavesSelfLoopsOutAndSaysSo) {
  struct Case {
    std::size_t loops;
    std::string note;
  };
  // One and two loops, because the note's wording changes between singular and plural.
  for (const Case& c : {Case{1, "1 self-loop not drawn"}, Case{2, "2 self-loops not drawn"}}) {
    SCOPED_TRACE(c.note);
    Scene scene;
    scene.nodes.push_back(instance("Alone", "Thing", 0));
    // Both ends are node 0. The loops are left out of the link count as well as out of the
    // drawing, while their node still counts.
    for (std::size_t i = 0; i < c.loops; ++i) scene.links.push_back(link(0, 0));
    auto picture = scene_draw(std::move(scene), svg_request(), 400, 400, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->links, 0u);
    EXPECT_EQ(picture->nodes, 1u);
    EXPECT_TRUE(svg_has(*picture, ">" + c.note + "</text>"));
    EXPECT_FALSE(svg_has(*picture, "<line"));
  }
}

TEST(SceneDraw, FoldsOnlyTheFansOfTwentySixLeavesOrMore) {
  // The hub takes index 0, the pumps 1 to 25 and the wells 26 to 55, so the extra node below must
  // be 56 for its slot and link to agree with its position. The 25 pumps are one short of a fan
  // that folds.
  Scene scene = draw_scenes::hub_with_leaves({{"Pump", 25}, {"Well", 30}});
  scene.nodes.push_back(instance("Depot", "Station", 56));
  scene.links.push_back(link(0, 56));
  // 57 nodes x 6000 is more than 400 x 400.
  auto picture = scene_draw(std::move(scene), svg_request(), 400, 400, {});
  ASSERT_TRUE(picture.has_value()) << picture.error();
  // The node and link totals still include the folded leaves: 1 + 25 + 30 + 1 nodes, and 56 links,
  // one for each node but the hub.
  EXPECT_EQ(picture->nodes, 57u);
  EXPECT_EQ(picture->links, 56u);
  EXPECT_EQ(picture->folded, 30u);
  EXPECT_TRUE(svg_has(*picture, ">30 folded into 1 fans</text>"));
  // The fan's label stands for its 30 leaves, and their own names are gone. The "<" after "Well 0"
  // ends the match at the end of a name.
  EXPECT_TRUE(svg_has(*picture, "Well × 30 (showing none)"));
  EXPECT_FALSE(svg_has(*picture, "Pump × "));
  EXPECT_FALSE(svg_has(*picture, "Well 0<"));
}

TEST(SceneDraw, FoldsNothingAtSixThousandSquarePixelsPerNode) {
  // Both sides of the limit: 600 x 600 is exactly the 360000 square pixels that 60 nodes ask for,
  // and folds nothing. At 600 x 599 there are 359400, and the 30 wells fold.
  for (const auto& [height, folded] : {std::pair{600u, 0u}, {599u, 30u}}) {
    SCOPED_TRACE(height);
    // 60 nodes x 6000 = 600 x 600.
    Scene scene = draw_scenes::hub_with_leaves({{"Pump", 25}, {"Well", 30}});
    // The hub and its 55 leaves make 56 nodes, and four more bring the scene to 60. They share one
    // type but are far too few to fold, so the wells remain the one group that can.
    for (std::uint32_t i = 56; i < 60; ++i) {
      scene.nodes.push_back(instance("Depot", "Station", i));
      scene.links.push_back(link(0, i));
    }
    auto picture = scene_draw(std::move(scene), svg_request(), 600, height, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->folded, folded);
  }
}

TEST(SceneDraw, PutsAFanInsideAShortCanvasWithATallTextBand) {
  // The smallest group that folds. With the hub it makes 27 nodes, which ask for 162000 square
  // pixels where the canvas has 40000. The text band leaves about 59 pixels of height for the fan
  // and its label.
  Scene scene = draw_scenes::hub_with_leaves({{"Well", 26}});
  scene.notes = {"first", "second", "third"};
  // With the fold note, four lines: a text band of 140.8 pixels over a 200-pixel canvas.
  auto picture = scene_draw(std::move(scene), svg_request(), 200, 200, {});
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(picture->folded, 26u);
  EXPECT_TRUE(svg_has(*picture, "Well × 26 (showing none)"));
}

TEST(SceneDraw, CutsTheLegendToTheCanvasWithABanner) {
  Scene scene;
  scene.nodes.push_back(instance("One", "Thing", 0));
  scene.notes = {"a", "b", "c"};
  for (int i = 0; i < 40; ++i) scene.legend.push_back({std::nullopt, "row " + std::to_string(i)});
  auto picture = scene_draw(std::move(scene), svg_request(), 400, 400, {});
  ASSERT_TRUE(picture.has_value()) << picture.error();
  // Of 40 rows, 37 are left out and three stay, so row 2 is the last one shown. The cut takes rows
  // from the end and keeps the order of the rest.
  EXPECT_EQ(picture->banners, std::vector<std::string>{"37 legend entries omitted: canvas space"});
  // Cutting the legend is enough to mark the picture as truncated, though the scene has a single
  // node and no fold.
  EXPECT_TRUE(picture->truncated);
  EXPECT_TRUE(svg_has(*picture, ">row 2</text>"));
  EXPECT_FALSE(svg_has(*picture, ">row 3</text>"));
}

TEST(SceneDraw, SaysHowManyNamesATypeSceneShows) {
  Scene scene;
  // The weights run from 100 down to 1, so no two types tie.
  for (std::uint32_t i = 0; i < 100; ++i) {
    scene.nodes.push_back(draw_scenes::type_node("T" + std::to_string(i), 100 - i, i));
  }
  // Asking for all labels does not lift the cap that the canvas sets, which is why 40 of the 100
  // names are missing below.
  scene.place_all_labels = true;
  scene.types_total = 140;
  // 6 columns, 34 rows: at most (34 - 4) x 6 / 3 = 60 labels.
  auto picture = scene_draw(std::move(scene), svg_request(), 800, 1040, {});
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(picture->names_shown, 60u);
  EXPECT_TRUE(svg_has(*picture, ">60 of 100 names shown</text>"));
  // types_shown counts the type nodes in the scene, named or not, so it stays at 100 beside 60
  // names. types_total is the scene's own figure, carried through to the picture.
  EXPECT_EQ(picture->types_shown, 100u);
  EXPECT_EQ(picture->types_total, 140u);
}

TEST(SceneDraw, ReportsNoNameCountWhenEveryTypeIsNamed) {
  Scene scene;
  for (std::uint32_t i = 0; i < 3; ++i) {
    scene.nodes.push_back(draw_scenes::type_node("Type" + std::to_string(i), 10, i));
  }
  scene.place_all_labels = true;
  auto picture = scene_draw(std::move(scene), svg_request(), 800, 600, {});
  ASSERT_TRUE(picture.has_value()) << picture.error();
  // With nothing left out, the count is absent rather than 3, so a caller can take its presence to
  // mean that names are missing. The type figures are absent too, as this scene sets no
  // types_total.
  EXPECT_FALSE(picture->names_shown.has_value());
  EXPECT_FALSE(picture->types_shown.has_value());
  EXPECT_FALSE(picture->types_total.has_value());
  EXPECT_FALSE(picture->truncated);
}

// `with` of 100 nodes have a coordinate, all different.
Scene partly_placed(std::size_t with) {
  // Twenty separate runs of five nodes, each run with its own type. That structure gives the
  // Islands layout whenever the map is not chosen. `with` must not exceed 100, or the loop would
  // index past the nodes.
  Scene scene = draw_scenes::chains(100, 5);
  for (std::size_t i = 0; i < with; ++i) {
    scene.nodes[i].coordinate = GeoCoordinate{10.0 + 0.1 * static_cast<double>(i), 50.0};
  }
  return scene;
}

TEST(SceneDraw, TakesTheMapFromEightyPercentOfNodesWithACoordinate) {
  struct Case {
    std::size_t with;
    std::optional<LayoutKernel> kernel;
    LayoutKernel ran;
  };
  // 79 and 80 of 100 stand on either side of the 80 percent rule. Auto behaves as if no kernel
  // were given, while a named kernel overrides the rule both ways: Force holds at 80 percent, and
  // Geo still draws a map with only 10 placed nodes.
  const Case cases[] = {
      {79, std::nullopt, LayoutKernel::Islands},   {80, std::nullopt, LayoutKernel::Geo},
      {80, LayoutKernel::Auto, LayoutKernel::Geo}, {80, LayoutKernel::Force, LayoutKernel::Force},
      {10, LayoutKernel::Geo, LayoutKernel::Geo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with);
    auto picture = scene_draw(partly_placed(c.with), svg_request(c.kernel), 1000, 800, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->layout_kernel, c.ran);
    // Compares two booleans, so the map's marker must be present for Geo and absent for the other
    // layouts.
    EXPECT_EQ(svg_has(*picture, "trnv-map"), c.ran == LayoutKernel::Geo);
    if (c.ran == LayoutKernel::Geo) {
      // With 80 nodes placed the note begins "20 of 100", and with 10 placed it begins "90 of
      // 100".
      const std::string missing =
          std::to_string(100 - c.with) + " of 100 have no coordinate — in the tray at the foot";
      EXPECT_TRUE(svg_has(*picture, ">" + missing + "</text>"));
    }
  }
}

TEST(SceneDraw, RunsTheKernelTheStructureAsksFor) {
  struct Case {
    const char* name;
    Scene scene;
    std::optional<LayoutKernel> kernel;
    LayoutKernel ran;
    bool centre;
  };
  // The array is not const because each scene is moved out of its case. The stars have 12 leaves,
  // well under the folding limit, and the canvas has room for their 13 nodes. The "groups" scene
  // is four runs of six nodes, each with its own type, where "flat" is a single run of one type.
  // The last two cases name a kernel that differs from the structure's own choice.
  Case cases[] = {
      {"star", draw_scenes::hub_with_leaves({{"Leaf", 12}}), std::nullopt, LayoutKernel::Radial,
       true},
      {"groups", draw_scenes::chains(24, 6), std::nullopt, LayoutKernel::Islands, false},
      {"flat", draw_scenes::chains(8, 8), std::nullopt, LayoutKernel::Force, false},
      {"forced", draw_scenes::hub_with_leaves({{"Leaf", 12}}), LayoutKernel::Force,
       LayoutKernel::Force, false},
      {"radial", draw_scenes::chains(8, 8), LayoutKernel::Radial, LayoutKernel::Radial, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = scene_draw(std::move(c.scene), svg_request(c.kernel), 800, 600, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->layout_kernel, c.ran);
    // A centre is drawn with its halo: a faint disc of 2.6 radii.
    EXPECT_EQ(svg_has(*picture, "fill-opacity=\"0.12\""), c.centre);
  }
}

TEST(SceneDraw, FailsWithTheKernelsText) {
  // One node over the limit. The canvas has 64000000 square pixels, more than the 30006000 that
  // 5001 nodes ask for, so crowding plays no part in the failure.
  Scene scene = draw_scenes::chains(5001, 10);
  auto picture = scene_draw(std::move(scene), svg_request(LayoutKernel::Force), 8000, 8000, {});
  ASSERT_FALSE(picture.has_value());
  EXPECT_EQ(picture.error(),
            "a render lays out at most 5000 nodes (the D5 response bound); this request carries "
            "5001. Narrow the query or lower --limit.");
}

TEST(SceneDraw, BoundsACapturedOutputsSvg) {
  Scene bounded = draw_scenes::chains(30, 30);
  // The note alone is 16 MiB of characters that need no escaping, so the markup around it takes
  // the SVG past 16 MiB.
  bounded.notes.push_back(std::string(16'777'216, 'x'));
  auto picture = scene_draw(std::move(bounded), svg_request(), 800, 600, {.bounded = true});
  ASSERT_FALSE(picture.has_value());
  EXPECT_EQ(picture.error(), "SVG exceeds its encoded output byte limit");

  // The first scene was moved into its call, so the same scene is built again. Without `bounded`
  // it draws, which shows that the limit belongs to that option and not to the SVG writer in
  // general.
  Scene unbounded = draw_scenes::chains(30, 30);
  unbounded.notes.push_back(std::string(16'777'216, 'x'));
  EXPECT_TRUE(scene_draw(std::move(unbounded), svg_request(), 800, 600, {}).has_value());
}

TEST(SceneDraw, ThinsLabelsByDensityOnlyBelowOne) {
  // Counts the drawn names by the style of their text followed by "n", the first letter of each
  // title that chains() makes. The canvas is large for 12 nodes, so density alone decides how many
  // names remain.
  const auto labels = [](float density) {
    auto picture = scene_draw(draw_scenes::chains(12, 12), svg_request(LayoutKernel::Force), 2000,
                              1250, {.label_density = density});
    EXPECT_TRUE(picture.has_value());
    std::size_t count = 0;
    // Stepping one character past each match keeps find() from returning the same position again.
    for (std::size_t at = 0;
         (at = picture->bytes.find("font-weight=\"600\">n", at)) != std::string::npos; ++at) {
      ++count;
    }
    return count;
  };
  // Full density names all 12 nodes, a half names 6, and zero names none.
  EXPECT_EQ(labels(1), 12u);
  EXPECT_EQ(labels(0.5), 6u);
  EXPECT_EQ(labels(0), 0u);
}

// The layout and both encoders must depend on nothing but the scene, the request and the canvas
// size. Two separately built but equal scenes are drawn, so nothing can be carried over from the
// first draw in the scene object.
TEST(SceneDraw, GivesTheSameBytesForTheSameRequest) {
  for (ImageFormat format : {ImageFormat::Svg, ImageFormat::Png}) {
    RenderRequest request = svg_request();
    request.format = format;
    request.seed = 7;
    auto first = scene_draw(draw_scenes::chains(40, 8), request, 900, 700, {});
    auto second = scene_draw(draw_scenes::chains(40, 8), request, 900, 700, {});
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(first->bytes, second->bytes);
    EXPECT_EQ(first->format, format);
    EXPECT_EQ(first->width, 900u);
    EXPECT_EQ(first->height, 700u);
  }
}

// The label chips of a picture: x, y, width of every rounded 20-pixel box.
std::vector<std::array<double, 3>> chip_rects(const std::string& svg) {
  std::vector<std::array<double, 3>> out;
  // The height of 20 and the corner radius of 5 tell chips from other rectangles. The pattern
  // depends on the writer's attribute order and number format, so a change there finds no chips at
  // all. It is a named object because the iterators keep a pointer to it.
  const std::regex chip(
      "<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"20\" rx=\"5\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), chip); it != std::sregex_iterator();
       ++it) {
    out.push_back(
        {std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str())});
  }
  return out;
}

TEST(SceneDraw, NoLabelChipCoversAnother) {
  // A star of long and short names: the ring reaches the canvas's edges, where chips are pushed
  // back inside it.
  struct Case {
    std::string name;
    std::uint32_t width;
    std::uint32_t height;
    std::optional<LayoutKernel> kernel;
  };
  const Case cases[] = {
      {"radial, wide", 2000, 1250, LayoutKernel::Radial},
      {"radial, small", 900, 700, LayoutKernel::Radial},
      {"force", 1200, 800, LayoutKernel::Force},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.nodes.push_back(instance("bash", "Package", 0));
    for (std::uint32_t i = 1; i < 300; ++i) {
      // Every third leaf has a short name such as "pkg3", the others a long one such as
      // "Maintainer Name Number 1 (m1)", so wide and narrow chips compete for the same space.
      const std::string title = i % 3 == 0 ? "pkg" + std::to_string(i)
                                           : "Maintainer Name Number " + std::to_string(i) + " (m" +
                                                 std::to_string(i) + ")";
      // Fifteen types of twenty leaves: no fan is folded, however crowded the canvas.
      scene.nodes.push_back(instance(title, "T" + std::to_string(i % 15), i));
      scene.links.push_back(link(0, i));
    }
    auto picture = scene_draw(std::move(scene), svg_request(c.kernel), c.width, c.height, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    const auto chips = chip_rects(picture->bytes);
    // Without this, a pattern that no longer matches would give an empty list, and the pair check
    // below would pass on nothing.
    ASSERT_GE(chips.size(), 3u);
    std::size_t overlaps = 0;
    for (std::size_t a = 0; a < chips.size(); ++a) {
      for (std::size_t b = a + 1; b < chips.size(); ++b) {
        const auto& p = chips[a];
        const auto& q = chips[b];
        // Two boxes are apart if one ends before the other begins on either axis. Touching edges
        // count as apart: a chip at x 10, 50 wide, may have a neighbour starting at x 60.
        const bool apart =
            p[0] + p[2] <= q[0] || q[0] + q[2] <= p[0] || p[1] + 20 <= q[1] || q[1] + 20 <= p[1];
        if (!apart) ++overlaps;
      }
    }
    EXPECT_EQ(overlaps, 0u);
    for (const auto& chip : chips) {
      // Chips keep a margin of 6 pixels at the left and right sides, so on a canvas 2000 wide they
      // end at 1994 or before. The small allowance on the right is for rounding, since x and width
      // are read back from printed text and added.
      EXPECT_GE(chip[0], 6);
      EXPECT_LE(chip[0] + chip[2], c.width - 6 + 1e-6);
    }
  }
}

// Every node's circle (centre, radius) by its title, and every label chip's box by its name (a
// type's count figure left out).
struct DrawnNames {
  // Keyed by title so that a chip can be matched with the circle it names. A repeated title would
  // overwrite the earlier entry, so a scene read this way needs distinct titles, free of
  // characters that the SVG would escape.
  std::map<std::string, std::array<double, 3>> circles;
  std::map<std::string, std::array<double, 3>> chips;
};

DrawnNames drawn_names(const std::string& svg) {
  DrawnNames out;
  // The title must follow the circle's opening tag directly, so circles without one are passed
  // over.
  const std::regex circle(
      "<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([0-9.]+)\"[^>]*><title>([^<]*)</title>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator();
       ++it) {
    out.circles[(*it)[4].str()] = {std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                                   std::stod((*it)[3].str())};
  }
  // The text must stand on the line right after its box. An optional tspan is matched but not
  // captured, so a type's chip is stored under its bare name, the same key as its circle.
  const std::regex chip(
      "<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"20\" rx=\"5\"[^>]*/>\n"
      "<text [^>]*>([^<]*)(?:<tspan[^>]*>[^<]*</tspan>)?</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), chip); it != std::sregex_iterator();
       ++it) {
    out.chips[(*it)[4].str()] = {std::stod((*it)[1].str()), std::stod((*it)[2].str()),
                                 std::stod((*it)[3].str())};
  }
  return out;
}

// One hub per maintainer with its packages: islands whose centres are pinned, so a centre's label
// whose cell is taken is nudged.
Scene maintainer_islands(std::uint32_t hubs, std::uint32_t leaves) {
  Scene scene;
  for (std::uint32_t h = 0; h < hubs; ++h) {
    // Taken before the push, so it equals the position the hub is about to get. The slot and the
    // links of its leaves both rely on that. With 14 hubs of 12 leaves, each island spans 13
    // indices and the scene has 182 nodes.
    const auto hub = static_cast<std::uint32_t>(scene.nodes.size());
    scene.nodes.push_back(
        instance("Debian Maintainers Team " + std::to_string(h), "Maintainer", hub));
    for (std::uint32_t i = 0; i < leaves; ++i) {
      const auto leaf = static_cast<std::uint32_t>(scene.nodes.size());
      scene.nodes.push_back(
          instance("libpackage-name-" + std::to_string(h) + "-" + std::to_string(i) + "-dev",
                   "Package", leaf));
      scene.links.push_back(link(hub, leaf));
    }
  }
  return scene;
}

// A star of long names: the ring reaches the canvas's sides.
Scene long_named_star() {
  Scene scene;
  scene.nodes.push_back(instance("bash", "Package", 0));
  // The 59 leaves are spread over three types, at most 20 to a type, so no fan folds and the names
  // stay on the ring.
  for (std::uint32_t i = 1; i < 60; ++i) {
    const std::string title =
        "Maintainer Name Number " + std::to_string(i) + " (m" + std::to_string(i) + ")";
    scene.nodes.push_back(instance(title, "T" + std::to_string(i % 3), i));
    scene.links.push_back(link(0, i));
  }
  return scene;
}

// Type nodes of one size crowded on a small canvas: every name is placed, nudged where it must.
Scene crowded_types() {
  Scene scene;
  for (std::uint32_t i = 0; i < 24; ++i) {
    scene.nodes.push_back(draw_scenes::type_node("Type" + std::to_string(i), 10 + i, i));
    // Replaces the radius of 12 that type_node sets. Circles this large leave little free space
    // beside them, which forces names to be nudged.
    scene.nodes.back().radius = 30;
    if (i > 0) scene.links.push_back(link(i - 1, i));
  }
  scene.place_all_labels = true;
  return scene;
}

TEST(SceneDraw, NoLabelChipCoversItsOwnCircle) {
  // Pushed back inside the canvas beside a circle at its side, or nudged a row up from under its
  // circle, a chip would lie on the node it names.
  struct Case {
    std::string name;
    Scene scene;
    std::optional<LayoutKernel> kernel;
    std::uint32_t width;
    std::uint32_t height;
  };
  Case cases[] = {
      {"ring, wide", long_named_star(), LayoutKernel::Radial, 2000, 1250},
      {"ring, small", long_named_star(), LayoutKernel::Radial, 900, 700},
      {"ring, tall", long_named_star(), LayoutKernel::Radial, 700, 1400},
      {"islands of hubs", maintainer_islands(14, 12), std::nullopt, 2000, 1250},
      {"islands of hubs, small", maintainer_islands(14, 12), std::nullopt, 1200, 800},
      {"every type named", crowded_types(), std::nullopt, 900, 700},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = scene_draw(std::move(c.scene), svg_request(c.kernel), c.width, c.height, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    const DrawnNames drawn = drawn_names(picture->bytes);
    // Guards against passing on an empty match, as in the overlap test.
    ASSERT_GE(drawn.chips.size(), 10u);
    for (const auto& [name, chip] : drawn.chips) {
      const auto circle = drawn.circles.find(name);
      // Stops here if no circle has the chip's name, because the iterator is dereferenced next. A
      // label shortened on drawing would fail here too.
      ASSERT_NE(circle, drawn.circles.end()) << name;
      const auto [cx, cy, r] = circle->second;
      // Clamping the circle's centre to the box gives the point of the box nearest to it. For a
      // circle at 100, 100 of radius 12 and a chip from x 115 to 195 and y 90 to 110, that point
      // is 115, 100, at distance 15, so they are clear. A centre inside the box gives distance 0
      // and fails.
      const double nearest_x = std::clamp(cx, chip[0], chip[0] + chip[2]);
      const double nearest_y = std::clamp(cy, chip[1], chip[1] + 20);
      EXPECT_GE(std::hypot(nearest_x - cx, nearest_y - cy), r)
          << name << ": chip at " << chip[0] << ", " << chip[1] << " wide " << chip[2]
          << ", circle at " << cx << ", " << cy << " radius " << r;
    }
  }
}

TEST(SceneDraw, NoLabelChipCoversACentre) {
  // The centres of the islands are what a picture of an expansion is about: another node's chip
  // is not laid over one.
  struct Case {
    std::string name;
    std::uint32_t hubs;
    std::uint32_t leaves;
    std::uint32_t width;
    std::uint32_t height;
  };
  // 182 nodes in the first two cases and 240 in the others. On 1200 x 800 both ask for more than
  // the 960000 square pixels there are, but no hub has the 26 leaves of one type that a fan needs,
  // so all leaves are drawn.
  const Case cases[] = {{"wide", 14, 12, 2000, 1250},
                        {"small", 14, 12, 1200, 800},
                        {"many small islands", 30, 7, 2000, 1250},
                        {"many small islands, small", 30, 7, 1200, 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture =
        scene_draw(maintainer_islands(c.hubs, c.leaves), svg_request(), c.width, c.height, {});
    ASSERT_TRUE(picture.has_value()) << picture.error();
    ASSERT_EQ(picture->layout_kernel, LayoutKernel::Islands);
    const DrawnNames drawn = drawn_names(picture->bytes);
    std::size_t centres = 0;
    for (const auto& [title, circle] : drawn.circles) {
      const auto [cx, cy, r] = circle;
      // The scene gives hubs and leaves the same radius of 6, so a larger circle is one that the
      // drawing has enlarged as a centre.
      if (r < 15) continue;
      ++centres;
      for (const auto& [name, chip] : drawn.chips) {
        // A centre's own chip is left to the previous test.
        if (name == title) continue;
        const double nearest_x = std::clamp(cx, chip[0], chip[0] + chip[2]);
        const double nearest_y = std::clamp(cy, chip[1], chip[1] + 20);
        EXPECT_GE(std::hypot(nearest_x - cx, nearest_y - cy), r)
            << "the chip of " << name << " lies on the centre " << title;
      }
    }
    // Confirms that the radius test above picked out one circle per hub. If centres were drawn
    // smaller than 15, the loop would have checked nothing.
    EXPECT_EQ(centres, c.hubs);
  }
}

}  // namespace
}  // namespace draw_tests
}  // namespace tarnel::visual
