/*
 * Tests the two ways a stored payload becomes a record: decode_disk_sidecar, which expects a magic
 * and a codec tag ahead of the payload, and decode_section_payload, which takes the payload bare.
 * Both receive a PayloadBytes, made of the bytes at hand plus a stated length and allocation, and
 * check those sizes before running the record decoder. Compressed files pass through
 * decode_zstd_payload first. Failures are matched by full text, which also shows at which stage
 * the input was refused.
 */
#include "engine/base/codec/payload_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/base/codec/bounded_zstd.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/zstd_frames.h"

namespace tarnel::engine::codec {
namespace payload_frame_tests {
namespace {

using fixtures::byte_span;
using fixtures::CompactWriter;

// A small record: a u32 and a string.
struct Pair {
  std::uint32_t number = 0;
  std::string text;
  friend bool operator==(const Pair&, const Pair&) = default;
};

// Reads in the order the payload is written, number then text. It stops at the first failure and
// hands on the reader's error, which the functions under test wrap in their own messages.
CompactResult<Pair> decode_pair(CompactReader& reader) {
  Pair pair;
  auto number = reader.read_u32();
  if (!number) return std::unexpected(number.error());
  auto text = reader.read_string();
  if (!text) return std::unexpected(text.error());
  return Pair{*number, std::move(*text)};
}

// Six bytes: 300 is 0xAC 0x02 (its low seven bits 0x2C plus the continuation bit, then 300 >> 7 =
// 2), followed by the length 3 and the text.
const std::string kPairPayload = CompactWriter().varint(300).str("abc").take();
// Expected when the input does not start with the complete magic, an empty file included.
const std::string kLegacy =
    "Unsupported pre-0.14 bincode persistence: unframed disk sidecar. This build reads Postcard "
    "persistence only. Open the artifact with tarnel 0.13.4 and re-save or re-export it, then "
    "retry; alternatively rebuild it from the original source.";

TEST(DecodeDiskSidecar, DecodesAFramedRecord) {
  const std::string file = fixtures::disk_sidecar_frame(kPairPayload);
  auto pair = decode_disk_sidecar(PayloadBytes::whole(byte_span(file), 64), decode_pair);
  ASSERT_TRUE(pair) << pair.error().message;
  EXPECT_EQ(*pair, (Pair{300, "abc"}));
}

TEST(DecodeDiskSidecar, DecodesACompressedSidecarFile) {
  const std::string stored = fixtures::disk_sidecar(kPairPayload);
  // The frame lies inside the compression, so the magic and tag can be checked only on the
  // decompressed bytes.
  auto file = decode_zstd_payload(byte_span(stored), kDiskSidecarCap);
  ASSERT_TRUE(file) << file.error().message;
  auto pair = decode_disk_sidecar(file->payload(), decode_pair);
  ASSERT_TRUE(pair) << pair.error().message;
  EXPECT_EQ(*pair, (Pair{300, "abc"}));
}

TEST(DecodeDiskSidecar, RefusesBadFramesInOrder) {
  const std::string magic = std::string(fixtures::kDiskSidecarMagic);
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  };
  // The rows follow the stages of the check. A missing, short or different magic counts as a
  // legacy file; a full magic with nothing after it is truncated; then come the tag, the decoding
  // and the leftover bytes. The third row appends its zero byte separately because a literal would
  // end there. The last row decodes a whole Pair before its five extra bytes are counted.
  const Case cases[] = {
      {"empty file", "", kLegacy},
      {"seven bytes", magic.substr(0, 7), kLegacy},
      {"other magic", "TRNDSC2" + std::string(1, '\0') + "\x02" + kPairPayload, kLegacy},
      {"magic only", magic, "disk codec frame is truncated"},
      {"tag 7", fixtures::disk_sidecar_frame(kPairPayload, 7),
       "disk sidecar has an invalid codec tag: unknown binary codec version 7"},
      {"tag 1", fixtures::disk_sidecar_frame(kPairPayload, 1),
       "disk sidecar has an invalid codec tag: unknown binary codec version 1"},
      {"tag 3", fixtures::disk_sidecar_frame(kPairPayload, 3),
       "disk sidecar has an invalid codec tag: unknown binary codec version 3"},
      {"empty payload", fixtures::disk_sidecar_frame(""),
       "disk sidecar payload is undecodable: postcard-v1 decode failed: Hit the end of buffer, "
       "expected more data"},
      {"bad utf-8", fixtures::disk_sidecar_frame(CompactWriter().varint(1).str("\xFF").take()),
       "disk sidecar payload is undecodable: postcard-v1 decode failed: Tried to parse invalid "
       "utf-8"},
      {"five trailing bytes", fixtures::disk_sidecar_frame(kPairPayload + "12345"),
       "disk sidecar payload is undecodable: payload has 5 trailing bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pair = decode_disk_sidecar(PayloadBytes::whole(byte_span(c.file), 64), decode_pair);
    ASSERT_FALSE(pair);
    // Refusals at every stage in the table share this kind, so only the message tells them apart.
    EXPECT_EQ(pair.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(pair.error().message, c.expected);
  }
}

TEST(DecodeDiskSidecar, RefusesOversizePayloadsBeforeDecoding) {
  const std::string file = fixtures::disk_sidecar_frame(kPairPayload);
  struct Case {
    const char* name;
    // Stated separately from the real bytes, so a row can claim more than 2^31 bytes while the
    // file stays tiny.
    std::uint64_t length;
    std::uint64_t allocation;
    std::string expected;
  };
  // The header is taken off the length before the comparison: header + 2^31 + 1 is reported as
  // 2147483649. The allocation is compared as given, with nothing subtracted.
  const Case cases[] = {
      {"payload over 2^31", kDiskSidecarHeaderSize + kPayloadLimit + 1, 64,
       "disk sidecar payload is undecodable: payload is 2147483649 bytes; limit is 2147483648"},
      {"allocation over 2^31", file.size(), kPayloadLimit + 1,
       "disk sidecar payload is undecodable: payload allocation is 2147483649 bytes; limit is "
       "2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PayloadBytes bytes{byte_span(file), c.length, c.allocation};
    auto pair = decode_disk_sidecar(bytes, decode_pair);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().message, c.expected);
  }
}

TEST(DecodeDiskSidecar, ACompressedBombIsRefusedWithItsExactLength) {
  // A frame whose payload is 4 MiB of zeros: decompressed under a 1 MiB cap, it is counted whole
  // and never held; the frame check still sees the magic and the tag in the kept bytes.
  const std::uint64_t zeros = 4ull << 20;
  const std::string head = fixtures::disk_sidecar_frame("");
  // Two zstd frames back to back decompress as one stream, so the length checked below is the sum
  // of both.
  const std::string stored = fixtures::zstd_compress(head) + fixtures::zstd_zeros(zeros);
  auto file = decode_zstd_payload(byte_span(stored), 1u << 20);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->length, head.size() + zeros);
  // With the real cap the envelope would refuse it; here the cap stands in for the limit.
  PayloadBytes view = file->payload();
  // 4 MiB is far below the real limit, so the length is raised by hand. Once the header is
  // subtracted, 2147483648 + 4194304 = 2151677952 remains, the figure in the message. The kept
  // bytes are unchanged and still supply the magic and tag.
  view.length = kDiskSidecarHeaderSize + kPayloadLimit + zeros;
  auto pair = decode_disk_sidecar(view, decode_pair);
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().message,
            "disk sidecar payload is undecodable: payload is 2151677952 bytes; limit is "
            "2147483648");
}

TEST(LegacyPersistenceError, NamesTheArtefact) {
  // The argument is placed in the text as it stands, between the fixed opening and the advice on
  // how to convert the file.
  const IoError error = legacy_persistence_error("id_indices.bin v1");
  EXPECT_EQ(error.kind, IoErrorKind::InvalidData);
  EXPECT_EQ(error.message,
            "Unsupported pre-0.14 bincode persistence: id_indices.bin v1. This build reads "
            "Postcard persistence only. Open the artifact with tarnel 0.13.4 and re-save or "
            "re-export it, then retry; alternatively rebuild it from the original source.");
}

TEST(DecodeSectionPayload, ChecksTheEnvelopeThenDecodesExactly) {
  struct Case {
    const char* name;
    std::string payload;
    std::uint64_t length;
    std::uint64_t allocation;
    std::string expected;  // empty when decoded
  };
  // With no header here, the length is compared as it is. Size failures and decoding failures
  // carry different prefixes, unlike the sidecar messages, which use one for both. The lone 0x80
  // has its continuation bit set and nothing after it, so it is a short read and not a bad varint.
  // In the last row the Pair uses six of eight bytes, leaving 2.
  const Case cases[] = {
      {"decodes", kPairPayload, kPairPayload.size(), 32, ""},
      {"payload too large", kPairPayload, kPayloadLimit + 1, 32,
       "binary payload envelope is invalid: payload is 2147483649 bytes; limit is 2147483648"},
      {"allocation too large", kPairPayload, kPairPayload.size(), kPayloadLimit * 2,
       "binary payload envelope is invalid: payload allocation is 4294967296 bytes; limit is "
       "2147483648"},
      {"decode failure", "\x80", 1, 32,
       "binary deserialization failed: postcard-v1 decode failed: Hit the end of buffer, expected "
       "more data"},
      {"trailing", kPairPayload + "xy", kPairPayload.size() + 2, 32,
       "binary deserialization failed: payload has 2 trailing bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds a span into the row's own string, which outlives the call because the table stays in
    // scope.
    const PayloadBytes bytes{byte_span(c.payload), c.length, c.allocation};
    auto pair = decode_section_payload(bytes, decode_pair);
    if (c.expected.empty()) {
      // Stops the test before the dereference below, which needs a held value; the message shows
      // why decoding failed.
      ASSERT_TRUE(pair) << pair.error().message;
      EXPECT_EQ(*pair, (Pair{300, "abc"}));
    } else {
      ASSERT_FALSE(pair);
      EXPECT_EQ(pair.error().kind, IoErrorKind::InvalidData);
      EXPECT_EQ(pair.error().message, c.expected);
    }
  }
}

}  // namespace
}  // namespace payload_frame_tests
}  // namespace tarnel::engine::codec
