/*
 * Checks the binary layout of protocol frames by building groups and reading back their headers
 * and bytes. A frame is a 24-byte header of six little-endian words, then the payload, then zeros
 * up to a multiple of four. Text goes in through protocol_push_frame as one frame, while number
 * arrays go through protocol_push_chunked, which may split them. Both append to the same
 * FrameGroup and take the next sequence number from it. protocol_mark_terminal comes last, because
 * it flags the frame that is at the end when it is called.
 */
#include "visual-core/protocol/frame.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace tarnel::visual {
namespace frame_tests {
namespace {

// One expected chunk: its full size with header, its unpadded payload length, and where that
// payload starts within its array.
struct Expected {
  std::size_t frame_bytes;
  std::uint32_t payload_length;
  std::uint32_t payload_offset;
};

TEST(ProtocolPushFrame, LaysOutHeaderPayloadAndPadding) {
  struct Case {
    std::string name;
    std::string payload;
    std::size_t frame_bytes;
  };
  const Case cases[] = {
      {"an empty payload", "", 24}, {"8 bytes get none", "12345678", 32}, {"5 bytes", "abcde", 32},
      {"6 bytes", "abcdef", 32},    {"9 bytes", "123456789", 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameGroup group;
    protocol_push_frame(group, MessageType::SessionInfo, c.payload);
    ASSERT_EQ(group.size(), 1u);
    const Frame& frame = group[0];
    // Rounds up to the next multiple of four: 5 gives 8 and 9 gives 12, while 0 and 8 stay as they
    // are. The sizes in the table are written out by hand, so a mistake in this formula would show
    // against them.
    const std::size_t padded = (c.payload.size() + 3) / 4 * 4;
    EXPECT_EQ(frame.size(), 24 + padded);
    if (c.frame_bytes != 0) {
      EXPECT_EQ(frame.size(), c.frame_bytes);
    }
    // The flags word is 0 because nothing has marked the group terminal yet; pushing a frame does
    // not do so.
    EXPECT_EQ(frame_header(frame),
              (FrameHeader{10, 4, 0, 0, static_cast<std::uint32_t>(c.payload.size()), 0}));
    EXPECT_EQ(std::string(frame.begin() + 24, frame.begin() + 24 + c.payload.size()), c.payload);
    for (std::size_t i = 24 + c.payload.size(); i < frame.size(); ++i) EXPECT_EQ(frame[i], 0) << i;
  }
}

TEST(ProtocolPushFrame, AFiveBytePayloadGivesAThirtyTwoByteFrame) {
  FrameGroup group;
  protocol_push_frame(group, MessageType::Error, "{\"x\"}");
  const Frame& frame = group[0];
  ASSERT_EQ(frame.size(), 32u);
  // Word 4 (bytes 16-19) is the length, little-endian.
  EXPECT_EQ(frame[16], 5);
  EXPECT_EQ(frame[17], 0);
  // The payload occupies bytes 24 to 28, so bytes 29 to 31 are its padding.
  EXPECT_EQ(frame[29], 0);
  EXPECT_EQ(frame[30], 0);
  EXPECT_EQ(frame[31], 0);
  // Word 0 is the protocol version on every frame, errors included.
  EXPECT_EQ(frame[0], 10);
  EXPECT_EQ(frame[4], 5);
}

// Values 0.5, 1.5, 2.5 and so on are distinct and exactly representable at the sizes used here, so
// a misplaced element shows up in its bits.
std::vector<float> floats(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) + 0.5f;
  return v;
}

TEST(ProtocolPushChunked, CutsArraysIntoChunksPlacedByOffset) {
  struct Case {
    std::string name;
    std::size_t elements;
    std::uint64_t target;
    std::vector<Expected> frames;
  };
  // Chunk sizes come out as the target rounded down to a multiple of 8, but at least 8: 20 gives
  // 16, while 5 and 0 give 8. With the default target, 131072 floats fill one chunk of 524288
  // bytes, and one more float spills into a second frame of 24 + 4 bytes. An empty array still
  // produces a frame.
  const Case cases[] = {
      {"an empty array is one empty frame", 0, kChunkTargetBytes, {{24, 0, 0}}},
      {"exactly one chunk", 131'072, kChunkTargetBytes, {{24 + 524'288, 524'288, 0}}},
      {"one element more",
       131'073,
       kChunkTargetBytes,
       {{24 + 524'288, 524'288, 0}, {28, 4, 524'288}}},
      {"a target of 5 gives 8-byte chunks", 5, 5, {{32, 8, 0}, {32, 8, 8}, {28, 4, 16}}},
      {"a target of 20 gives 16-byte chunks", 5, 20, {{40, 16, 0}, {28, 4, 16}}},
      {"a target of 0 gives 8-byte chunks", 2, 0, {{32, 8, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> values = floats(c.elements);
    FrameGroup group;
    protocol_push_chunked(group, MessageType::Points, values, c.target);
    ASSERT_EQ(group.size(), c.frames.size());
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < group.size(); ++i) {
      SCOPED_TRACE(i);
      const FrameHeader header = frame_header(group[i]);
      EXPECT_EQ(group[i].size(), c.frames[i].frame_bytes);
      EXPECT_EQ(header.version, 10u);
      EXPECT_EQ(header.message_type, 2u);
      EXPECT_EQ(header.sequence, i);
      EXPECT_EQ(header.flags, 0u);
      EXPECT_EQ(header.payload_length, c.frames[i].payload_length);
      EXPECT_EQ(header.payload_offset, c.frames[i].payload_offset);
      // The bytes joined so far must equal this chunk's offset, which rules out gaps and overlaps
      // between chunks. The check has to run before the insert below.
      EXPECT_EQ(header.payload_offset, joined.size());
      joined.insert(joined.end(), group[i].begin() + 24,
                    group[i].begin() + 24 + header.payload_length);
    }
    // The chunks together are the array, each element as its 4 little-endian bytes.
    ASSERT_EQ(joined.size(), values.size() * 4);
    // The stride of 997 samples the large arrays instead of comparing each element; in the small
    // ones only element 0 is looked at. Comparing the lowest and highest byte is enough to catch a
    // reversed byte order.
    for (std::size_t i = 0; i < values.size(); i += 997) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
      EXPECT_EQ(joined[i * 4], bits & 0xFF);
      EXPECT_EQ(joined[i * 4 + 3], bits >> 24);
    }
  }
}

TEST(ProtocolPushChunked, WritesSlotNumbersAsUnsignedWords) {
  const std::vector<std::uint32_t> links = {1, 0x01020304};
  FrameGroup group;
  protocol_push_chunked(group, MessageType::Links, links, kChunkTargetBytes);
  ASSERT_EQ(group.size(), 1u);
  const std::vector<std::uint8_t> payload(group[0].begin() + 24, group[0].end());
  // 0x01020304 is stored lowest byte first, as 4, 3, 2, 1. Eight bytes need no padding, so the
  // payload may be read up to the end of the frame.
  EXPECT_EQ(payload, (std::vector<std::uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(FrameGroups, SequenceEveryFrameAndMarkOnlyTheLastTerminal) {
  FrameGroup group;
  protocol_push_frame(group, MessageType::MetaGraphMeta, R"({"tier":"full"})");
  protocol_push_chunked(group, MessageType::Points, floats(6), 8);
  protocol_push_chunked(group, MessageType::Links, floats(2), 8);
  protocol_mark_terminal(group);
  ASSERT_EQ(group.size(), 5u);
  // Six floats are 24 bytes, cut at 8 into three Points frames, and two floats fill one Links
  // frame. The offsets restart at 0 for each array, while the sequence runs on through the whole
  // group.
  const std::uint32_t types[] = {1, 2, 2, 2, 3};
  const std::uint32_t offsets[] = {0, 0, 8, 16, 0};
  for (std::uint32_t i = 0; i < group.size(); ++i) {
    SCOPED_TRACE(i);
    const FrameHeader header = frame_header(group[i]);
    EXPECT_EQ(header.version, 10u);
    EXPECT_EQ(header.message_type, types[i]);
    EXPECT_EQ(header.sequence, i);
    EXPECT_EQ(header.flags, i == 4 ? 1u : 0u);
    EXPECT_EQ(header.payload_offset, offsets[i]);
  }
}

TEST(FrameGroups, AnEmptyLastArrayCarriesTheTerminalBit) {
  FrameGroup group;
  protocol_push_frame(group, MessageType::SharedUpdate, "{}");
  protocol_push_chunked(group, MessageType::Points, floats(2), kChunkTargetBytes);
  protocol_push_chunked(group, MessageType::Links, std::vector<std::uint32_t>{}, kChunkTargetBytes);
  protocol_mark_terminal(group);
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[2].size(), 24u);
  // The empty array's frame is a bare header, yet it takes sequence 2 and the terminal bit, so the
  // bit does not fall back to the Points frame before it.
  EXPECT_EQ(frame_header(group[2]), (FrameHeader{10, 3, 2, 1, 0, 0}));
  EXPECT_EQ(frame_header(group[1]).flags, 0u);
}

TEST(FrameGroups, ASessionInfoGroupIsOneTerminalFrame) {
  FrameGroup group;
  protocol_push_frame(group, MessageType::SessionInfo, R"({"protocol_version":10})");
  protocol_mark_terminal(group);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(frame_header(group[0]).flags, 1u);
  EXPECT_EQ(frame_header(group[0]).message_type, 4u);
}

}  // namespace
}  // namespace frame_tests
}  // namespace tarnel::visual
