/*
 * Checks how one thread follows a buffer that another fills, and how a zstd frame is decompressed
 * in that way. The writer stores bytes, publishes the new count and closes with a verdict; the
 * reader calls wait_past with the count it has seen until that count stops growing, then asks
 * wait_sound. The first two tests drive PayloadInflow by hand, the later ones through
 * StreamedPayload, which hands out its inflow and is ended by finish.
 */
#include "engine/graph/io/container/payload_inflow.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::engine {
namespace payload_inflow_tests {
namespace {

// Text that compresses but not to nothing: words drawn at random from a small vocabulary.
std::string sample_text(std::size_t bytes, std::uint32_t seed) {
  static const char* const kWords[] = {"node ", "edge ", "Person ", "KNOWS ", "since ", "1984 "};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) text += kWords[random() % 6];
  text.resize(bytes);
  return text;
}

// One zstd frame of `text` with a checksum, recording its content size when `record_size`.
std::vector<std::uint8_t> frame_of(const std::string& text, bool record_size = true) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, record_size ? 1 : 0);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  // Pledged in both modes: the content size flag alone decides whether the size lands in the frame
  // header.
  ZSTD_CCtx_setPledgedSrcSize(cctx, text.size());
  std::vector<std::uint8_t> out(ZSTD_compressBound(text.size()));
  ZSTD_outBuffer dst{out.data(), out.size(), 0};
  ZSTD_inBuffer src{text.data(), text.size(), 0};
  // The output has room for the worst case, so one call with ZSTD_e_end can finish the frame; a
  // result of 0 means nothing is left to flush.
  const std::size_t left = ZSTD_compressStream2(cctx, &dst, &src, ZSTD_e_end);
  EXPECT_EQ(left, 0u);
  ZSTD_freeCCtx(cctx);
  out.resize(dst.pos);
  return out;
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(PayloadInflow, AReaderWaitsForMoreAndSeesTheStreamEnd) {
  std::vector<std::uint8_t> buffer(1000, 0);
  PayloadInflow inflow(buffer, 100);
  EXPECT_EQ(inflow.ready(), 0u);
  EXPECT_EQ(inflow.settled(), 0u);
  std::thread producer([&] {
    for (std::size_t at = 50; at <= 1000; at += 50) {
      // The bytes are stored before publish announces them; the other way round the reader could
      // look at bytes not yet written.
      for (std::size_t i = at - 50; i < at; ++i) buffer[i] = static_cast<std::uint8_t>(i % 251);
      inflow.publish(at);
    }
    inflow.close(true);
  });
  std::size_t have = 0;
  while (have < buffer.size()) {
    const std::size_t now = inflow.wait_past(have);
    ASSERT_GT(now, have);
    // Bytes published are written whole.
    for (std::size_t i = have; i < now; ++i) ASSERT_EQ(buffer[i], i % 251) << i;
    // Never more than the bytes in but the lag, until all are in.
    EXPECT_LE(inflow.settled(), inflow.whole() ? buffer.size() : inflow.ready() - 100);
    have = now;
  }
  EXPECT_TRUE(inflow.wait_sound());
  EXPECT_EQ(inflow.settled(), buffer.size());
  // At the end wait_past hands back the count it was given instead of blocking, which is how a
  // reader learns to stop.
  EXPECT_EQ(inflow.wait_past(have), have);
  producer.join();
}

TEST(PayloadInflow, AStreamClosedShortOrUnsoundIsNotSound) {
  std::vector<std::uint8_t> buffer(10, 7);
  {
    PayloadInflow inflow(buffer, 0);
    inflow.publish(4);
    // Closed as good, but with 4 of 10 bytes in: the verdict does not make up for the missing 6.
    inflow.close(true);
    EXPECT_EQ(inflow.wait_past(4), 4u);
    EXPECT_FALSE(inflow.wait_sound());
  }
  {
    PayloadInflow inflow(buffer, 0);
    inflow.publish(10);
    inflow.close(false);
    EXPECT_FALSE(inflow.wait_sound());
  }
  // Built from the buffer alone, the inflow counts as complete at once, with no publish or close.
  PayloadInflow whole(buffer);
  EXPECT_TRUE(whole.whole());
  EXPECT_TRUE(whole.wait_sound());
  EXPECT_EQ(whole.settled(), buffer.size());
}

