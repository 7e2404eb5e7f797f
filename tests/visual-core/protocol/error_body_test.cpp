// The error bodies: the plain message record, the ERROR frame that carries it, the revision
// conflict as a sorted tree, and the body answering one failed request.
#include "visual-core/protocol/error_body.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/json/writer.h"
#include "visual-core/protocol/message_type.h"

namespace tarnel::visual {
namespace error_body_tests {
namespace {

namespace json = engine::json;

// Cuts the payload out by the length its header states, so the zero padding after it never reaches
// a comparison. The explicit length also means a zero byte inside the payload would not end the
// string early.
std::string payload_of(const Frame& frame) {
  const FrameHeader header = frame_header(frame);
  return std::string(reinterpret_cast<const char*>(frame.data()) + kHeaderBytes,
                     header.payload_length);
}

TEST(ErrorBody, MessageIsEscaped) {
  struct Case {
    std::string name;
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain", "x", R"({"message":"x"})"},
      {"quote and line break", "say \"hi\"\nnow", R"({"message":"say \"hi\"\nnow"})"},
      {"control byte, slash and non-ASCII kept", "a/b\x01\xc3\xa9",
       "{\"message\":\"a/b\\u0001\xc3\xa9\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_error_message_json(c.message), c.expected);
  }
}

TEST(ErrorBody, MessageFrameIsOneTerminalErrorFrame) {
  const FrameGroup group = encode_error_message_frame("x");
  ASSERT_EQ(group.size(), 1u);
  const Frame& frame = group[0];
  // The body {"message":"x"} is 15 bytes, padded to 16, and the 24-byte header brings the frame to
  // 40. Byte 39 is therefore the single padding byte.
  ASSERT_EQ(frame.size(), 40u);
  // The header fields run version, message type, sequence, flags, payload length, payload offset.
  // Flag 1 is the terminal bit, set here without the test marking the group itself.
  EXPECT_EQ(frame_header(frame), (FrameHeader{10, 5, 0, 1, 15, 0}));
  EXPECT_EQ(payload_of(frame), R"({"message":"x"})");
  EXPECT_EQ(frame[39], 0);
}

TEST(ErrorBody, FramePayloadLengthCountsEscapedBytesAndPadsToFour) {
  const FrameGroup group = encode_error_message_frame("a\"\n");
  ASSERT_EQ(group.size(), 1u);
  // The three-byte message grows to five once the quote and line break are escaped, so the body is
  // 19 bytes, not 17. It is padded to 20, which gives a 44-byte frame whose header still says 19.
  const std::string expected = R"({"message":"a\"\n"})";
  EXPECT_EQ(frame_header(group[0]).payload_length, expected.size());
  EXPECT_EQ(payload_of(group[0]), expected);
  EXPECT_EQ(group[0].size(), kHeaderBytes + (expected.size() + 3) / 4 * 4);
  // Walks the bytes between the end of the payload and the end of the frame, just one for this
  // body. The size check above fixes how many there are, and this loop fixes that they are zero.
  for (std::size_t i = kHeaderBytes + expected.size(); i < group[0].size(); ++i) {
    EXPECT_EQ(group[0][i], 0) << i;
  }
}

TEST(ErrorBody, ConflictTreeHasItsFourKeysSorted) {
  struct Case {
    std::string name;
    RevisionConflict conflict;
    std::string expected;
  };
  // revision_conflict_new takes the expected stamp first and the actual one second, so revision 7
  // must come out under "expected" and 8 under "actual". Swapping the arguments would still
  // compile, since both are RevisionStamp. The second case fills the struct directly to give it
  // another code and message.
  const std::vector<Case> cases = {
      {"revision conflict", revision_conflict_new(RevisionStamp{"g", "7"}, RevisionStamp{"g", "8"}),
       R"({"actual":{"generation":"g","revision":"8"},"code":"revision-conflict",)"
       R"("expected":{"generation":"g","revision":"7"},)"
       R"("message":"shared view changed; refresh and apply the action against the current revision"})"},
      {"preview settings conflict",
       RevisionConflict{std::string(kPreviewSettingsConflictCode), RevisionStamp{"g", "1"},
                        RevisionStamp{"g", "2"}, std::string(kPreviewSettingsConflictMessage)},
       R"({"actual":{"generation":"g","revision":"2"},"code":"preview-settings-conflict",)"
       R"("expected":{"generation":"g","revision":"1"},)"
       R"("message":"preview settings or captured state changed; refresh the preview before downloading"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(serialize_revision_conflict_to_value(c.conflict)), c.expected);
  }
}

// The streaming writer emits fields in its own order and does not sort, unlike the tree form
// tested above. The same conflict thus has two valid texts, and a change to one form must not be
// assumed to carry over to the other.
TEST(ErrorBody, ConflictFieldOrderIsCodeExpectedActualMessage) {
  const RevisionConflict conflict =
      revision_conflict_new(RevisionStamp{"g", "7"}, RevisionStamp{"g", "8"});
  EXPECT_EQ(
      json::write_compact(
          [&](json::JsonWriter& w) { return wire_write_revision_conflict(w, conflict); }),
      R"({"code":"revision-conflict","expected":{"generation":"g","revision":"7"},)"
      R"("actual":{"generation":"g","revision":"8"},)"
      R"("message":"shared view changed; refresh and apply the action against the current revision"})");
}

// A reply starts from plain text or from a CoreError, and a conflict keeps its four keys at the
// top level, not nested under another key. The request id joins them as one more sorted key, after
// "message". Without an id the key is left out, not written as null.
TEST(ErrorBody, ErrorReplyBodies) {
  const CoreError stale =
      CoreError::conflict(revision_conflict_new(RevisionStamp{"g", "7"}, RevisionStamp{"g", "8"}));
  struct Case {
    std::string name;
    json::Value body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain text with id", serialize_error_reply_to_value("bad \"x\"", "r1"),
       R"({"message":"bad \"x\"","request_id":"r1"})"},
      {"plain text without id", serialize_error_reply_to_value("bad", std::nullopt),
       R"({"message":"bad"})"},
      {"request failure shows its sentence",
       serialize_error_reply_to_value(CoreError::request("slot 9 is not in this view"), "r3"),
       R"({"message":"slot 9 is not in this view","request_id":"r3"})"},
      {"stale expand with id", serialize_error_reply_to_value(stale, "r7"),
       R"({"actual":{"generation":"g","revision":"8"},"code":"revision-conflict",)"
       R"("expected":{"generation":"g","revision":"7"},)"
       R"("message":"shared view changed; refresh and apply the action against the current revision",)"
       R"("request_id":"r7"})"},
      {"conflict without id", serialize_error_reply_to_value(stale, std::nullopt),
       R"({"actual":{"generation":"g","revision":"8"},"code":"revision-conflict",)"
       R"("expected":{"generation":"g","revision":"7"},)"
       R"("message":"shared view changed; refresh and apply the action against the current revision"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json::to_json_text(c.body), c.expected);
  }
}

