/*
 * Tests the bounded zstd decoder through its two entry points. Sections refuse output beyond their
 * limit, while payloads keep bytes up to a cap and go on counting the true length. Inputs are
 * built from a reproducible byte pattern, long runs of zeros, and frames that are cut, forged or
 * damaged. The later tests pass a head check, a callback that looks at the first output and
 * decides whether to keep, bound or merely count the rest, and they pin how its verdict interacts
 * with limits and broken streams.
 */
#include "engine/base/codec/bounded_zstd.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <bit>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine::codec {
namespace bounded_zstd_tests {
namespace {

using fixtures::byte_span;

// Each byte depends only on its index, so a shorter pattern is a prefix of any longer one. At i =
// 10 the byte is (1310 + 1) & 0xFF = 31.
std::string pattern(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return out;
}

// The reserved size is always 0 or 32 times a power of two, unless it stopped at the cap.
bool is_doubling_capacity(std::size_t capacity) {
  // 128 passes as 32 times 4, while 96 fails because 3 is not a power of two.
  return capacity == 0 || (capacity % 32 == 0 && std::has_single_bit(capacity / 32));
}

// One frame whose header does not record its content size.
std::string compress_without_content_size(std::string_view data) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), &ZSTD_freeCCtx);
  // Without the recorded size a decoder cannot reserve the output up front and has to grow its
  // buffer.
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 0);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t n =
      ZSTD_compress2(cctx.get(), out.data(), out.size(), data.data(), data.size());
  // A compression error leaves an empty string, which then fails the caller's assertion that the
  // frame's size is unknown.
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

TEST(DecodeZstdSection, RoundTripsWithDoublingBufferWhenTheFrameRecordsNoSize) {
  // The sizes 31, 32 and 33 surround the first capacity step, where an off-by-one in the growth
  // would show.
  for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 1000u, 200'000u, 1'048'576u}) {
    SCOPED_TRACE(n);
    const std::string original = pattern(n);
    const std::string frame = compress_without_content_size(original);
    ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
    auto out = decode_zstd_section(byte_span(frame));
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->buffer.view(), original);
    EXPECT_EQ(out->length, n);
    EXPECT_GE(out->allocation(), n);
    EXPECT_TRUE(is_doubling_capacity(out->allocation())) << out->allocation();
    // Together with the checks above this fixes the capacity exactly for small inputs: 1 byte must
    // take 32, below 33, and 33 bytes must take 64, below 66. The constant 33 is there for tiny
    // inputs, where twice the size would be less than one step.
    EXPECT_LT(out->allocation(), std::max<std::size_t>(2 * n, 33));
  }
}

