#include "visual-core/protocol/frame_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/writer.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/wire_slice_records.h"

namespace tarnel::visual {
namespace frame_sink_test {
namespace {

// The frame a sink finishes for `pieces` is the frame `protocol_push_frame` makes of their text,
// whatever the payload's length modulo 4 and however often the buffer had to grow.
TEST(FrameSink, FinishesTheFrameThatPushingTheSameTextMakes) {
  const std::string long_piece(300, 'x');
  const std::vector<std::vector<std::string_view>> cases = {
      {}, {"{"}, {"{", "}"}, {"[1", ",2", "]"}, {"\"ab"}, {long_piece}, {"a", long_piece, "bc"}};
  for (const auto& pieces : cases) {
    std::string text;
    FrameSink sink(MessageType::SharedUpdate, 1'000, 0);
    for (const std::string_view piece : pieces) {
      ASSERT_TRUE(sink.append(piece).has_value());
      text += piece;
    }
    EXPECT_EQ(sink.payload_size(), text.size());
    FrameGroup pushed;
    protocol_push_frame(pushed, MessageType::Points, "");
    protocol_push_frame(pushed, MessageType::SharedUpdate, text);
    EXPECT_EQ(std::move(sink).finish(1), pushed.back()) << text;
  }
}

// The sink refuses as the counter does: the piece that would pass the limit, with the counter's
// text, and nothing of it is kept; a payload exactly at the limit passes.
TEST(FrameSink, RefusesThePiecePastTheLimitWithTheCountersText) {
  FrameSink sink(MessageType::SharedUpdate, 5);
  engine::json::ByteLimitedWriter counter(5);
  for (const std::string_view piece : {"ab", "cde"}) {
    EXPECT_TRUE(sink.append(piece).has_value());
    EXPECT_TRUE(counter.append(piece).has_value());
  }
  const auto refused = sink.append("f");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, counter.append("f").error().message);
  EXPECT_EQ(refused.error().message, "serialized value exceeds its 5 byte limit");
  EXPECT_EQ(sink.payload_size(), 5u);
}

// A piece that fills the window exactly, then one byte past it, then a piece larger than the
// buffer: the window is the free payload, and it never reaches past the limit.
TEST(FrameSink, PiecesThatFillOrPassTheWindow) {
  // 64 bytes of payload and 4 to spare make a 68-byte window.
  const std::string fill(68, 'f');
  const std::string large(500, 'L');
  FrameSink sink(MessageType::SharedUpdate, 1'000, 0);
  ASSERT_EQ(sink.room(), 68u);
  ASSERT_TRUE(sink.append(fill).has_value());
  EXPECT_EQ(sink.room(), 0u);
  ASSERT_TRUE(sink.append_byte('-').has_value());
  ASSERT_TRUE(sink.append(large).has_value());
  const std::string text = fill + "-" + large;
  EXPECT_EQ(sink.payload_size(), text.size());
  // 1000 - 569 bytes are left before the limit, however large the buffer has grown.
  EXPECT_LE(sink.room(), 1'000u - text.size());
  FrameGroup pushed;
  protocol_push_frame(pushed, MessageType::SharedUpdate, text);
  EXPECT_EQ(std::move(sink).finish(0), pushed.back());

  FrameSink capped(MessageType::SharedUpdate, 10, 100);
  EXPECT_EQ(capped.room(), 10u);
  ASSERT_TRUE(capped.append("abcd").has_value());
  ASSERT_TRUE(capped.append("efghij").has_value());
  EXPECT_FALSE(capped.append_byte('k').has_value());
  EXPECT_FALSE(capped.append("klmnopqrstuvwxyz").has_value());
  EXPECT_EQ(capped.payload_size(), 10u);
}

// A slice of a few thousand nodes and edges, names with escapes among them, comes out the same
// from the frame, the growable buffer and the counting twin.
TEST(FrameSink, ALargeSliceIsTheSameTextInEverySink) {
  std::vector<SliceNode> nodes;
  std::vector<ViewEdge> edges;
  for (std::uint32_t i = 0; i < 3'000; ++i) {
    SliceNode node;
    node.handle = {"1700000000-42-1", i};
    node.slot = i + 2;
    node.node_id = i;
    node.node_type = i % 3 == 0 ? "Person" : "City \"capital\"";
    node.title = i % 7 == 0 ? "line\nbreak " + std::to_string(i) : "Node " + std::to_string(i);
    node.key = engine::json::Value("key-" + std::to_string(i));
    nodes.push_back(std::move(node));
    edges.push_back(
        ViewEdge{i, i + 2, (i * 7) % 3'000 + 2, i % 2 == 0 ? "KNOWS" : "LIVES\tIN", i % 5 == 0});
  }
  const auto write = [&](engine::json::JsonWriter& w) -> engine::json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_array());
    TARNEL_TRY_VOID(wire_write_slice_nodes(w, nodes));
    TARNEL_TRY_VOID(wire_write_view_edges(w, edges));
    return w.end_array();
  };
  const std::string text = engine::json::write_compact(write);
  ASSERT_GT(text.size(), 500'000u);
  const auto counted = engine::json::measure_json(text.size(), write);
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(*counted, text.size());
  EXPECT_FALSE(engine::json::measure_json(text.size() - 1, write).has_value());

  FrameSink sink(MessageType::SharedUpdate, text.size(), 0);
  engine::json::JsonWriter writer(sink);
  ASSERT_TRUE(write(writer).has_value());
  FrameGroup pushed;
  protocol_push_frame(pushed, MessageType::SharedUpdate, text);
  EXPECT_EQ(std::move(sink).finish(0), pushed.back());

  FrameSink short_by_one(MessageType::SharedUpdate, text.size() - 1, text.size());
  engine::json::JsonWriter refused(short_by_one);
  const auto status = write(refused);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message, engine::json::byte_limit_error(text.size() - 1).message);
  // The refused piece is the closing bracket: everything before it is kept.
  EXPECT_EQ(short_by_one.payload_size(), text.size() - 1);
}

}  // namespace
}  // namespace frame_sink_test
}  // namespace tarnel::visual

namespace tarnel::visual {
namespace frame_sink_test {
namespace {

constexpr std::size_t kLargeBytes = 3 * 1024 * 1024;

// Empties the kept buffers other tests may have left: each large sink takes one or lets one go.
void drain_kept_buffers() {
  for (std::size_t i = 0; i <= kKeptFrameCount; ++i) {
    FrameSink sink(MessageType::SharedUpdate, std::numeric_limits<std::uint64_t>::max(),
                   4 * kLargeBytes);
  }
}

// A shared group of one large frame whose every byte is 0xFF.
std::shared_ptr<const FrameGroup> stale_group(const std::uint8_t*& data) {
  FrameGroup group;
  group.push_back(Frame(kLargeBytes, 0xFF));
  data = group.back().data();
  return frame_group_share(std::move(group));
}

// Once the last holder drops a shared group, a large sink writes into its frame's buffer, and the
// frame it finishes there (close enough to the buffer's size to be kept in it) is byte for byte the
// frame pushing the same text makes: nothing of the buffer's old bytes shows, in the payload's
// padding least of all.
TEST(FrameSink, LargeSinkReusesADroppedGroupsBufferWithTheSameBytes) {
  drain_kept_buffers();
  const std::uint8_t* first = nullptr;
  const std::uint8_t* second = nullptr;
  std::shared_ptr<const FrameGroup> a = stale_group(first);
  std::shared_ptr<const FrameGroup> b = stale_group(second);
  a.reset();
  b.reset();
  for (const std::size_t length : {std::size_t{2'600'001}, std::size_t{2'900'002}}) {
    const std::string text(length, 'q');
    FrameSink sink(MessageType::SharedUpdate, std::numeric_limits<std::uint64_t>::max(),
                   2 * 1024 * 1024);
    ASSERT_TRUE(sink.append("{").has_value());
    ASSERT_TRUE(sink.append(text).has_value());
    Frame frame = std::move(sink).finish(0);
    EXPECT_TRUE(frame.data() == first || frame.data() == second) << length;
    FrameGroup pushed;
    protocol_push_frame(pushed, MessageType::SharedUpdate, "{" + text);
    EXPECT_TRUE(frame == pushed.back()) << length;
  }
}

// A large frame let go on its own (a socket's snapshot, once written) lends its buffer to the next
// large sink, which writes exactly the bytes a fresh frame holds; a small one is not kept.
TEST(FrameSink, ReleasedLargeFrameIsReusedWithTheSameBytes) {
  drain_kept_buffers();
  Frame large(kLargeBytes, 0xFF);
  const std::uint8_t* data = large.data();
  frame_release(Frame(kKeptFrameMin - 1, 0xFF));
  frame_release(std::move(large));
  const std::string text(2'700'003, 'r');
  FrameSink sink(MessageType::SharedUpdate, std::numeric_limits<std::uint64_t>::max(),
                 2 * 1024 * 1024);
  ASSERT_TRUE(sink.append(text).has_value());
  const Frame frame = std::move(sink).finish(0);
  EXPECT_EQ(frame.data(), data);
  FrameGroup pushed;
  protocol_push_frame(pushed, MessageType::SharedUpdate, text);
  EXPECT_TRUE(frame == pushed.back());
}

// A group still held elsewhere keeps its buffers: a sink never writes over bytes a holder may
// still be sending.
TEST(FrameSink, HeldGroupsBufferIsNotReused) {
  drain_kept_buffers();
  const std::uint8_t* data = nullptr;
  std::shared_ptr<const FrameGroup> group = stale_group(data);
  std::shared_ptr<const FrameGroup> holder = group;
  group.reset();
  FrameSink sink(MessageType::SharedUpdate, std::numeric_limits<std::uint64_t>::max(),
                 2 * 1024 * 1024);
  ASSERT_TRUE(sink.append("{}").has_value());
  const Frame frame = std::move(sink).finish(0);
  EXPECT_NE(frame.data(), data);
  ASSERT_EQ(holder->size(), 1u);
  EXPECT_EQ(holder->front(), Frame(kLargeBytes, 0xFF));
}

}  // namespace
}  // namespace frame_sink_test
}  // namespace tarnel::visual
