/*
 * Checks the frames that bring a newly joined client up to date with a session that has already
 * changed. The test opens a small graph, commits a view with one loaded node, encodes the sync and
 * compares each of its three groups with what the session reports directly. Those comparisons hold
 * only while nothing changes the session after the encoding.
 */
#include "visual-core/shared/late_joiner_sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"
#include "visual-core/change/session_commit.h"
#include "visual-core/session/session.h"
#include "visual-core/session/session_info.h"
#include "visual-core/session/session_open.h"
#include "visual-core/shared/meta_graph_publication.h"
#include "visual-core/shared/shared_publication.h"
#include "visual-core/shared/shared_update.h"

namespace tarnel::visual {
namespace late_joiner_sync_tests {
namespace {

using engine::Value;

// The text starts after the fixed header, and its length is the one the header states, so the
// frame must hold at least that many bytes after the header.
std::string sync_payload_text(const Frame& frame) {
  const FrameHeader header = frame_header(frame);
  return std::string(reinterpret_cast<const char*>(frame.data()) + kHeaderBytes,
                     header.payload_length);
}

std::shared_ptr<Session> sync_session() {
  fixtures::ContainerDescription g;
  for (const char* type : {"Person", "Person", "City"}) {
    g.nodes.push_back(fixtures::ContainerNode{Value::string("x"), Value::string("X"), type, {}});
  }
  // Edges refer to nodes by position, so this joins the first Person to the City although all
  // three nodes share the id "x".
  g.edges.push_back(fixtures::ContainerEdge{0, 2, "LIVES_IN", {}});
  const std::string bytes = fixtures::write_container(g);
  auto opened = session_open_bytes(fixtures::byte_span(bytes), "g", std::nullopt, 30);
  EXPECT_TRUE(opened.has_value());
  return opened ? *opened : nullptr;
}

TEST(LateJoinerSync, ThreeGroupsEachNumberedFromZeroWithItsOwnTerminalFrame) {
  const auto session = sync_session();
  ASSERT_NE(session, nullptr);
  // The sync carries the live state, here with one loaded node.
  auto view = session_clone_view(*session);
  ASSERT_TRUE(view.has_value());
  // Node 2 is the City. The slot is added to the cloned view, so the session shows it only after
  // the commit below.
  ASSERT_TRUE(slot_for_node(view->slots, 2, "City", "X").has_value());
  view->revision = 3;
  CompletedChange change;
  // The base names the state the change starts from: this session's generation at revision 0, as
  // just opened. The view itself carries revision 3, which the sync must report.
  change.base = revision_stamp_new(session->generation(), 0);
  change.view = std::move(*view);
  ASSERT_TRUE(session_commit_view(*session, std::move(change)).has_value());

  const auto groups = protocol_encode_late_joiner_sync(*session);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 3u);
  // 4 is the session info, 1 the catalogue record and 18 the shared state record; 2 and 3 are the
  // points and links that follow a record.
  const std::vector<std::vector<std::uint32_t>> types = {{4}, {1, 2, 3}, {18, 2, 3}};
  for (std::size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const FrameGroup& group = (*groups)[g];
    ASSERT_EQ(group.size(), types[g].size());
    for (std::size_t i = 0; i < group.size(); ++i) {
      SCOPED_TRACE(i);
      const FrameHeader header = frame_header(group[i]);
      EXPECT_EQ(header.version, 10u);
      EXPECT_EQ(header.message_type, types[g][i]);
      EXPECT_EQ(header.sequence, i);
      // Only the last frame of a group is terminal, so the single frame of the first group is both
      // number 0 and terminal.
      EXPECT_EQ(header.flags, i + 1 == group.size() ? kFlagTerminal : 0u);
    }
  }

  EXPECT_EQ(sync_payload_text((*groups)[0][0]),
            session_info_json(session_build_info(*session).value()).value());
  EXPECT_EQ(sync_payload_text((*groups)[1][0]),
            meta_graph_meta_json(session->catalogue()->meta).value());
  const std::string shared = sync_payload_text((*groups)[2][0]);
  EXPECT_TRUE(shared.starts_with(R"({"restored":false,"compacted":false,"snapshot":{)"
                                 R"("stamp":{"generation":")" +
                                 session->generation() + R"(","revision":"3"},)"))
      << shared;
  EXPECT_TRUE(shared.ends_with(R"(,"request_id":null,"focus":null,"mutation_kind":null})"))
      << shared;
  const auto publication = session_sync_publication(*session);
  ASSERT_TRUE(publication.has_value());
  EXPECT_EQ(shared, shared_wire_meta_json(shared_wire_meta_for_sync(publication->meta)).value());
  // The City appears in the shared record only because its slot was committed, which shows that
  // the sync carries the live view.
  EXPECT_NE(shared.find(R"("node_type":"City")"), std::string::npos);
}

}  // namespace
}  // namespace late_joiner_sync_tests
}  // namespace tarnel::visual
