/*
 * Feeds hand-built client frame headers and zero payloads to an IncomingFrameScan and checks which
 * frame makes it refuse. A Frame becomes header bytes in header_of, refused_at runs a whole
 * sequence through one scan, and the table compares the index it returns with the expected one.
 * The last test calls the same scan again after a refusal.
 */
#include "visual-cli/ws/frame_limited_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tarnel::server {
namespace frame_limited_stream_test {
namespace {

// WebSocket opcodes, which fill the low bits of a header's first byte; FIN is its 0x80 bit.
constexpr std::uint8_t kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kPing = 0x9;

struct Frame {
  std::uint8_t opcode;
  bool fin;
  std::uint64_t length;
};

// A client frame's header: masked, with the shortest length encoding.
std::vector<std::uint8_t> header_of(const Frame& f) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>((f.fin ? 0x80 : 0) | f.opcode)};
  if (f.length < 126) {
    // 0x80 is the mask bit here, so a length of 5 is sent as 0x85.
    out.push_back(static_cast<std::uint8_t>(0x80 | f.length));
  } else if (f.length < 65536) {
    out.push_back(0x80 | 126);
    // High byte first: a length of 300 follows the 126 marker as 0x01 0x2C.
    for (int shift = 8; shift >= 0; shift -= 8) out.push_back((f.length >> shift) & 0xFF);
  } else {
    out.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back((f.length >> shift) & 0xFF);
  }
  // The four bytes of the masking key end the header, making it 6, 8 or 14 bytes long.
  out.insert(out.end(), {1, 2, 3, 4});
  return out;
}

constexpr std::uint64_t kMiB = 1024 * 1024;

// Follows the frames' bytes, each header in reads of `chunk` bytes and the payloads a MiB at a
// time; the index of the frame whose header the scan refused, or -1.
int refused_at(const std::vector<Frame>& frames, std::size_t chunk) {
  // One scan for the whole sequence, so that what it counts for a message carries over from frame
  // to frame.
  IncomingFrameScan scan;
  const std::vector<std::uint8_t> zeros(kMiB, 0);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::vector<std::uint8_t> header = header_of(frames[i]);
    for (std::size_t at = 0; at < header.size(); at += chunk) {
      // A refusal here comes before any payload is fed, which is what lets the 2^62-byte case end
      // at once.
      if (!scan.follow(header.data() + at, std::min(chunk, header.size() - at))) {
        return static_cast<int>(i);
      }
    }
    for (std::uint64_t left = frames[i].length; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kMiB));
      if (!scan.follow(zeros.data(), n)) return static_cast<int>(i);
      left -= n;
    }
  }
  return -1;
}

TEST(IncomingFrameScan, RefusesTheFirstFrameOverSixteenMiBOrMessageOverSixtyFourMiB) {
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    int refused;
  };
  // Five frames of 13 MiB stand at 52 MiB after the fourth and 65 MiB with the fifth, hence index
  // 4. The text frame after the exact 64 MiB message passes only if the total restarts once a
  // message has finished.
  const std::vector<Case> cases = {
      {"small frames", {{kText, true, 5}, {kBinary, true, 300}, {kText, true, 70'000}}, -1},
      {"a frame of exactly 16 MiB", {{kBinary, true, 16 * kMiB}}, -1},
      {"a frame of 16 MiB and one byte", {{kBinary, true, 16 * kMiB + 1}}, 0},
      {"a text frame over the limit after a good one",
       {{kText, true, 10}, {kText, true, 17 * kMiB}},
       1},
      {"a message of exactly 64 MiB in four frames",
       {{kBinary, false, 16 * kMiB},
        {kContinuation, false, 16 * kMiB},
        {kContinuation, false, 16 * kMiB},
        {kContinuation, true, 16 * kMiB},
        {kText, true, 16 * kMiB}},
       -1},
      {"a message over 64 MiB in five frames",
       {{kBinary, false, 13 * kMiB},
        {kContinuation, false, 13 * kMiB},
        {kContinuation, false, 13 * kMiB},
        {kContinuation, false, 13 * kMiB},
        {kContinuation, true, 13 * kMiB}},
       4},
      {"control frames inside a message do not count",
       {{kText, false, 16 * kMiB},
        {kPing, true, 125},
        {kContinuation, false, 16 * kMiB},
        {kContinuation, false, 16 * kMiB},
        {kContinuation, true, 16 * kMiB}},
       -1},
      {"a 64-bit length no reader could hold", {{kBinary, true, std::uint64_t{1} << 62}}, 0},
  };
  for (const Case& c : cases) {
    // 14 bytes take the longest header in one read; 3 and 1 split headers, so the scan must keep a
    // partial header between calls.
    for (const std::size_t chunk : {std::size_t{14}, std::size_t{3}, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << c.name << ", headers in reads of " << chunk << " bytes");
      EXPECT_EQ(refused_at(c.frames, chunk), c.refused);
    }
  }
}

TEST(IncomingFrameScan, StaysRefusedOnceOver) {
  IncomingFrameScan scan;
  const std::vector<std::uint8_t> header = header_of({kBinary, true, 16 * kMiB + 1});
  EXPECT_FALSE(scan.follow(header.data(), header.size()));
  // This frame is within both limits, so its refusal can come only from the earlier one.
  const std::vector<std::uint8_t> small = header_of({kText, true, 1});
  EXPECT_FALSE(scan.follow(small.data(), small.size()));
}

}  // namespace
}  // namespace frame_limited_stream_test
}  // namespace tarnel::server
