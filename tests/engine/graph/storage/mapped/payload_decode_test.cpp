/*
 * Exercises two payload decoders: one reads a counted list of values, the other counted pairs of a
 * value and a node index into a map. CompactWriter builds the payloads piece by piece, so a test
 * controls the count, the variant tag before each value and any bytes that follow. Exceeded
 * limits, leftover bytes and cut input come back as errors.
 */
#include "engine/graph/storage/mapped/payload_decode.h"

#include <string>

#include <gtest/gtest.h>

#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine {
namespace payload_decode_tests {
namespace {

using fixtures::byte_span;
using fixtures::CompactWriter;

TEST(DecodeValueListPayload, LimitsAndTrailingBytes) {
  // This encodes to six bytes: the count, tag and number, then tag, string length and "s". The cut
  // to four bytes below therefore ends right after the second tag.
  const std::string two = CompactWriter().count(2).variant(1).zigzag(4).variant(3).str("s").take();
  auto ok = decode_value_list_payload(byte_span(two), two.size(), two.size(), two.size());
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].as_int64(), 4);
  EXPECT_EQ((*ok)[1].as_string(), "s");

  // An empty `expected` means that just the error kind and the message prefix are checked.
  const struct {
    const char* name;
    std::string payload;
    std::uint64_t estimate, payload_limit, allocation_limit;
    const char* expected;
  } cases[] = {
      {"payload too large", two, 1, two.size() - 1, 100, "payload is 6 bytes; limit is 5"},
      {"allocation too large", two, 101, 100, 100, "payload allocation is 101 bytes; limit is 100"},
      {"trailing", two + "x", 1, 100, 100, "payload has 1 trailing bytes"},
      {"cut short", two.substr(0, 4), 1, 100, 100, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = decode_value_list_payload(byte_span(c.payload), c.estimate, c.payload_limit,
                                       c.allocation_limit);
    ASSERT_FALSE(r.has_value());
    if (*c.expected != '\0') {
      EXPECT_EQ(r.error().message(), c.expected);
    } else {
      EXPECT_EQ(r.error().kind(), codec::CodecErrorKind::DecodeFailed);
      EXPECT_TRUE(r.error().message().starts_with("postcard-v1 decode failed: "));
    }
  }
}

TEST(DecodeBinaryPayload, MapsIdsToNodeIndexes) {
  CompactWriter w;
  // Id 7 is written twice, first with index 1 and then with 9, so three pairs leave two entries.
  w.count(3)
      .variant(0)
      .varint(7)
      .varint(1)
      .variant(3)
      .str("x")
      .varint(2)
      .variant(0)
      .varint(7)
      .varint(9);
  const std::string bytes = w.take();
  auto map = decode_binary_payload(byte_span(bytes), bytes.size());
  ASSERT_TRUE(map.has_value()) << map.error().message();
  EXPECT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at(Value::unique_id(7)), 9u);  // the later pair wins
  EXPECT_EQ(map->at(Value::string("x")), 2u);
}

TEST(DecodeBinaryPayload, Failures) {
  const std::string one_pair = CompactWriter().count(1).variant(1).zigzag(1).varint(3).take();
  auto trailing = decode_binary_payload(byte_span(one_pair + "z"), 10);
  ASSERT_FALSE(trailing.has_value());
  EXPECT_EQ(trailing.error().message(), "payload has 1 trailing bytes");

  CompactWriter lying;
  // The count promises ten pairs but three follow, so decoding must fail at the end of the input.
  lying.count(10);
  for (int i = 0; i < 3; ++i) lying.variant(1).zigzag(i).varint(i);
  const std::string cut = lying.take();
  auto short_input = decode_binary_payload(byte_span(cut), cut.size());
  ASSERT_FALSE(short_input.has_value());
  EXPECT_EQ(short_input.error().kind(), codec::CodecErrorKind::DecodeFailed);

  // A node index varint longer than five bytes, or with a fifth byte above 15.
  const std::string long_index =
      CompactWriter().count(1).variant(1).zigzag(1).raw("\x80\x80\x80\x80\x10").take();
  // The fifth byte is 16, which would add 16 << 28 = 2^32, one more than a 32-bit index can hold.
  auto bad = decode_binary_payload(byte_span(long_index), 1);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), codec::CodecErrorKind::DecodeFailed);

  // The payload itself is valid; the estimate, one byte over 2^31, is what gets it refused.
  auto big = decode_binary_payload(byte_span(one_pair), (std::uint64_t{1} << 31) + 1);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(), "payload allocation is 2147483649 bytes; limit is 2147483648");
}

}  // namespace
}  // namespace payload_decode_tests
}  // namespace tarnel::engine
