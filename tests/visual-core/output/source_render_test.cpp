/*
 * Renders pictures of small graphs built in memory and checks the SVG text, the PNG pixels, the
 * counts and the error messages. A graph description is written to container bytes, opened as a
 * session, and drawn from a RenderRequest whose source is the live view, the meta-graph, a query
 * or a type expansion. Most tests call render_live_view with a session; those for a private
 * session pass its store to render_private_live_view. The later tests measure the drawing itself,
 * reading coordinates out of the SVG with svg_elements.
 */
#include "visual-core/output/source_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/visual-core/render/png_pixels.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/change/view_state.h"
#include "visual-core/render/draw.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"

namespace tarnel::visual {
namespace source_render_tests {
namespace {

using engine::Value;

// Twelve people, three cities and one company: everyone lives in a city, four work there.
std::shared_ptr<Session> open_session() {
  // Edges refer to nodes by their position in this list, so the order of the pushes matters:
  // people are 0 to 11, cities 12 to 14 and the company 15. A change to any of these counts shifts
  // the numbers used in the edge loops.
  fixtures::ContainerDescription g;
  for (int i = 0; i < 12; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("p" + std::to_string(i)),
                                              Value::string("Person " + std::to_string(i)),
                                              "Person",
                                              {}});
  }
  for (int i = 0; i < 3; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("c" + std::to_string(i)),
                                              Value::string("City " + std::to_string(i)),
                                              "City",
                                              {}});
  }
  g.nodes.push_back(
      fixtures::ContainerNode{Value::string("acme"), Value::string("Acme"), "Company", {}});
  for (std::uint32_t i = 0; i < 12; ++i) {
    // Spreads the people evenly, four to a city: person 4, for example, goes to 12 + 1 = 13, which
    // is City 1.
    g.edges.push_back(fixtures::ContainerEdge{i, 12 + i % 3, "LIVES_IN", {}});
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 15, "WORKS_AT", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "people.trn", std::nullopt, 30);
  // A fatal assertion needs a void function, so a failed open is recorded here and returned as
  // null; that is why tests check the session before they dereference it.
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

// Leaves the format at its default, which the tests that search the bytes for text rely on being
// SVG; a test that wants a PNG sets it.
RenderRequest request_of(RenderSource source, std::uint32_t width = 800,
                         std::uint32_t height = 600) {
  RenderRequest request;
  request.source = std::move(source);
  request.width = width;
  request.height = height;
  return request;
}

RenderSource meta() { return RenderSource{RenderSource::Meta{}}; }

TEST(RenderRequest, ChecksTheWidthBeforeTheHeight) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::string error;
  };
  // Both limits are inclusive, as 8000 by 200 and 200 by 8000 pass. The 0 by 0 case is wrong on
  // both sides and shows the order: only the width is reported.
  const Case cases[] = {
      {199, 600, "width must be between 200 and 8000 pixels; got 199"},
      {8001, 600, "width must be between 200 and 8000 pixels; got 8001"},
      {800, 199, "height must be between 200 and 8000 pixels; got 199"},
      {800, 8001, "height must be between 200 and 8000 pixels; got 8001"},
      {0, 0, "width must be between 200 and 8000 pixels; got 0"},
      {8000, 200, ""},
      {200, 8000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto picture = render_request(*session, request_of(meta(), c.width, c.height));
    // An empty error text marks a case that has to succeed.
    if (c.error.empty()) {
      ASSERT_TRUE(picture.has_value()) << picture.error();
      EXPECT_EQ(picture->width, c.width);
      EXPECT_EQ(picture->height, c.height);
    } else {
      ASSERT_FALSE(picture.has_value());
      EXPECT_EQ(picture.error(), c.error);
    }
  }
}

TEST(RenderRequest, DrawsTheMetaGraphWithoutChangingTheLiveView) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  // The stamp is compared before and after the render, so a render that altered the live session's
  // view and moved its stamp would show up here.
  const auto before = session_current_stamp(*session);
  ASSERT_TRUE(before.has_value());
  auto picture = render_live_view(*session, request_of(meta()));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  // One node for each type, Person, City and Company, not the 16 nodes stored.
  EXPECT_EQ(picture->nodes, 3u);
  EXPECT_NE(picture->bytes.find(">Person<"), std::string::npos);
  const auto after = session_current_stamp(*session);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, *before);
}