TEST(StreamedPayload, DecompressesAFrameToItsRecordedSize) {
  const std::string text = sample_text(3'000'000, 1);
  const auto frame = frame_of(text);
  auto streamed = StreamedPayload::start(frame, 1, text.size());
  ASSERT_NE(streamed, nullptr);
  PayloadInflow& inflow = streamed->inflow();
  // Followed as it comes: every byte read is one published.
  std::size_t have = 0;
  while (true) {
    const std::size_t now = inflow.wait_past(have);
    if (now == have) break;
    ASSERT_EQ(text_of(inflow.bytes().subspan(have, now - have)), text.substr(have, now - have));
    have = now;
  }
  EXPECT_EQ(have, text.size());
  EXPECT_TRUE(inflow.wait_sound());
  EXPECT_TRUE(streamed->finish());
}

TEST(StreamedPayload, TakesOnlyOneFrameThatRecordsASizeInItsBounds) {
  const std::string text = sample_text(200'000, 2);
  const auto frame = frame_of(text);
  // Both bounds are inclusive: 200,000 bytes pass with 200,000 as minimum and maximum, while a
  // minimum of 200,001 or a maximum of 199,999 is refused.
  EXPECT_NE(StreamedPayload::start(frame, text.size(), text.size()), nullptr);
  EXPECT_EQ(StreamedPayload::start(frame, text.size() + 1, text.size() * 2), nullptr);
  EXPECT_EQ(StreamedPayload::start(frame, 1, text.size() - 1), nullptr);
  EXPECT_EQ(StreamedPayload::start(frame_of(text, false), 1, text.size()), nullptr);
  auto two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  // The maximum leaves room for both texts, so it is the second frame that gets this refused, not
  // the size.
  EXPECT_EQ(StreamedPayload::start(two, 1, text.size() * 2), nullptr);
  const std::vector<std::uint8_t> not_zstd(64, 0x42);
  EXPECT_EQ(StreamedPayload::start(not_zstd, 1, 1 << 20), nullptr);
  EXPECT_EQ(StreamedPayload::start({}, 1, 1 << 20), nullptr);
}

TEST(StreamedPayload, AFrameThatDoesNotDecodeIsNotSound) {
  const std::string text = sample_text(1'000'000, 3);
  auto damaged = frame_of(text);
  // The header still records the right size, so start accepts the frame and the damage shows only
  // while decoding.
  damaged[damaged.size() / 2] ^= 0x5A;
  auto streamed = StreamedPayload::start(damaged, 1, text.size());
  ASSERT_NE(streamed, nullptr);
  EXPECT_FALSE(streamed->inflow().wait_sound());
  EXPECT_FALSE(streamed->finish());
  // A frame cut short never finishes either.
  const auto whole = frame_of(text);
  const std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 9);
  // Cutting the frame leaves its header, but no longer a whole frame: it is not taken.
  EXPECT_EQ(StreamedPayload::start(cut, 1, text.size()), nullptr);
  // Stopped early, the stream ends without all of its bytes.
  auto stopped = StreamedPayload::start(whole, 1, text.size());
  ASSERT_NE(stopped, nullptr);
  // Decompression may or may not be done by the time it is stopped, so either result is accepted
  // as long as finish agrees with whole().
  const bool complete = stopped->finish(true);
  EXPECT_EQ(complete, stopped->inflow().whole());
}

}  // namespace
}  // namespace payload_inflow_tests
}  // namespace tarnel::engine