TEST(DecodeZstdSection, ReservesTheRecordedContentSizeOfEachFrameOnce) {
  struct Case {
    std::string name;
    std::vector<std::size_t> frames;  // content sizes of concatenated frames
  };
  const std::vector<Case> cases = {
      {"empty frame", {0}},
      {"one byte", {1}},
      {"one frame", {200'000}},
      {"two frames", {1000, 300'000}},
      {"three frames", {33, 70'000, 1'048'576}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original;
    std::string compressed;
    for (std::size_t n : c.frames) {
      // The part is cut from a longer pattern, so the joined parts equal one continuous pattern.
      // For frames of 1,000 and 300,000 bytes the second part covers indexes 1,000 to 300,999, and
      // decoding the frames in the wrong order would not match.
      const std::string part = pattern(n + original.size()).substr(original.size());
      original += part;
      compressed += fixtures::zstd_compress(part);
    }
    for (const bool section : {true, false}) {
      SCOPED_TRACE(section ? "section" : "payload");
      auto out = section ? decode_zstd_section(byte_span(compressed))
                         : decode_zstd_payload(byte_span(compressed));
      ASSERT_TRUE(out) << out.error().message;
      EXPECT_EQ(out->buffer.view(), original);
      // The reservation has to equal the sum of the recorded sizes, with no slack left from
      // doubling.
      EXPECT_EQ(out->allocation(), original.size());
    }
  }
  // A recorded size above the cap of a payload reserves the cap and no more.
  const std::string big = pattern(100'000);
  auto capped = decode_zstd_payload(byte_span(fixtures::zstd_compress(big)), 4096);
  ASSERT_TRUE(capped) << capped.error().message;
  // The length still reports the whole stream, although the buffer ends at the cap.
  EXPECT_EQ(capped->length, big.size());
  EXPECT_EQ(capped->allocation(), 4096u);
  EXPECT_EQ(capped->buffer.view(), big.substr(0, 4096));
}

TEST(DecodeZstdSection, ConcatenatedFramesDecodeInOrder) {
  const std::string compressed =
      fixtures::zstd_compress("first ") + fixtures::zstd_compress("second");
  auto out = decode_zstd_section(byte_span(compressed));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->buffer.view(), "first second");
}

TEST(DecodeZstdSection, RefusesBrokenStreams) {
  const std::string good = fixtures::zstd_compress(pattern(5000));
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // A stream that ends early, including one with no bytes at all, reports an incomplete frame.
  // Bytes that cannot start a frame report an unknown descriptor, even when a complete good frame
  // comes before them.
  const Case cases[] = {
      {"not zstd", "definitely not a zstd stream",
       "invalid zstd section: Unknown frame descriptor"},
      {"empty input", "", "invalid zstd section: incomplete frame"},
      {"cut frame", good.substr(0, good.size() / 2), "invalid zstd section: incomplete frame"},
      {"garbage after a frame", good + "junkjunk",
       "invalid zstd section: Unknown frame descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = decode_zstd_section(byte_span(c.input));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(out.error().message, c.expected);
  }
}

TEST(DecodeZstdSection, AcceptsOutputUpToTheLimitAndRefusesOneByteMore) {
  EXPECT_EQ(kSectionOutputLimit, 17'179'869'184ull);
  const std::uint64_t limit = 4096;
  auto exact = decode_zstd_section(byte_span(fixtures::zstd_compress(pattern(limit))), limit);
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->length, limit);
  // The limit bounds the reserved memory as well as the output, so growth may not overshoot it.
  EXPECT_LE(exact->allocation(), limit);

  // 4,097 bytes against a limit of 4,096: a section is refused as a whole, not truncated.
  auto over = decode_zstd_section(byte_span(fixtures::zstd_compress(pattern(limit + 1))), limit);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(over.error().message, "decompressed section exceeds the 4096 byte load limit");
}

TEST(DecodeZstdSection, ABombStopsAtTheLimit) {
  // 256 MiB of zeros in a few kilobytes: refused without holding more than the limit.
  const std::string bomb = fixtures::zstd_zeros(256ull << 20);
  // Confirms that the input really is tiny, under 64 KiB, so that a refusal can only come from the
  // size of the output.
  ASSERT_LT(bomb.size(), 64u << 10);
  auto out = decode_zstd_section(byte_span(bomb), 1u << 20);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "decompressed section exceeds the 1048576 byte load limit");
}

TEST(DecodeZstdPayload, ABombIsCountedExactlyButKeptOnlyUpToTheCap) {
  const std::uint64_t produced = (256ull << 20) + 12345;
  const std::uint64_t cap = 1'000'000;  // not a doubling size: the last growth stops at the cap
  // Going past the cap is no error for a payload. The stream is decoded to its end, giving a
  // length of 268,435,456 + 12,345 = 268,447,801, while the buffer stays at 1,000,000 bytes.
  auto out = decode_zstd_payload(byte_span(fixtures::zstd_zeros(produced)), cap);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->length, produced);
  EXPECT_EQ(out->buffer.size(), cap);
  EXPECT_EQ(out->allocation(), cap);
  // The payload view must carry both numbers on, so that its user can tell a truncated payload
  // from a whole one.
  const PayloadBytes payload = out->payload();
  EXPECT_EQ(payload.length, produced);
  EXPECT_EQ(payload.kept.size(), cap);
}

TEST(DecodeZstdPayload, KeepsSmallPayloadsWhole) {
  const std::string original = pattern(70'000);
  auto out = decode_zstd_payload(byte_span(fixtures::zstd_compress(original)));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->buffer.view(), original);
  EXPECT_EQ(out->length, original.size());
  EXPECT_EQ(out->allocation(), original.size());
  // The envelope check receives the true length and the reserved size, which are both 70,000 here.
  EXPECT_TRUE(check_payload_envelope(out->length, out->allocation()));
}

TEST(DecodeZstdPayload, ReportsBrokenStreamsLikeSections) {
  auto out = decode_zstd_payload(byte_span(std::string_view("nope")));
  ASSERT_FALSE(out);
  // Payload errors carry the same "zstd section" wording, so the text does not reveal which entry
  // point failed.
  EXPECT_EQ(out.error().message, "invalid zstd section: Unknown frame descriptor");
}

TEST(DecodeZstdSection, ARecordedContentSizeAboveTheLimitIsRefusedUndecompressed) {
  // The frame header records 2^40 bytes; the frame itself holds nothing that could back them, so
  // only a decoder that trusts the header before decompressing gives the limit's text.
  std::string frame = fixtures::zstd_compress(pattern(100));
  // Frame header descriptor: content size flag 3 (8 bytes), single segment.
  ASSERT_GE(frame.size(), 6u);
  // The first four bytes are the magic number of a genuine frame, so the forged one is recognised
  // as zstd.
  std::string forged = frame.substr(0, 4);
  forged.push_back(static_cast<char>(0xE0));
  // The size field is little-endian, so a 1 in byte 5 stands for 2 to the power 8 * 5 = 40.
  for (int i = 0; i < 8; ++i) forged.push_back(static_cast<char>(i == 5 ? 1 : 0));
  forged += "garbage blocks";
  auto out = decode_zstd_section(byte_span(forged), 1u << 20);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "decompressed section exceeds the 1048576 byte load limit");
}

// 256 MiB of zeros: a head check decides on the first chunk, long before the stream ends; what
// follows is decoded and counted, never kept.
TEST(DecodeZstdSection, AHeadThatStopsKeepsOnlyTheFirstOutput) {
  const std::string bomb = fixtures::zstd_zeros(256ull << 20);
  std::size_t calls = 0;
  const HeadCheck head = [&](std::span<const std::uint8_t> out) {
    ++calls;
    // Fewer than 16 bytes give no verdict, which is why the buffer must hold at least 16
    // afterwards.
    return out.size() < 16 ? HeadVerdict::need_more() : HeadVerdict::stop();
  };
  for (const bool section : {true, false}) {
    SCOPED_TRACE(section ? "section" : "payload");
    // The counter is shared by both runs through the reference capture and has to start again for
    // each.
    calls = 0;
    auto out = section ? decode_zstd_section(byte_span(bomb), kSectionOutputLimit, head)
                       : decode_zstd_payload(byte_span(bomb), kPayloadLimit, head);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->length, 256ull << 20);
    EXPECT_GE(out->buffer.size(), 16u);
    // The bound of 1 MiB leaves room for whatever the first decoding step produced, yet is far
    // below the 256 MiB that would be held if keeping went on.
    EXPECT_LE(out->allocation(), 1u << 20);
    // Once a verdict other than "need more" is given, the head is not asked again.
    EXPECT_EQ(calls, 1u);
  }
}

// Whatever the head decides on the first bytes, a damaged frame after them refuses the stream: the
// verdict is the stream's, not that of how far the first decoding step happened to reach.
TEST(DecodeZstdSection, DamageAfterADecidedHeadIsRefused) {
  const std::string good = fixtures::zstd_compress(pattern(1000));
  // A frame header recording 64 bytes, then a compressed block of nonsense.
  std::string damaged("\x28\xb5\x2f\xfd\x20\x40", 6);
  // The explicit length is needed because the bytes include zeros, at which a plain C string would
  // end.
  damaged += std::string("\x35\x00\x00\xff\xff\xff\xff\xff\xff", 9);
  // The two declared lengths lie on either side of the 1,000 bytes the good frame yields. Even
  // with 100 declared, which that frame already overruns, the damage is what must be reported.
  const struct {
    const char* name;
    HeadVerdict verdict;
  } cases[] = {
      {"stop", HeadVerdict::stop()},
      {"settled", HeadVerdict::settled()},
      {"declared shorter", HeadVerdict::declared(100)},
      {"declared longer", HeadVerdict::declared(1u << 20)},
      {"unknown", HeadVerdict::unknown()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadCheck head = [&](std::span<const std::uint8_t> out) {
      return out.size() < 16 ? HeadVerdict::need_more() : c.verdict;
    };
    for (const bool section : {true, false}) {
      SCOPED_TRACE(section ? "section" : "payload");
      const std::string stream = good + damaged;
      auto out = section ? decode_zstd_section(byte_span(stream), kSectionOutputLimit, head)
                         : decode_zstd_payload(byte_span(stream), kPayloadLimit, head);
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().kind, IoErrorKind::InvalidData);
      // Only the prefix is compared, so the detail that follows it may differ between verdicts.
      EXPECT_TRUE(out.error().message.starts_with("invalid zstd section: ")) << out.error().message;
    }
  }
}

TEST(DecodeZstdSection, OutputPastADeclaredLengthIsRefusedAtOnce) {
  // This head decides on its first call, however few bytes it is shown.
  const HeadCheck declares_100 = [](std::span<const std::uint8_t>) {
    return HeadVerdict::declared(100);
  };
  // Output of exactly the declared length passes; only a byte beyond it is refused.
  auto exact = decode_zstd_section(byte_span(fixtures::zstd_compress(pattern(100))),
                                   kSectionOutputLimit, declares_100);
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->buffer.view(), pattern(100));

  const std::string bomb = fixtures::zstd_zeros(256ull << 20);
  for (const bool section : {true, false}) {
    SCOPED_TRACE(section ? "section" : "payload");
    // A declared length binds payloads too. Exceeding the cap only truncates a payload, but
    // exceeding its own header is an error.
    auto out = section ? decode_zstd_section(byte_span(bomb), kSectionOutputLimit, declares_100)
                       : decode_zstd_payload(byte_span(bomb), kPayloadLimit, declares_100);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(out.error().message,
              "decompressed section is longer than the 100 bytes its header declares");
  }
}

// A settled head stops the keeping, not the decoding: the rest of the stream is counted exactly.
TEST(DecodeZstdPayload, OutputPastASettledHeadIsCountedNotKept) {
  const std::uint64_t zeros = 64ull << 20;
  // Two frames in a row: the head settles on the 1,000 pattern bytes of the first, and the
  // 67,108,864 zeros of the second only add to the length.
  const std::string stream = fixtures::zstd_compress(pattern(1000)) + fixtures::zstd_zeros(zeros);
  std::size_t calls = 0;
  const HeadCheck head = [&](std::span<const std::uint8_t> out) {
    ++calls;
    return out.size() < 1000 ? HeadVerdict::need_more() : HeadVerdict::settled();
  };
  auto out = decode_zstd_payload(byte_span(stream), kPayloadLimit, head);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->length, 1000 + zeros);
  EXPECT_GE(out->buffer.size(), 1000u);
  EXPECT_LE(out->allocation(), 1u << 20);
  EXPECT_EQ(out->buffer.view().substr(0, 1000), pattern(1000));
  EXPECT_EQ(out->payload().length, 1000 + zeros);
  // A single call shows that the first output offered already had the 1,000 bytes the head waits
  // for.
  EXPECT_EQ(calls, 1u);

  // Over the cap the length still names the stream's size, for the envelope check to refuse.
  auto over = decode_zstd_payload(byte_span(stream), 4096, head);
  ASSERT_TRUE(over) << over.error().message;
  EXPECT_EQ(over->length, 1000 + zeros);
  EXPECT_LE(over->allocation(), 4096u);
}

TEST(MagicHead, StopsOtherMagicsAndPassesItsOwnOn) {
  const std::string own = "MAGICXYZ" + std::string(200, '\0');
  const std::string other = "OTHERXYZ" + std::string(200, '\0');
  // The inner check runs for a matching magic and supplies the verdict, here 8 + 200 = 208 bytes,
  // the full size of `own`.
  const HeadCheck head = magic_head(
      "MAGICXYZ", [](std::span<const std::uint8_t>) { return HeadVerdict::declared(8 + 200); });
  // The span only borrows the string. The `substr` temporaries below live until the end of their
  // full expression, which is long enough for the call.
  const auto span_of = [](const std::string& s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // One byte short of the required head, even a wrong magic must wait for more instead of
  // stopping.
  EXPECT_EQ(head(span_of(own.substr(0, kHeadCheckBytes - 1))).kind, HeadVerdict::Kind::NeedMore);
  EXPECT_EQ(head(span_of(other.substr(0, kHeadCheckBytes - 1))).kind, HeadVerdict::Kind::NeedMore);
  EXPECT_EQ(head(span_of(other)).kind, HeadVerdict::Kind::Stop);
  const HeadVerdict verdict = head(span_of(own));
  EXPECT_EQ(verdict.kind, HeadVerdict::Kind::Length);
  EXPECT_EQ(verdict.length, 208u);
  // Without an inner check a matching magic says nothing about the length, so the verdict is
  // unknown.
  EXPECT_EQ(magic_head("MAGICXYZ")(span_of(own)).kind, HeadVerdict::Kind::Unknown);
}

}  // namespace
}  // namespace bounded_zstd_tests
}  // namespace tarnel::engine::codec