TEST(RenderRequest, DrawsTheAnswerOfAQuery) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  CypherRequest query;
  query.query = "MATCH (p:Person)-[r:WORKS_AT]->(c:Company) RETURN p, r, c";
  auto picture = render_live_view(*session, request_of(RenderSource{query}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  // The four rows each return Acme, which is drawn once: four people and one company make 5 nodes,
  // joined by 4 links.
  EXPECT_EQ(picture->nodes, 5u);
  EXPECT_EQ(picture->links, 4u);
  EXPECT_NE(picture->bytes.find(">Acme<"), std::string::npos);

  CypherRequest nothing;
  // No person has this property, so the comparison is never true and the answer has no rows. That
  // is an error with a fixed text, not a blank picture.
  nothing.query = "MATCH (p:Person) WHERE p.missing = 1 RETURN p";
  auto empty = render_live_view(*session, request_of(RenderSource{nothing}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), kEmptySceneText);

  CypherRequest broken;
  broken.query = "MATCH (p:Person RETURN p";
  auto refused = render_live_view(*session, request_of(RenderSource{broken}));
  ASSERT_FALSE(refused.has_value());
  // Just the prefix is compared, which leaves the parser free to word the rest of the message.
  EXPECT_TRUE(refused.error().starts_with("query failed: ")) << refused.error();
}

TEST(RenderRequest, DrawsTheExpansionOfATypeWithItsNodesPinned) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  ExpandSource expand;
  expand.node_type = "City";
  auto picture = render_live_view(*session, request_of(RenderSource{expand}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  // A lower bound, because the expansion may draw more than the three cities; the loop below then
  // checks that each city is there by its title.
  EXPECT_GE(picture->nodes, 3u);
  for (const char* city : {">City 0<", ">City 1<", ">City 2<"}) {
    EXPECT_NE(picture->bytes.find(city), std::string::npos) << city;
  }
}

TEST(RenderRequest, QuotesAnUnknownExpandType) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  struct Case {
    std::string type;
    std::string quoted;
  };
  const Case cases[] = {
      {"Planet", "\"Planet\""},
      {"Say \"hi\"\\\t\n", "\"Say \\\"hi\\\"\\\\\\t\\n\""},
      {std::string("a\x01", 2), "\"a\\u{1}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    ExpandSource expand;
    expand.node_type = c.type;
    auto picture = render_live_view(*session, request_of(RenderSource{expand}));
    ASSERT_FALSE(picture.has_value());
    EXPECT_EQ(picture.error(), "this graph has no type named " + c.quoted +
                                   " on its meta-graph; the types it does have are listed by "
                                   "`GET /api/meta-graph`");
  }
}

TEST(RenderRequest, DrawsTheLiveViewOnlyFromTheLiveSession) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  // A default RenderSource means the live view. A session that has just been opened shows the
  // meta-graph, hence three nodes.
  auto live = render_live_view(*session, request_of(RenderSource{}));
  ASSERT_TRUE(live.has_value()) << live.error();
  EXPECT_EQ(live->nodes, 3u);

  // The same request with only the store behind it: there is no running view to draw, so it is
  // refused instead of being replaced by the meta-graph.
  auto refused = render_private_live_view(session->store(), "people.trn", QueryTimeout{30, 0},
                                          request_of(RenderSource{}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "`live-view` draws the view of a RUNNING session, and this entry point opens a "
            "private one that has no live view to draw. Ask the running server instead: `POST "
            "/api/render` on its URL, or the MCP `render` tool.");
}

// The private session of a query or expansion render stops with the live session: a stopping
// server stops what a render started from it.
TEST(RenderRequest, ThePrivateSessionStopsWithTheLiveOne) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  // Stopped before a render begins, so the cancellation has to reach a private session that is
  // created later, not just queries already running.
  session->stop_queries();
  CypherRequest query;
  query.query = "MATCH (n) RETURN n";
  ExpandSource expand;
  expand.node_type = "Person";
  struct Case {
    const char* name;
    RenderSource source;
    const char* error;
  };
  // Both sources end in the same cancellation, but only the query source puts "query failed: " in
  // front of it.
  const Case cases[] = {
      {"a query", RenderSource{query}, "query failed: Query cancelled"},
      {"an expansion", RenderSource{expand}, "Query cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = render_live_view(*session, request_of(c.source));
    ASSERT_FALSE(picture.has_value());
    EXPECT_EQ(picture.error(), c.error);
  }
}

TEST(RenderRequest, DrawsAPngForTheCommandLine) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  RenderRequest request = request_of(meta(), 400, 300);
  request.format = ImageFormat::Png;
  // The meta-graph can be drawn from the store alone, so the entry point that refuses the live
  // view accepts this source.
  auto picture =
      render_private_live_view(session->store(), "people.trn", QueryTimeout{30, 0}, request);
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(picture->format, ImageFormat::Png);
  png_pixels::keep_for_viewing("render_request_meta", picture->bytes);
  const auto pixels = png_pixels::decode(picture->bytes);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->width, 400u);
  EXPECT_EQ(pixels->height, 300u);
  // The last pixel of a 400 by 300 image, as coordinates start at 0. It has to be plain canvas, so
  // this also fails if something is drawn into the bottom right corner.
  EXPECT_EQ(pixels->at(399, 299), png_pixels::hex("#0d1117"));
}

