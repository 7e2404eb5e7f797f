#include "visual-core/protocol/frame_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/writer.h"
#include "visual-core/protocol/frame.h"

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

}  // namespace
}  // namespace frame_sink_test
}  // namespace tarnel::visual
