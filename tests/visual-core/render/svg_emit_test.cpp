/*
 * Checks the SVG text that svg_emit writes for a scene, its layout, the placed labels and an
 * optional map. Small scenes are compared byte for byte with a full expected document; other tests
 * search for the fragment that matters, and several documents also go through xmllint. Nodes are
 * matched to positions by index but to labels by slot, so a scene and its layout must be listed in
 * the same order. The map helpers graticule_step and coast_level are checked on their own at the
 * end.
 */
#include "visual-core/render/svg_emit.h"
#include "visual-core/render/svg_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>

#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace svg_emit_tests {
namespace {

SceneNode node_of(std::string title, double radius, std::uint32_t slot,
                  SceneColor color = {0.36, 0.68, 0.98, 0.9}) {
  SceneNode node;
  node.title = std::move(title);
  node.radius = radius;
  node.slot = slot;
  node.weight = 1;
  node.color = color;
  return node;
}

std::string emit(const Scene& scene, const LayoutResult& layout,
                 std::span<const PlacedLabel> placed, std::uint32_t width = 200,
                 std::uint32_t height = 100, RenderTheme theme = RenderTheme::Dark,
                 const std::optional<SvgMap>& map = {}) {
  // The limit is the largest there is, so it can't refuse a document here. A failure is recorded
  // and gives an empty string.
  const auto svg = svg_emit(scene, layout, map, width, height, theme, 1.0f, placed,
                            std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(svg.has_value());
  return svg.value_or("");
}

// True when xmllint reads the document without an error.
bool well_formed(const std::string& document) {
  // mkstemp replaces the six X in place, so the array must be writable, and it creates the file
  // itself, so parallel runs don't share a name.
  char path[] = "/tmp/trnv-svg-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return false;
  ::close(fd);
  {
    // The end of this block flushes and closes the stream before xmllint opens the file; otherwise
    // it could read a partial document.
    std::ofstream file(path, std::ios::binary);
    file << document;
  }
  // Any nonzero status counts as malformed, including a shell that can't find xmllint, so these
  // tests need it installed.
  const int status = std::system((std::string("xmllint --noout ") + path + " 2>/dev/null").c_str());
  std::remove(path);
  return status == 0;
}

// The declaration and the root of a 200 x 100 picture.
constexpr std::string_view kHead = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100" font-family="ui-sans-serif, system-ui, -apple-system, &apos;Segoe UI&apos;, Roboto, &apos;Helvetica Neue&apos;, Arial, sans-serif">
)svg";

struct DocumentCase {
  std::string name;
  Scene scene;
  LayoutResult layout;
  std::vector<PlacedLabel> placed;
  RenderTheme theme = RenderTheme::Dark;
  std::optional<SvgMap> map;
  std::string expected;
};

std::vector<DocumentCase> document_cases() {
  std::vector<DocumentCase> cases;
  {
    DocumentCase c;
    c.name = "nothing at all";
    // With no notes the title falls back to "graph". The node group is written even when empty,
    // while links, labels and panel are left out.
    c.expected = std::string(kHead) + R"svg(<title>graph</title>
<rect width="200" height="100" fill="#0d1117"/>
<g>
</g>
</svg>
)svg";
    cases.push_back(std::move(c));
  }
  {
    DocumentCase c;
    c.name = "two linked nodes, one label and the panel, light";
    // The label chip is 14 + 7.7 per character wide, 52.5 for five, and centred on x 40, so its
    // left edge is at 13.75. Panel lines are 19.2 apart: five of them and 16 of padding give the
    // height 112. A legend entry without a colour has no swatch but keeps the indent. The circles'
    // outline opacity fits 1.9 times the fill's, at most 1: 0.5 gives 0.95.
    c.expected = std::string(kHead) + R"svg(<title>A &amp; B</title>
<rect width="200" height="100" fill="#ffffff"/>
<g stroke="#57606a" stroke-opacity="0.45" stroke-linecap="round">
<line x1="40" y1="50" x2="150.25" y2="60.5" stroke-width="2"/>
</g>
<g>
<circle cx="40" cy="50" r="10" fill="#5cadfa" fill-opacity="0.9" stroke="#5cadfa" stroke-opacity="1" stroke-width="1"><title>A &amp; B</title></circle>
<circle cx="150.25" cy="60.5" r="6" fill="#fa9e4d" fill-opacity="0.5" stroke="#fa9e4d" stroke-opacity="0.95" stroke-width="1"><title>b</title></circle>
</g>
<g font-size="12">
<rect x="13.75" y="64" width="52.5" height="20" rx="5" fill="#ffffff" fill-opacity="0.82" stroke="#57606a" stroke-opacity="0.35"/>
<text x="20.75" y="78" fill="#1f2328" font-weight="600">A &amp; B</text>
</g>
<rect x="12" y="12" width="169" height="112" rx="6" fill="#ffffff" fill-opacity="0.85" stroke="#57606a" stroke-opacity="0.30"/>
<g font-family="ui-monospace, SFMono-Regular, &apos;SF Mono&apos;, Menlo, Consolas, monospace" font-size="12">
<text x="24" y="34.4" fill="#1f2328">A &amp; B</text>
<text x="24" y="53.6" fill="#1f2328">2 nodes</text>
<text x="24" y="72.8" fill="#bc4c00">showing 2 of 3 nodes</text>
<rect x="24" y="83" width="10" height="10" fill="#ff0000"/>
<text x="42" y="92" fill="#1f2328">red</text>
<text x="42" y="111.2" fill="#1f2328">plain</text>
</g>
</svg>
)svg";
    c.theme = RenderTheme::Light;
    c.scene.nodes = {node_of("A & B", 10, 0), node_of("b", 6, 1, {0.98, 0.62, 0.3, 0.5})};
    c.scene.links = {{0, 1, 2}};
    c.scene.notes = {"A & B", "2 nodes"};
    c.scene.banners = {"showing 2 of 3 nodes"};
    c.scene.legend = {{SceneColor{1, 0, 0, 1}, "red"}, {std::nullopt, "plain"}};
    // 150.255 is written as 150.25, and 60.5 without a trailing zero: coordinates get at most two
    // decimals.
    c.layout.positions = {{40, 50}, {150.255, 60.5}};
    // x is the middle of the chip, y its top, and the last number a slot. Node b has no entry, so
    // its name appears only as a tooltip.
    c.placed = {{40, 64, 0}};
    cases.push_back(std::move(c));
  }
  {
    DocumentCase c;
    c.name = "a type node with count and badges, a centre and a fan";
    // The centre adds a halo of 2.6 and a ring of 1.7 times its radius: 31.2 and 20.4 for 12. The
    // chip takes 14 + 6 * 7.7 for the name, 6 + 6 * 7 for the count and 6 + 28 for each badge,
    // 176.2 in all. The fan's apex lies 0.55 of its radius 8 behind x 160, at 155.6, and it opens
    // away from its linked node.
    c.expected = std::string(kHead) + R"svg(<title>graph</title>
<rect width="200" height="100" fill="#0d1117"/>
<g stroke="#8b949e" stroke-opacity="0.45" stroke-linecap="round">
<line x1="100" y1="50" x2="160" y2="50" stroke-width="0.5"/>
</g>
<g>
<circle cx="100" cy="50" r="31.2" fill="#fabf52" fill-opacity="0.12"/>
<circle cx="100" cy="50" r="20.4" fill="none" stroke="#fabf52" stroke-opacity="0.55" stroke-width="1.5"/>
<circle cx="100" cy="50" r="12" fill="#fabf52" fill-opacity="0.92" stroke="#fabf52" stroke-opacity="1" stroke-width="1"><title>Person</title></circle>
<path d="M 155.6 50 L 164.05 40.38 A 12.8 12.8 0 0 1 164.05 59.62 Z" fill="#949ead" fill-opacity="0.36" stroke="#949ead" stroke-opacity="1" stroke-width="1.5" stroke-dasharray="5 3"><title>3 more</title></path>
<circle cx="30" cy="80" r="5" fill="#59a6fa" fill-opacity="0.41" stroke="#59a6fa" stroke-opacity="0.79" stroke-width="1"><title>Tag</title></circle>
</g>
<g font-size="12">
<rect x="11.9" y="66" width="176.2" height="20" rx="5" fill="#0d1117" fill-opacity="0.78" stroke="#8b949e" stroke-opacity="0.35"/>
<text x="18.9" y="80" fill="#e6edf3" font-weight="600">Person<tspan fill="#8b949e" font-weight="400" dx="6">12,345</tspan></text>
<rect x="119.1" y="69" width="28" height="14" rx="7" fill="#9e6a03"><title>has timeseries data</title></rect>
<text x="124.1" y="79" fill="#ffffff" font-size="10" font-weight="700" letter-spacing="0.4">TS</text>
<rect x="153.1" y="69" width="28" height="14" rx="7" fill="#1f6feb"><title></title></rect>
<text x="158.1" y="79" fill="#ffffff" font-size="10" font-weight="700" letter-spacing="0.4">ZZ</text>
<rect x="6" y="74" width="50.1" height="20" rx="5" fill="#0d1117" fill-opacity="0.55" stroke="#8b949e" stroke-opacity="0.18"/>
<text x="13" y="88" fill="#8b949e" font-weight="500">Tag<tspan fill="#8b949e" font-weight="400" dx="6">7</tspan></text>
</g>
</svg>
)svg";
    SceneNode type = node_of("Person", 12, 4, {0.98, 0.75, 0.32, 0.92});
    type.is_type = true;
    type.weight = 12345;
    type.badges = {"ts", "zz"};
    type.centre = true;
    SceneNode fan = node_of("3 more", 8, 4294967295u, {0.58, 0.62, 0.68, 0.8});
    fan.fan = 3;
    SceneNode supporting = node_of("Tag", 5, 2, {0.35, 0.65, 0.98, 0.414});
    supporting.is_type = true;
    supporting.supporting = true;
    supporting.weight = 7;
    c.scene.nodes = {type, fan, supporting};
    c.scene.links = {{0, 1, 0.5}};
    c.layout.positions = {{100, 50}, {160, 50}, {30, 80}};
    // The second chip is 50.1 wide and would start at x 4.95 and end at y 109; it is moved to 6
    // and 74 to stay 6 inside the canvas.
    c.placed = {{100, 66, 4}, {30, 89, 2}};
    cases.push_back(std::move(c));
  }
  {
    DocumentCase c;
    c.name = "an island with a caption, a tray and a link between them";
    // A frame reaches 16 past the circles: from 40 - 6 - 16 = 18 to 60 + 6 + 16 = 82, so 64 wide.
    // The link that leaves the island goes into a fainter group ahead of the inner one, and the
    // link from node 2 to itself isn't drawn.
    c.expected = std::string(kHead) + R"svg(<title>graph</title>
<rect width="200" height="100" fill="#0d1117"/>
<rect x="18" y="18" width="64" height="54" rx="22" fill="#8b949e" fill-opacity="0.045" stroke="#8b949e" stroke-opacity="0.16" stroke-width="1"/>
<text x="20" y="13" fill="#8b949e" fill-opacity="0.55" font-family="ui-monospace, SFMono-Regular, 'SF Mono', Menlo, Consolas, monospace" font-size="11">group &lt;1&gt;</text>
<rect x="128" y="58" width="44" height="44" rx="22" fill="none" stroke="#8b949e" stroke-opacity="0.16" stroke-width="1" stroke-dasharray="4 6"/>
<g stroke="#8b949e" stroke-opacity="0.2" stroke-linecap="round">
<line x1="60" y1="50" x2="150" y2="80" stroke-width="0.5"/>
</g>
<g stroke="#8b949e" stroke-opacity="0.45" stroke-linecap="round">
<line x1="40" y1="40" x2="60" y2="50" stroke-width="0.5"/>
</g>
<g>
<circle cx="40" cy="40" r="6" fill="#5cadfa" fill-opacity="0.9" stroke="#5cadfa" stroke-opacity="1" stroke-width="1"><title>a</title></circle>
<circle cx="60" cy="50" r="6" fill="#5cadfa" fill-opacity="0.9" stroke="#5cadfa" stroke-opacity="1" stroke-width="1"><title>b</title></circle>
<circle cx="150" cy="80" r="6" fill="#5cadfa" fill-opacity="0.9" stroke="#5cadfa" stroke-opacity="1" stroke-width="1"><title>c</title></circle>
</g>
</svg>
)svg";
    c.scene.nodes = {node_of("a", 6, 0), node_of("b", 6, 1), node_of("c", 6, 2)};
    c.scene.links = {{0, 1, 0.5}, {1, 2, 0.5}, {2, 2, 0.5}};
    c.layout.positions = {{40, 40}, {60, 50}, {150, 80}};
    // Member 7 has no node and is ignored, so the tray is measured around node 2 alone. The third
    // island has no drawn member and gives neither frame nor caption.
    c.layout.islands = {Island{{0, 1}, "group <1>", false}, Island{{2, 7}, std::nullopt, true},
                        Island{{9}, "nobody", false}};
    cases.push_back(std::move(c));
  }
  {
    DocumentCase c;
    c.name = "a map window with its graticule and a coastline";
    // A degree of longitude is 0.5 * 9 pixels and one of latitude 9, counted from lon0 and lat0:
    // {10, 55} lands at x 10 + 20 * 4.5 = 100 and y 10 + 5 * 9 = 55. The 40 degrees across get a
    // line every 10, the 20 degrees down one every 5. Lines run on to y 190, below the window, so
    // the clip path has to cut them.
    c.expected = std::string(kHead) + R"svg(<title>graph</title>
<rect width="200" height="100" fill="#0d1117"/>
<clipPath id="trnv-map"><rect x="0" y="10" width="200" height="90"/></clipPath>
<g clip-path="url(#trnv-map)">
<g class="trnv-graticule" stroke="#8b949e" stroke-opacity="0.1" stroke-width="1">
<line x1="10" y1="10" x2="10" y2="190"/>
<line x1="55" y1="10" x2="55" y2="190"/>
<line x1="100" y1="10" x2="100" y2="190"/>
<line x1="145" y1="10" x2="145" y2="190"/>
<line x1="190" y1="10" x2="190" y2="190"/>
<line x1="10" y1="190" x2="190" y2="190"/>
<line x1="10" y1="145" x2="190" y2="145"/>
<line x1="10" y1="100" x2="190" y2="100"/>
<line x1="10" y1="55" x2="190" y2="55"/>
<line x1="10" y1="10" x2="190" y2="10"/>
</g>
<g class="trnv-coast" fill="none" stroke="#8b949e" stroke-opacity="0.3" stroke-width="1.2" stroke-linejoin="round">
<path d="M 55 100 L 100 55 L 145 140.5"/>
<path d=""/>
</g>
</g>
<g>
<circle cx="100" cy="50" r="6" fill="#5cadfa" fill-opacity="0.9" stroke="#5cadfa" stroke-opacity="1" stroke-width="1"><title>x</title></circle>
</g>
</svg>
)svg";
    c.scene.nodes = {node_of("x", 6, 0)};
    c.layout.positions = {{100, 50}};
    MapFrame frame;
    frame.lon_min = -10;
    frame.lat_min = 40;
    frame.lon_max = 30;
    frame.lat_max = 60;
    frame.x = 0;
    frame.y = 10;
    frame.width = 200;
    frame.height = 90;
    frame.x_scale = 0.5;
    frame.lon0 = -10;
    frame.lat0 = 60;
    frame.scale = 9;
    frame.offset_x = 10;
    frame.offset_y = 10;
    // Gives lines for level 1 only, so the coast in the expected text also proves which level was
    // asked for. The second line has no points and becomes a path with an empty d.
    c.map = SvgMap{frame, [](std::uint8_t level, double, double, double, double) {
                     std::vector<LandLine> lines = {{{0, 50}, {10, 55}, {20, 45.5}}, {}};
                     if (level != 1) lines.clear();
                     return lines;
                   }};
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(SvgEmit, WholeDocumentsOfSmallScenes) {
  for (const DocumentCase& c : document_cases()) {
    SCOPED_TRACE(c.name);
    const std::string document = emit(c.scene, c.layout, c.placed, 200, 100, c.theme, c.map);
    EXPECT_EQ(document, c.expected);
    EXPECT_TRUE(well_formed(document));
  }
}

