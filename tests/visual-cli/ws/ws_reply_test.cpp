/*
 * Encodes single answers and errors for one socket into frame groups and checks them byte for
 * byte. Each test hands a reply or an error, with or without a request id, to an encoder, has
 * expect_one_terminal_frame check the header and the frame's length, and reads the JSON back with
 * payload_of. Replies that belong to all viewers must come out as an error frame. The expected
 * texts fix key order and escaping too, so a change in the JSON writer shows up here.
 */
#include "visual-cli/ws/ws_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/io_error.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/request_kinds.h"

namespace tarnel::server {
namespace ws_reply_test {
namespace {

using visual::FrameGroup;
using visual::MessageType;

// Takes the length from the header and not from the frame's size, because the frame is padded. A
// payload of 61 bytes sits in a frame of 88, and the 3 bytes of padding must not reach the text
// comparisons.
std::string payload_of(const visual::Frame& frame) {
  const visual::FrameHeader header = visual::frame_header(frame);
  return std::string(reinterpret_cast<const char*>(frame.data()) + visual::kHeaderBytes,
                     header.payload_length);
}

void expect_one_terminal_frame(const FrameGroup& group, MessageType type) {
  ASSERT_EQ(group.size(), 1u);
  const visual::FrameHeader header = visual::frame_header(group.front());
  EXPECT_EQ(header.version, 10u);
  EXPECT_EQ(header.message_type, static_cast<std::uint32_t>(type));
  // A group of one frame starts and ends the message, so it has sequence 0 and no flag bit but 1.
  EXPECT_EQ(header.sequence, 0u);
  EXPECT_EQ(header.flags, 1u);
  EXPECT_EQ(header.payload_offset, 0u);
  // The payload is rounded up to a multiple of four after the 24 header bytes: 61 bytes give (61 +
  // 3) / 4 * 4 = 64 and a frame of 88, while 64 bytes stay 64.
  EXPECT_EQ(group.front().size(), 24u + (header.payload_length + 3u) / 4u * 4u);
}

// Slot and node id differ so that a swap of the two would show in the payload's opening text.
visual::NodeDetail node_detail() {
  visual::NodeDetail detail;
  detail.slot = 4;
  detail.node_id = 7;
  detail.node_type = "P";
  detail.title = "t";
  return detail;
}

TEST(WsEncodePrivateReply, WritesTheRecordThenTheRequestIdInOneTerminalFrame) {
  const FrameGroup group =
      ws_encode_private_reply(SessionReply{node_detail()}, std::string_view("r1"));
  expect_one_terminal_frame(group, MessageType::NodeDetail);
  const std::string payload = payload_of(group.front());
  EXPECT_TRUE(payload.starts_with("{\"protocol_version\":10,\"slot\":4,\"node_id\":7,")) << payload;
  // The id is appended behind the record's own last field, just before the closing brace, so a
  // record never needs a field for it.
  EXPECT_TRUE(payload.ends_with(",\"request_id\":\"r1\"}")) << payload;
}

// Without an id the key is absent altogether; it is not written as null.
TEST(WsEncodePrivateReply, LeavesTheRequestIdOutWhenNoneIsGiven) {
  const FrameGroup group = ws_encode_private_reply(SessionReply{node_detail()}, std::nullopt);
  expect_one_terminal_frame(group, MessageType::NodeDetail);
  EXPECT_EQ(payload_of(group.front()).find("request_id"), std::string::npos);
}

// The id comes from the client and lands inside a JSON string. The four characters a, quote, b,
// newline must become the six characters a\"b\n, or the payload would stop being valid JSON.
TEST(WsEncodePrivateReply, EscapesTheRequestId) {
  const FrameGroup group =
      ws_encode_private_reply(SessionReply{node_detail()}, std::string_view("a\"b\n"));
  EXPECT_TRUE(payload_of(group.front()).ends_with(",\"request_id\":\"a\\\"b\\n\"}"));
}

// These outcomes go to every socket in revision order, so the private encoder must not send one.
// It answers with an Error frame instead of failing the call.
TEST(WsEncodePrivateReply, RefusesEverySharedReplyWithoutRequestId) {
  struct Case {
    std::string name;
    SessionReply reply;
  };
  const Case cases[] = {
      {"shared snapshot", SessionReply{visual::SharedSnapshotMeta{}}},
      {"graph slice", SessionReply{visual::SliceOutcome{}}},
      {"layout", SessionReply{visual::ServerLayout{}}},
      {"replaced view", SessionReply{visual::ReplacedViewOutcome{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameGroup group = ws_encode_private_reply(c.reply, std::string_view("r1"));
    expect_one_terminal_frame(group, MessageType::Error);
    // The whole payload is compared, which also shows that the given "r1" is left out of this
    // error.
    EXPECT_EQ(payload_of(group.front()),
              "{\"message\":\"a shared response escaped the ordered publication path\"}");
  }
}

TEST(WsEncodePrivateReply, SendsEachReadsAnswerInTheMessageItsKindNames) {
  struct Case {
    visual::RequestKind kind;
    SessionReply reply;
  };
  const Case cases[] = {
      {visual::RequestKind::FieldDetail, SessionReply{visual::FieldDetailResponse{}}},
      {visual::RequestKind::Cypher, SessionReply{visual::QueryTable{}}},
      {visual::RequestKind::Records, SessionReply{visual::RecordTable{}}},
      {visual::RequestKind::Preview, SessionReply{visual::ExpansionPreview{}}},
      {visual::RequestKind::NodeDetail, SessionReply{node_detail()}},
      {visual::RequestKind::Search, SessionReply{visual::SearchResponse{}}},
      {visual::RequestKind::PropertyStats, SessionReply{visual::PropertyStatsResponse{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(visual::request_kind_name(c.kind)));
    // A kind answered privately must be one that leaves the view unchanged. The expected message
    // type below comes from the same kind table, so table and encoder have to agree.
    EXPECT_FALSE(visual::request_kind_info(c.kind).changes_view);
    expect_one_terminal_frame(ws_encode_private_reply(c.reply, std::string_view("r1")),
                              visual::request_kind_info(c.kind).reply);
  }
}

TEST(WsEncodeErrorReply, WritesEachErrorWithSortedKeys) {
  // The expected stamp comes first and the actual one second: revision 7 was asked for and 8 was
  // found. The payload sorts "actual" ahead of "expected", the reverse of this order.
  const visual::RevisionConflict conflict = visual::revision_conflict_new(
      visual::revision_stamp_new("g", 7), visual::revision_stamp_new("g", 8));
  struct Case {
    std::string name;
    ApiError error;
    std::optional<std::string_view> request_id;
    std::string payload;
  };
  const Case cases[] = {
      {"conflict", ApiError::core(visual::CoreError::conflict(conflict)), "r7",
       "{\"actual\":{\"generation\":\"g\",\"revision\":\"8\"},\"code\":\"revision-conflict\","
       "\"expected\":{\"generation\":\"g\",\"revision\":\"7\"},\"message\":\"shared view changed; "
       "refresh and apply the action against the current revision\",\"request_id\":\"r7\"}"},
      {"load failure",
       ApiError::core(visual::CoreError::load(engine::IoError::other("no such file"))), "r8",
       "{\"message\":\"could not load graph: no such file\",\"request_id\":\"r8\"}"},
      {"request error without id",
       ApiError::core(visual::CoreError::request("slot 9 is out of range")), std::nullopt,
       "{\"message\":\"slot 9 is out of range\"}"},
      {"internal", ApiError::internal("shared publication lock is poisoned"), std::nullopt,
       "{\"message\":\"shared publication lock is poisoned\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameGroup group = ws_encode_error_reply(c.error, c.request_id);
    expect_one_terminal_frame(group, MessageType::Error);
    EXPECT_EQ(payload_of(group.front()), c.payload);
  }
}

}  // namespace
}  // namespace ws_reply_test
}  // namespace tarnel::server