// The body must agree with core_error_display, and only the "query failed: " prefix is spelled
// out, so the engine's wording may change without breaking this test. The size check proves that a
// query failure adds no code or other key beside the message.
TEST(ErrorBody, QueryFailureShowsItsDisplayText) {
  const CoreError failed = CoreError::query(engine::EngineError::execution("boom"));
  const json::Value body = serialize_error_reply_to_value(failed, std::nullopt);
  ASSERT_TRUE(body.is_object());
  // The lookup returns a pointer, so this check has to stop the test before the next line
  // dereferences it.
  ASSERT_NE(body.as_object().find("message"), nullptr);
  EXPECT_EQ(body.as_object().find("message")->as_string(), core_error_display(failed));
  EXPECT_TRUE(core_error_display(failed).starts_with("query failed: "));
  EXPECT_EQ(body.as_object().size(), 1u);
}

TEST(ErrorBody, BodyFrameCarriesTheCompactSortedBody) {
  const CoreError stale =
      CoreError::conflict(revision_conflict_new(RevisionStamp{"g", "7"}, RevisionStamp{"g", "8"}));
  const json::Value body = serialize_error_reply_to_value(stale, "r7");
  const FrameGroup group = encode_error_body_frame(body);
  ASSERT_EQ(group.size(), 1u);
  // The expected text is taken from the same body value, so this test covers only the framing: the
  // length, the terminal flag and the unchanged bytes. The wording of such a body is pinned by
  // ErrorReplyBodies.
  const std::string expected = json::to_json_text(body);
  EXPECT_EQ(frame_header(group[0]),
            (FrameHeader{10, 5, 0, 1, static_cast<std::uint32_t>(expected.size()), 0}));
  EXPECT_EQ(payload_of(group[0]), expected);
}

}  // namespace
}  // namespace error_body_tests
}  // namespace tarnel::visual