// The numbers of the SVG attributes `names` of every `tag` element inside the group whose opening
// tag contains `group` (the whole document when `group` is empty).
std::vector<std::vector<double>> svg_elements(const std::string& svg, const std::string& group,
                                              const std::string& tag,
                                              const std::vector<std::string>& names) {
  // A group that is not found gives an empty result, so callers have to check the number of
  // elements they get back.
  std::string_view body = svg;
  if (!group.empty()) {
    const std::size_t at = svg.find(group);
    if (at == std::string::npos) return {};
    // Runs to the first closing </g> after the match, so a nested group would end it early. If
    // none follows, the length is larger than what is left and substr takes the rest of the
    // document.
    body = std::string_view(svg).substr(at, svg.find("</g>", at) - at);
  }
  std::vector<std::vector<double>> out;
  // The regex iterators point into this string, so it has to be a named copy that outlives the
  // loop.
  const std::string text(body);
  // The space after the tag name keeps "line" from matching "<linearGradient", and it also means
  // that an element without attributes is skipped.
  const std::regex element("<" + tag + "( [^>]*)/?>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), element);
       it != std::sregex_iterator(); ++it) {
    const std::string attributes = (*it)[1].str();
    std::vector<double> values;
    for (const std::string& name : names) {
      std::smatch value;
      // The leading space and the equals sign make the name match whole, so "x" finds neither "cx"
      // nor "x1". A value with a unit, such as "100%", does not match, because the closing quote
      // has to follow the number.
      if (!std::regex_search(attributes, value, std::regex(" " + name + "=\"([-0-9.e]+)\""))) break;
      values.push_back(std::stod(value[1].str()));
    }
    // An element that lacks one of the names is dropped, so each row returned has its numbers in
    // the order of names.
    if (values.size() == names.size()) out.push_back(std::move(values));
  }
  return out;
}

TEST(RenderRequest, ACutQueryAnswerSaysSoInTheBannerAndTheFlag) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  struct Case {
    std::string name;
    std::optional<std::uint32_t> limit;
    std::vector<std::string> banners;
  };
  const Case cases[] = {
      {"cut at the row limit", 5, {"showing 5 of 12 rows"}},
      {"a limit above the answer cuts nothing", 20, {}},
      {"no limit", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CypherRequest query;
    query.query = "MATCH (p:Person) RETURN p";
    query.limit = c.limit;
    auto picture = render_live_view(*session, request_of(RenderSource{query}));
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->banners, c.banners);
    EXPECT_EQ(picture->truncated, !c.banners.empty());
    // A limit of 5 gives 5 nodes; a limit of 20 or none gives the 12 people there are.
    EXPECT_EQ(picture->nodes, c.limit.value_or(12) < 12 ? *c.limit : 12u);
    for (const std::string& banner : c.banners) {
      // The cut has to be readable in the picture too, as the end of a text element, not just in
      // the returned fields.
      EXPECT_NE(picture->bytes.find(">" + banner + "</text>"), std::string::npos) << banner;
    }
  }
}

