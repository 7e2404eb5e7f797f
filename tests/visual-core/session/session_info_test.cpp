/*
 * Opens a small in-memory graph and checks the summary of its session in three forms: the struct,
 * the JSON text made from it and the binary frame that carries the text. open_session supplies the
 * session for each test, differing only in the time-out given. The type and node counts expected
 * are smaller than what was written, because the TarnelRecipe node is left out of them.
 */
#include "visual-core/session/session_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_open.h"
#include "visual-core/session/type_catalogue.h"

namespace tarnel::visual {
namespace session_info_tests {
namespace {

using engine::Value;

// A failed open is recorded as a test failure and returned as null, so callers assert on the
// pointer before they dereference it.
std::shared_ptr<Session> open_session(std::uint64_t timeout_secs) {
  fixtures::ContainerDescription g;
  for (const char* type : {"Person", "Person", "City", "TarnelRecipe"}) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("x"), Value::string("X"), type, {}});
  }
  // Edges name their ends by position in the node list: 0 and 1 are the Persons, 2 is the City.
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  g.edges.push_back(fixtures::ContainerEdge{1, 2, "LIVES_IN", {}});
  const std::string bytes = fixtures::write_container(g);
  auto opened =
      session_open_bytes(fixtures::byte_span(bytes), "graph \"one\"", std::nullopt, timeout_secs);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

// Reads in the byte order of the host. Going through memcpy avoids alignment and aliasing trouble,
// but the caller must keep 4 * index + 4 within the frame.
std::uint32_t word(const Frame& frame, std::size_t index) {
  std::uint32_t v = 0;
  std::memcpy(&v, frame.data() + 4 * index, 4);
  return v;
}

TEST(SessionBuildInfo, AFreshSessionReportsItsTypeSlots) {
  const auto session = open_session(30);
  ASSERT_NE(session, nullptr);
  const auto info = session_build_info(*session);
  ASSERT_TRUE(info.has_value());
  const auto text = session_info_json(*info);
  ASSERT_TRUE(text.has_value());
  // The generation differs from session to session and is spliced in; the quotes in the graph
  // label must come out escaped.
  EXPECT_EQ(*text, R"({"generation":")" + session->generation() +
                       R"(","protocol_version":10,"core_version":"0.1.12","graph":"graph \"one\"",)"
                       R"("tier":"full","slot_count":2,"tombstone_count":0,)"
                       R"("max_expansion_nodes":5000,"max_query_rows":5000,)"
                       R"("query_timeout_secs":30,"stats":{"node_count":3,"edge_count":2,)"
                       R"("node_type_count":2,"relationship_type_count":1,"core_type_count":2}})");
}

TEST(SessionBuildInfo, TheTimeOutSaturatesAtTheLargestU32) {
  struct Case {
    std::uint64_t secs;
    std::uint32_t reported;
  };
  // 4,294,967,295 is the last value that fits and stays as it is. Plain truncation would turn
  // 5,000,000,000 into 705,032,704, a far shorter time-out than the one asked for.
  const Case cases[] = {
      {0, 0}, {4'294'967'295ULL, 4'294'967'295u}, {5'000'000'000ULL, 4'294'967'295u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secs);
    const auto session = open_session(c.secs);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session_build_info(*session)->query_timeout_secs, c.reported);
  }
}

TEST(SessionBuildInfo, SlotsAreReadFromTheView) {
  const auto session = open_session(1);
  ASSERT_NE(session, nullptr);
  auto view = session_clone_view(*session);
  ASSERT_TRUE(view.has_value());
  // The two types hold slots 0 and 1, so these nodes get 2 and 3. Collapsing slot 2 keeps its
  // place in the table, which is why the count below is 4 with 1 tombstone, not 3.
  ASSERT_TRUE(slot_for_node(view->slots, 0, "Person", "X").has_value());
  ASSERT_TRUE(slot_for_node(view->slots, 1, "Person", "X").has_value());
  const std::uint32_t collapse[] = {2};
  ASSERT_EQ(tombstone_slots(view->slots, collapse).size(), 1u);
  const auto changed = session_with_view(*session, std::move(*view));
  const auto info = session_build_info(*changed);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->slot_count, 4u);
  EXPECT_EQ(info->tombstone_count, 1u);
  EXPECT_EQ(info->generation, session->generation());
}

TEST(ProtocolEncodeSessionInfo, OneTerminalFrameOfTypeFour) {
  const auto session = open_session(30);
  ASSERT_NE(session, nullptr);
  const auto frames = protocol_encode_session_info(*session);
  ASSERT_TRUE(frames.has_value());
  ASSERT_EQ(frames->size(), 1u);
  const Frame& frame = frames->front();
  const std::string payload = *session_info_json(*session_build_info(*session));
  // Rounds up to a multiple of four: 301 bytes take 304, and 304 stays 304.
  const std::size_t padded = (payload.size() + 3) / 4 * 4;
  // Six header words, 24 bytes, come before the payload.
  ASSERT_EQ(frame.size(), 24 + padded);
  EXPECT_EQ(word(frame, 0), 10u);
  EXPECT_EQ(word(frame, 1), 4u);
  EXPECT_EQ(word(frame, 2), 0u);
  EXPECT_EQ(word(frame, 3), 1u);
  // The header gives the length without padding, which lets a reader cut off the zero bytes
  // checked at the end.
  EXPECT_EQ(word(frame, 4), payload.size());
  EXPECT_EQ(word(frame, 5), 0u);
  EXPECT_EQ(std::string(frame.begin() + 24, frame.begin() + 24 + payload.size()), payload);
  for (std::size_t i = 24 + payload.size(); i < frame.size(); ++i) EXPECT_EQ(frame[i], 0) << i;
}

}  // namespace
}  // namespace session_info_tests
}  // namespace tarnel::visual
