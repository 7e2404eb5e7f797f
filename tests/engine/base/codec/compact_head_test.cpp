/*
 * Tests the check that looks at the first decompressed bytes of a payload and decides whether
 * decoding needs more of them. compact_head wraps a record decoder and turns its outcome into a
 * verdict; framed_payload_head does the same for a record that sits behind a frame header. The
 * last test hands such a check to decode_zstd_payload, then passes the kept bytes and the full
 * length to decode_exact.
 */
#include "engine/base/codec/compact_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/result.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine::codec {
namespace compact_head_tests {
namespace {

using fixtures::byte_span;

// A count and that many u32 values.
CompactResult<std::vector<std::uint32_t>> decode_words(CompactReader& reader) {
  TARNEL_TRY(const std::uint64_t count, reader.read_count());
  // Grows as words arrive instead of reserving count up front: some rows below claim 2^40 words,
  // which would ask for 4 TiB.
  std::vector<std::uint32_t> out;
  for (std::uint64_t i = 0; i < count; ++i) {
    TARNEL_TRY(const std::uint32_t word, reader.read_u32());
    out.push_back(word);
  }
  return out;
}

TEST(CompactHead, SettlesOnceTheRecordEndsOrFailsWithinTheHead) {
  const std::string record =
      fixtures::CompactWriter().count(3).varint(1).varint(2).varint(3).take();
  // A decoder that runs out of input gives NeedMore, while success or a malformed value gives
  // Settled, since later bytes cannot change either. The fifth varint byte 0x7f is beyond the u32
  // range, so that row settles as an error. 1000 zeros decode as 1000 words of the claimed 2^40
  // and still want more; once the input is longer than kCompactHeadBudget the same state becomes
  // Unknown.
  const struct {
    const char* name;
    std::string head;
    HeadVerdict::Kind expected;
  } cases[] = {
      {"whole record", record, HeadVerdict::Kind::Settled},
      {"record and more", record + std::string(100, '\0'), HeadVerdict::Kind::Settled},
      {"record cut short", record.substr(0, 3), HeadVerdict::Kind::NeedMore},
      {"varint too long", fixtures::CompactWriter().count(1).raw("\xff\xff\xff\xff\x7f").take(),
       HeadVerdict::Kind::Settled},
      {"huge count of zeros",
       fixtures::CompactWriter().count(1ull << 40).take() + std::string(1000, '\0'),
       HeadVerdict::Kind::NeedMore},
      {"past the budget",
       fixtures::CompactWriter().count(1ull << 40).take() + std::string(kCompactHeadBudget, '\0'),
       HeadVerdict::Kind::Unknown},
  };
  const HeadCheck head = compact_head(decode_words);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(head(byte_span(c.head)).kind, c.expected);
  }
}

TEST(CompactHead, FramedPayloadsAreJudgedAfterTheFrame) {
  const HeadCheck head = framed_payload_head(decode_words);
  const std::string payload = fixtures::CompactWriter().count(1).varint(7).take();
  EXPECT_EQ(head(byte_span(fixtures::disk_sidecar_frame(payload))).kind,
            HeadVerdict::Kind::Settled);
  // Only the count 1 is left of the payload, so its word is still to come.
  EXPECT_EQ(head(byte_span(fixtures::disk_sidecar_frame(payload.substr(0, 1)))).kind,
            HeadVerdict::Kind::NeedMore);
  // Tag 7 is refused at the frame, so even a complete record behind it gives Stop.
  EXPECT_EQ(head(byte_span(fixtures::disk_sidecar_frame(payload, 7))).kind,
            HeadVerdict::Kind::Stop);
}

// End to end: a short record followed by a long run of zeros keeps only its head, and the
// consumer still learns the exact length.
TEST(CompactHead, ARecordBeforeAZeroBombIsKeptAloneAndTheBombCounted) {
  const std::string record = fixtures::CompactWriter().count(2).varint(5).varint(6).take();
  const std::uint64_t zeros = 32ull << 20;
  const std::string stream = fixtures::zstd_compress(record) + fixtures::zstd_zeros(zeros);
  auto out = decode_zstd_payload(byte_span(stream), kPayloadLimit, compact_head(decode_words));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->length, record.size() + zeros);
  EXPECT_LT(out->allocation(), 1u << 20);
  // The three record bytes decode from the kept head alone. The trailing figure comes from the
  // length passed in: 33554435 - 3 = 33554432.
  auto decoded = decode_exact(out->buffer.bytes(), decode_words, out->length);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(), "payload has 33554432 trailing bytes");
}

}  // namespace
}  // namespace compact_head_tests
}  // namespace tarnel::engine::codec
