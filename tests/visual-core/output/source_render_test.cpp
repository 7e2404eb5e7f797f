#include "visual-core/output/source_render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    g.edges.push_back(fixtures::ContainerEdge{i, 12 + i % 3, "LIVES_IN", {}});
  }
  for (std::uint32_t i = 0; i < 4; ++i) {
    g.edges.push_back(fixtures::ContainerEdge{i, 15, "WORKS_AT", {}});
  }
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "people.trn", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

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
  const auto before = session_current_stamp(*session);
  ASSERT_TRUE(before.has_value());
  auto picture = render_live_view(*session, request_of(meta()));
  ASSERT_TRUE(picture.has_value()) << picture.error();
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
  EXPECT_EQ(picture->nodes, 5u);
  EXPECT_EQ(picture->links, 4u);
  EXPECT_NE(picture->bytes.find(">Acme<"), std::string::npos);

  CypherRequest nothing;
  nothing.query = "MATCH (p:Person) WHERE p.missing = 1 RETURN p";
  auto empty = render_live_view(*session, request_of(RenderSource{nothing}));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), kEmptySceneText);

  CypherRequest broken;
  broken.query = "MATCH (p:Person RETURN p";
  auto refused = render_live_view(*session, request_of(RenderSource{broken}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("query failed: ")) << refused.error();
}

TEST(RenderRequest, DrawsTheExpansionOfATypeWithItsNodesPinned) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  ExpandSource expand;
  expand.node_type = "City";
  auto picture = render_live_view(*session, request_of(RenderSource{expand}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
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
  auto live = render_live_view(*session, request_of(RenderSource{}));
  ASSERT_TRUE(live.has_value()) << live.error();
  EXPECT_EQ(live->nodes, 3u);

  auto refused =
      render_private_live_view(session->store(), "people.trn", 30, 0, request_of(RenderSource{}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "`live-view` draws the view of a RUNNING session, and this entry point opens a "
            "private one that has no live view to draw. Ask the running server instead: `POST "
            "/api/render` on its URL, or the MCP `render` tool.");
}

TEST(RenderRequest, DrawsAPngForTheCommandLine) {
  const auto session = open_session();
  ASSERT_NE(session, nullptr);
  RenderRequest request = request_of(meta(), 400, 300);
  request.format = ImageFormat::Png;
  auto picture = render_private_live_view(session->store(), "people.trn", 30, 0, request);
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(picture->format, ImageFormat::Png);
  png_pixels::keep_for_viewing("render_request_meta", picture->bytes);
  const auto pixels = png_pixels::decode(picture->bytes);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->width, 400u);
  EXPECT_EQ(pixels->height, 300u);
  EXPECT_EQ(pixels->at(399, 299), png_pixels::hex("#0d1117"));
}

}  // namespace
}  // namespace source_render_tests
}  // namespace tarnel::visual