TEST(SvgEmit, TheLimitGivesTheWholeDocumentOrNone) {
  Scene scene;
  scene.nodes = {node_of("a", 6, 0)};
  scene.notes = {"n"};
  LayoutResult layout;
  layout.positions = {{10, 10}};
  const std::vector<PlacedLabel> placed = {{10, 20, 0}};
  const std::string whole = emit(scene, layout, placed);
  const auto at = [&](std::uint64_t limit) {
    return svg_emit(scene, layout, std::nullopt, 200, 100, RenderTheme::Dark, 1.0f, placed, limit);
  };
  // The limit is inclusive: a document of exactly that size passes, and one byte less refuses it
  // whole, with no partial text.
  EXPECT_EQ(at(whole.size()), whole);
  const std::expected<std::string, std::string> refused =
      std::unexpected("SVG exceeds its encoded output byte limit");
  // The XML declaration is 38 bytes and 39 with its line feed, so refusal is tried on both sides
  // of the first line's end.
  for (const std::uint64_t limit :
       {std::uint64_t{0}, std::uint64_t{38}, std::uint64_t{39}, std::uint64_t{whole.size() - 1}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(at(limit), refused);
  }
  EXPECT_EQ(kSvgLimitText.size(), 41u);
}

TEST(SvgEmit, TextsXmlCannotCarryAreWrittenAsSpaces) {
  Scene scene;
  // The last two characters are U+FFFE and U+FFFF, three bytes each. Each unusable character
  // becomes one space, so these leave two spaces and not six.
  scene.nodes = {node_of("bell\x07 nul\x1f bom\xEF\xBF\xBE\xEF\xBF\xBF", 6, 0)};
  scene.notes = {"note \x01"};
  LayoutResult layout;
  layout.positions = {{10, 10}};
  const std::vector<PlacedLabel> placed = {{50, 20, 0}};
  const std::string document = emit(scene, layout, placed);
  EXPECT_NE(document.find("<title>bell  nul  bom  </title>"), std::string::npos);
  EXPECT_NE(document.find("<title>note  </title>"), std::string::npos);
  EXPECT_TRUE(well_formed(document));
}

TEST(SvgEmit, LineBreaksInDrawnTextsAreSpaces) {
  // One renderer drops a line feed inside a text element and runs the words together, a browser
  // shows a space: every text drawn on one line gets the space, a tooltip keeps its lines.
  Scene scene;
  // A carriage return and a line feed become one space each, so the pair leaves two.
  scene.nodes = {node_of("line\nbreak", 6, 0), node_of("carriage\r\nreturn", 6, 1)};
  scene.notes = {"note\none"};
  scene.banners = {"banner\rone"};
  scene.legend = {LegendEntry{SceneColor{0.5, 0.5, 0.5, 1}, "string two\nlines"}};
  LayoutResult layout;
  layout.positions = {{20, 60}, {120, 60}};
  layout.islands = {Island{{0, 1}, "tray\nfoot", true}};
  const std::vector<PlacedLabel> placed = {{40, 70, 0}, {140, 70, 1}};
  const std::string document = emit(scene, layout, placed, 400, 300);
  const auto drawn = [&](std::string_view text) {
    return document.find(std::string(">") + std::string(text) + "</text>") != std::string::npos;
  };
  for (std::string_view text : {"line break", "carriage  return", "note one", "banner one",
                                "string two lines", "tray foot"}) {
    EXPECT_TRUE(drawn(text)) << text;
  }
  EXPECT_EQ(document.find(">line\nbreak</text>"), std::string::npos);
  EXPECT_NE(document.find("<title>line\nbreak</title>"), std::string::npos);
  EXPECT_NE(document.find("<title>note\none</title>"), std::string::npos);
  EXPECT_TRUE(well_formed(document));
}

// The opacity is 0.45 * a * edge opacity, where a is still 1 at 250 links and 0.3 at 10,000:
// 0.135, written as 0.14. The width shrinks with the link count too, from 2 to 1.3, but edge
// opacity leaves it alone.
TEST(SvgEmit, LinkWidthsAndOpacityFollowTheLinkCount) {
  struct Case {
    std::string name;
    std::size_t links;
    float edge_opacity;
    std::string group;
    std::string width;
  };
  const Case cases[] = {
      {"one link", 1, 1.0f, "stroke-opacity=\"0.45\"", "stroke-width=\"2\""},
      {"250 links", 250, 1.0f, "stroke-opacity=\"0.45\"", "stroke-width=\"2\""},
      {"10,000 links: a = 0.3, opacity 0.135", 10000, 1.0f, "stroke-opacity=\"0.14\"",
       "stroke-width=\"1.3\""},
      {"one link at edge opacity 0.5", 1, 0.5f, "stroke-opacity=\"0.23\"", "stroke-width=\"2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.nodes = {node_of("a", 6, 0), node_of("b", 6, 1)};
    // The links are identical, and each still gets its own line, which the count below relies on.
    scene.links.assign(c.links, SceneLink{0, 1, 2});
    LayoutResult layout;
    layout.positions = {{10, 10}, {50, 50}};
    const auto document = svg_emit(scene, layout, std::nullopt, 200, 100, RenderTheme::Dark,
                                   c.edge_opacity, {}, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(document.has_value());
    const std::string group = "<g stroke=\"#8b949e\" " + c.group + " stroke-linecap=\"round\">\n";
    EXPECT_NE(document->find(group), std::string::npos);
    const std::string line = "<line x1=\"10\" y1=\"10\" x2=\"50\" y2=\"50\" " + c.width + "/>\n";
    std::size_t count = 0;
    for (std::size_t at = document->find(line); at != std::string::npos;
         at = document->find(line, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.links);
  }
}

// SVG paints in document order, so writing large circles first keeps small ones visible on top.
// Equal radii go by slot, 2 before 9, whatever their order in the scene.
TEST(SvgEmit, LargerCirclesFirstThenSlots) {
  Scene scene;
  scene.nodes = {node_of("small-late", 10, 9), node_of("big", 20, 30),
                 node_of("small-early", 10, 2), node_of("no position", 50, 0)};
  LayoutResult layout;
  // Three positions for four nodes: the last node has none and is skipped, although its radius 50
  // would put it first.
  layout.positions = {{10, 10}, {20, 20}, {30, 30}};
  const std::string document = emit(scene, layout, {});
  const std::size_t big = document.find("<title>big</title>");
  const std::size_t early = document.find("<title>small-early</title>");
  const std::size_t late = document.find("<title>small-late</title>");
  ASSERT_NE(late, std::string::npos);
  EXPECT_LT(big, early);
  EXPECT_LT(early, late);
  EXPECT_EQ(document.find("no position"), std::string::npos);
}

TEST(SvgEmit, AFanWithoutALinkOpensTowardsPlusX) {
  Scene scene;
  SceneNode fan = node_of("fan", 10, 1);
  fan.fan = 2;
  scene.nodes = {fan};
  LayoutResult layout;
  layout.positions = {{100, 50}};
  const std::string document = emit(scene, layout, {});
  // Apex (100 - 5.5, 50), reach 16 at +-0.85 radians.
  EXPECT_NE(document.find("<path d=\"M 94.5 50 L 105.06 37.98 A 16 16 0 0 1 105.06 62.02 Z\""),
            std::string::npos);
}

// The chip is 98.7 wide and 20 high and stays 6 from each edge of the 200 x 100 canvas: x is at
// most 200 - 6 - 98.7 = 95.3 and y at most 100 - 6 - 20 = 74. Unclamped at x 100 it starts at 100
// - 49.35 = 50.65.
TEST(SvgEmit, ChipsAreClampedIntoTheCanvas) {
  struct Case {
    std::string name;
    PlacedLabel placed;
    std::string chip;
  };
  // A 100-pixel chip: "a" x 11 (14 + 84.7 = 98.7) plus a blank badge slot is not needed; use
  // the drawn width directly.
  const Case cases[] = {
      {"pulled in from the left", {3, 30, 0}, "<rect x=\"6\" y=\"30\" width=\"98.7\""},
      {"pulled in from the right", {190, 30, 0}, "<rect x=\"95.3\" y=\"30\" width=\"98.7\""},
      {"pulled up from the bottom", {100, 99, 0}, "<rect x=\"50.65\" y=\"74\" width=\"98.7\""},
      {"pulled down from the top", {100, -40, 0}, "<rect x=\"50.65\" y=\"6\" width=\"98.7\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.nodes = {node_of("aaaaaaaaaaa", 6, 0)};
    LayoutResult layout;
    layout.positions = {{100, 50}};
    // The label for slot 77 comes second, so a chip for it would show as another rect after the
    // first closing text tag.
    const std::vector<PlacedLabel> placed = {c.placed, {10, 10, 77}};
    const std::string document = emit(scene, layout, placed);
    EXPECT_NE(document.find(c.chip), std::string::npos);
    // The label of a slot without a node is skipped.
    EXPECT_EQ(document.find("<rect x=", document.find("</text>")), std::string::npos);
  }
}

// The group depends on whether labels were passed, not on whether one was drawn: slot 5 matches no
// node.
TEST(SvgEmit, AnEmptyLabelGroupStillOpensWhenLabelsArePlaced) {
  Scene scene;
  scene.nodes = {node_of("a", 6, 0)};
  LayoutResult layout;
  layout.positions = {{10, 10}};
  const std::vector<PlacedLabel> placed = {{10, 10, 5}};
  EXPECT_NE(emit(scene, layout, placed).find("<g font-size=\"12\">\n</g>\n"), std::string::npos);
  EXPECT_EQ(emit(scene, layout, {}).find("font-size=\"12\""), std::string::npos);
}

TEST(SvgMap, GraticuleStepsAndCoastLevels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The table fits the smallest step that cuts the span into at most six parts: 0.6 gives 0.1, and
  // 0.61 already 0.2. A span of 400 stops at 45, and one of 0 gets 0.1.
  const struct {
    double span;
    double step;
  } steps[] = {{40, 10}, {400, 45}, {0.6, 0.1}, {0.61, 0.2},
               {6, 1},   {180, 30}, {270, 45},  {0, 0.1}};
  for (const auto& c : steps) {
    SCOPED_TRACE(c.span);
    EXPECT_EQ(graticule_step(c.span), c.step);
  }
  // The larger span decides, so 10 by 120 gives 0 just as 150 by 10 does; 25 is already level 1
  // and 24.9 still 2. A NaN span is passed over, and two of them give 2.
  const struct {
    double lon, lat;
    std::uint8_t level;
  } levels[] = {{150, 10, 0}, {60, 10, 1},    {10, 10, 2},   {10, 120, 0},
                {nan, 30, 1}, {24.9, nan, 2}, {nan, nan, 2}, {25, 0, 1}};
  for (const auto& c : levels) {
    SCOPED_TRACE(c.lon);
    EXPECT_EQ(coast_level(c.lon, c.lat), c.level);
  }
}

// A frame of width 0 has no area and drops the whole map. At width 100 the graticule is drawn, but
// the coast group is left out because land returns no lines.
TEST(SvgMap, NoAreaNoMapAndNoLinesNoCoastGroup) {
  Scene scene;
  LayoutResult layout;
  MapFrame frame;
  frame.lon_max = 10;
  frame.lat_max = 10;
  frame.width = 0;
  frame.height = 50;
  const auto land = [](std::uint8_t, double, double, double, double) {
    return std::vector<LandLine>{};
  };
  EXPECT_EQ(
      emit(scene, layout, {}, 200, 100, RenderTheme::Dark, SvgMap{frame, land}).find("trnv-map"),
      std::string::npos);
  frame.width = 100;
  const std::string drawn =
      emit(scene, layout, {}, 200, 100, RenderTheme::Dark, SvgMap{frame, land});
  EXPECT_NE(drawn.find("trnv-graticule"), std::string::npos);
  EXPECT_EQ(drawn.find("trnv-coast"), std::string::npos);
  EXPECT_TRUE(well_formed(drawn));
}

}  // namespace
}  // namespace svg_emit_tests
}  // namespace tarnel::visual