TEST(RenderRequest, QueryLoadedAsAGraphKeepsTheCutInItsBound) {
  struct Case {
    std::string name;
    std::optional<std::uint32_t> limit;
    BoundInfo bound;
    std::optional<std::string> banner;
  };
  // The bound holds the rows kept, the total and the cut flag. For the graph slice the total is
  // the 5 people that were loaded, so the full count of 12 survives in the banner alone.
  const Case cases[] = {
      {"cut", 5, {5, 5, true}, "showing 5 of 12 rows"},
      {"whole", std::nullopt, {12, 12, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own session, because loading a query as a graph changes the session's
    // view, and last_slice is read from there.
    const auto copy = open_session();
    ASSERT_NE(copy, nullptr);
    CypherRequest query;
    query.query = "MATCH (p:Person) RETURN p";
    query.limit = c.limit;
    query.as_graph = true;
    auto outcome = session_run_request(*copy, Request{query});
    ASSERT_TRUE(outcome.has_value()) << core_error_display(outcome.error());
    const auto* slice = outcome->as<SliceOutcome>();
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->slice.slice.bound, c.bound);
    // The guard stays in scope for as long as the view is read through it.
    auto guard = session_read_lock(*copy);
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE(guard->view().last_slice.has_value());
    EXPECT_EQ(guard->view().last_slice->banner, c.banner);
  }
}

// People who know each other: the meta-graph has a relationship from Person to Person.
std::shared_ptr<Session> open_acquainted_session() {
  fixtures::ContainerDescription g;
  for (int i = 0; i < 6; ++i) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("p" + std::to_string(i)),
                                              Value::string("Person " + std::to_string(i)),
                                              "Person",
                                              {}});
  }
  g.nodes.push_back(
      fixtures::ContainerNode{Value::string("c0"), Value::string("Oslo"), "City", {}});
  // The people form a ring, with the modulo closing it: person 5 knows person 0 and likes person
  // 1. No two people are joined twice and nobody is joined to themselves, so a query answer has 18
  // separate links; in the meta-graph KNOWS and LIKES both lead from Person back to Person.
  for (std::uint32_t i = 0; i < 6; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 6, "LIVES_IN", {}});
    g.edges.push_back(fixtures::ContainerEdge{i, (i + 1) % 6, "KNOWS", {}});
    g.edges.push_back(fixtures::ContainerEdge{i, (i + 2) % 6, "LIKES", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "people.trn", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

TEST(RenderRequest, TheLinkCountIsTheNumberOfLinesDrawn) {
  const auto session = open_acquainted_session();
  ASSERT_NE(session, nullptr);
  CypherRequest knows;
  knows.query = "MATCH (p:Person)-[r]->(q) RETURN p, r, q";
  const std::pair<std::string, RenderSource> cases[] = {
      {"the meta-graph, whose Person links to itself", meta()},
      {"a query answer", RenderSource{knows}},
  };
  for (const auto& [name, source] : cases) {
    SCOPED_TRACE(name);
    auto picture = render_live_view(*session, request_of(source));
    ASSERT_TRUE(picture.has_value()) << picture.error();
    const std::string& svg = picture->bytes;
    // The empty group searches the whole document, so any line element with these four coordinates
    // counts as a link, wherever it is drawn.
    const std::size_t drawn = svg_elements(svg, "", "line", {"x1", "y1", "x2", "y2"}).size();
    std::smatch count;
    ASSERT_TRUE(
        std::regex_search(svg, count, std::regex(">[0-9,]+ [a-z ]+ / ([0-9,]+) links drawn<")));
    // The caption's number may hold commas, but stoul stops at the first one, so these graphs have
    // to stay under 1,000 links for the comparison to work. Caption, drawn lines and the links
    // field must all agree.
    EXPECT_EQ(std::stoul(count[1].str()), drawn);
    EXPECT_EQ(picture->links, drawn);
  }
}

// Six cities of Africa and South America: the map's window reaches across 16.5 degrees south,
// where the coast of Fiji crosses the antimeridian.
std::shared_ptr<Session> open_cities_session() {
  struct City {
    const char* name;
    double lat;
    double lon;
  };
  const City cities[] = {{"Lagos", 6.52, 3.38},          {"Nairobi", -1.29, 36.82},
                         {"Johannesburg", -26.2, 28.05}, {"Sao Paulo", -23.55, -46.63},
                         {"Lima", -12.05, -77.04},       {"Bogota", 4.71, -74.07}};
  fixtures::ContainerDescription g;
  for (const City& city : cities) {
    g.nodes.push_back(fixtures::ContainerNode{
        Value::string(city.name),
        Value::string(city.name),
        "City",
        {{"lat", Value::float64(city.lat)}, {"lon", Value::float64(city.lon)}}});
  }
  // Names the two properties that hold a city's position, latitude first; the names have to match
  // the properties set on the nodes above.
  g.extra_metadata.push_back(R"("spatial_configs":{"City":{"location":["lat","lon"]}})");
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "cities.trn", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

TEST(RenderRequest, NoCoastlineCrossesTheMap) {
  const auto session = open_cities_session();
  ASSERT_NE(session, nullptr);
  CypherRequest cities;
  cities.query = "MATCH (c:City) RETURN c";
  // The pixel scan at the end repeats 1000 and 700 as its limits, so a new size has to be changed
  // there as well.
  RenderRequest request = request_of(RenderSource{cities}, 1000, 700);
  request.kernel = LayoutKernel::Geo;
  // The light theme gives the white canvas that the brightness threshold of the pixel scan depends
  // on.
  request.theme = RenderTheme::Light;
  auto svg = render_live_view(*session, request);
  // The same request is drawn a second time as a PNG, so the map box read from the SVG can be used
  // to find the map's pixels.
  request.format = ImageFormat::Png;
  auto png = render_live_view(*session, request);
  ASSERT_TRUE(svg.has_value()) << svg.error();
  ASSERT_TRUE(png.has_value()) << png.error();
  png_pixels::keep_for_viewing("render_request_cities", png->bytes);

  // The map's box, and every step of every coast path within it.
  const auto boxes =
      svg_elements(svg->bytes, "<clipPath id=\"trnv-map\"", "rect", {"x", "y", "width", "height"});
  // The search runs past the clip path to the next closing group, so this makes sure that the
  // map's own rectangle is the only one it found.
  ASSERT_EQ(boxes.size(), 1u);
  const double map_left = boxes[0][0];
  const double map_top = boxes[0][1];
  const double map_width = boxes[0][2];
  const double map_height = boxes[0][3];
  const std::size_t coast = svg->bytes.find("class=\"trnv-coast\"");
  ASSERT_NE(coast, std::string::npos);
  const std::string paths = svg->bytes.substr(coast, svg->bytes.find("</g>", coast) - coast);
  const std::regex path("d=\"([^\"]*)\"");
  std::size_t steps = 0;
  for (auto it = std::sregex_iterator(paths.begin(), paths.end(), path);
       it != std::sregex_iterator(); ++it) {
    std::istringstream d((*it)[1].str());
    std::string letter;
    double x = 0, y = 0;
    // Starts empty for each path, so the gap between two separate paths is not taken for a step.
    std::optional<double> previous;
    // Expects letter, x and y separated by spaces and ends at the first token that does not fit.
    // The letter is not looked at, so a move inside one path is measured like a drawn step.
    while (d >> letter >> x >> y) {
      if (previous) {
        ++steps;
        // A coast cut wrongly at the antimeridian jumps from one edge of the map to the other, far
        // more than half its width, while a real coast step is short.
        EXPECT_LT(std::abs(x - *previous), map_width / 2)
            << "a coast step across the map at y " << y;
      }
      previous = x;
    }
  }
  // Without this the test would also pass if no coast had been read at all.
  EXPECT_GT(steps, 100u);

  // In the picture: no row of the map is dark with coast across most of its width. The coast is
  // drawn at 0.3 opacity, the graticule at 0.1: only the coast (or a node) darkens a pixel this
  // much on the white canvas.
  const auto pixels = png_pixels::decode(png->bytes);
  ASSERT_TRUE(pixels.has_value());
  const auto left = static_cast<std::uint32_t>(map_left);
  // The map box may reach past the image, so its right edge is held to the picture's width to keep
  // the pixel reads inside.
  const auto right = static_cast<std::uint32_t>(std::min<double>(map_left + map_width, 1000));
  std::uint32_t darkest_row_run = 0;
  for (auto y = static_cast<std::uint32_t>(map_top);
       y < static_cast<std::uint32_t>(std::min<double>(map_top + map_height, 700)); ++y) {
    std::uint32_t dark = 0;
    for (std::uint32_t x = left; x < right; ++x) {
      // Looks at the first colour channel alone, which is 255 on white, and counts dark pixels
      // wherever they stand in the row; they need not be next to each other.
      if (pixels->at(x, y)[0] < 230) ++dark;
    }
    darkest_row_run = std::max(darkest_row_run, dark);
  }
  // Backs up the path check with what was really painted: a stray line across the map would darken
  // most of one row, whereas ordinary coasts cross a row in short pieces.
  EXPECT_LT(darkest_row_run, (right - left) / 2);
}

}  // namespace
}  // namespace source_render_tests
}  // namespace tarnel::visual
