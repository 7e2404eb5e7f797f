/*
 * Pins how CompactReader turns bytes into integers, floats, tags and strings, and which error kind
 * it gives for malformed or short input. Most tests run a table in which a row holds the input and
 * either a value or an error, compared directly with the returned result. Some inputs are written
 * byte by byte and others come from CompactWriter, which ties the two sides of the format
 * together. The last tests fix the error texts and the limits on how much memory a claimed count
 * may reserve.
 */
#include "engine/base/codec/compact_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine::codec {
namespace compact_reader_tests {
namespace {

using fixtures::CompactWriter;
using Kind = CompactDecodeErrorKind;

// Takes ints so that values such as 0xFF and characters can share a list without narrowing. A
// string made from a plain literal would stop at its first zero byte, which several rows contain.
std::string bytes_of(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(CompactReader, ReadsU32Varints) {
  struct Case {
    const char* name;
    std::string input;
    CompactResult<std::uint32_t> expected;
    std::size_t position;
  };
  // Four bytes carry 28 bits, so the fifth may add only four more: 0x0F is its largest value, and
  // 0x10 or a continuation bit is BadVarint. 0x80 0x01 is 0 + (1 << 7) = 128. Padding is accepted,
  // as 0x80 0x00 reads as 0 from two bytes. After BadVarint the position has moved past the
  // offending byte; after running out it stands at the end of the input.
  const Case cases[] = {
      {"zero", bytes_of({0x00}), 0u, 1},
      {"one byte max", bytes_of({0x7F}), 127u, 1},
      {"two bytes", bytes_of({0x80, 0x01}), 128u, 2},
      {"overlong zero", bytes_of({0x80, 0x00}), 0u, 2},
      {"max", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), 4'294'967'295u, 5},
      {"fifth byte above 15", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x10}),
       compact_error(Kind::BadVarint), 5},
      {"fifth byte with high bit", bytes_of({0x80, 0x80, 0x80, 0x80, 0x80}),
       compact_error(Kind::BadVarint), 5},
      {"cut after fourth byte", bytes_of({0xFF, 0xFF, 0xFF, 0xFF}),
       compact_error(Kind::UnexpectedEnd), 4},
      {"empty", "", compact_error(Kind::UnexpectedEnd), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompactReader reader(c.input);
    EXPECT_EQ(reader.read_u32(), c.expected);
    EXPECT_EQ(reader.position(), c.position);
  }
}

TEST(CompactReader, ReadsU64VarintsAndZigzag) {
  // Nine bytes of 0xFF carry 63 set bits, which leaves one bit for the tenth byte: 1 completes the
  // u64 maximum and 2 overflows.
  const std::string nine_ff = std::string(9, '\xFF');
  struct Case {
    const char* name;
    std::string input;
    CompactResult<std::uint64_t> as_u64;
    CompactResult<std::int64_t> as_i64;
  };
  // Signed values are zigzag coded: an even n means n / 2 and an odd n means -(n + 1) / 2, so 3
  // gives -2. The u64 maximum is odd and maps to the i64 minimum; one less is even and maps to the
  // i64 maximum.
  const Case cases[] = {
      {"zero", bytes_of({0x00}), 0u, 0},
      {"one", bytes_of({0x01}), 1u, -1},
      {"two", bytes_of({0x02}), 2u, 1},
      {"three", bytes_of({0x03}), 3u, -2},
      {"u64 max", nine_ff + "\x01", std::numeric_limits<std::uint64_t>::max(),
       std::numeric_limits<std::int64_t>::min()},
      {"tenth byte 2", nine_ff + "\x02", compact_error(Kind::BadVarint),
       compact_error(Kind::BadVarint)},
      {"tenth byte missing", nine_ff, compact_error(Kind::UnexpectedEnd),
       compact_error(Kind::UnexpectedEnd)},
      {"i64 max", std::string("\xFE") + std::string(8, '\xFF') + "\x01", 0xFFFF'FFFF'FFFF'FFFEull,
       std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompactReader a(c.input);
    EXPECT_EQ(a.read_u64(), c.as_u64);
    // A second reader is needed because the first has already moved past the bytes.
    CompactReader b(c.input);
    EXPECT_EQ(b.read_i64(), c.as_i64);
  }
}

TEST(CompactReader, ZigzagI32RoundTripsThroughTheWriter) {
  // 63 and -64 become 126 and 127, the last codes that fit in one byte. The i32 maximum and
  // minimum become 4294967294 and 4294967295, the top of the u32 range.
  for (std::int32_t v : {0, 1, -1, 63, -64, 1000000, std::numeric_limits<std::int32_t>::max(),
                         std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(v);
    const std::string bytes = CompactWriter().zigzag(v).take();
    CompactReader reader(bytes);
    EXPECT_EQ(reader.read_i32(), v);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(CompactReader, ReadsFloatsBitExactly) {
  // A NaN is unequal to itself, so bit patterns are compared instead. The low bits 0x1234 show
  // that the NaN's payload survives the trip.
  const double nan = std::bit_cast<double>(0x7FF8'0000'0000'1234ull);
  const std::string bytes = CompactWriter().f64(nan).f64(-0.0).f32(1.5f).take();
  CompactReader reader(bytes);
  auto a = reader.read_f64();
  ASSERT_TRUE(a);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*a), 0x7FF8'0000'0000'1234ull);
  auto b = reader.read_f64();
  ASSERT_TRUE(b);
  // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(*b));
  EXPECT_EQ(reader.read_f32(), 1.5f);
  EXPECT_TRUE(reader.at_end());

  // One byte short of a double and, further down, one byte short of a float: a fixed-width read
  // must fail and not return a partial value.
  const std::string seven = bytes.substr(0, 7);
  CompactReader short_f64(seven);
  EXPECT_EQ(short_f64.read_f64(), compact_error(Kind::UnexpectedEnd));
  const std::string three = bytes.substr(0, 3);
  CompactReader short_f32(three);
  EXPECT_EQ(short_f32.read_f32(), compact_error(Kind::UnexpectedEnd));
}

TEST(CompactReader, ReadsTagsAndBytes) {
  struct Case {
    const char* name;
    std::string input;
    CompactResult<bool> as_bool;
    CompactResult<bool> as_option;
  };
  // Both readers accept only 0 and 1. They differ in the error for 2, which tells a bad bool from
  // a bad option tag.
  const Case cases[] = {
      {"zero", bytes_of({0}), false, false},
      {"one", bytes_of({1}), true, true},
      {"two", bytes_of({2}), compact_error(Kind::BadBool), compact_error(Kind::BadOption)},
      {"empty", "", compact_error(Kind::UnexpectedEnd), compact_error(Kind::UnexpectedEnd)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompactReader a(c.input);
    EXPECT_EQ(a.read_bool(), c.as_bool);
    CompactReader b(c.input);
    EXPECT_EQ(b.read_option_tag(), c.as_option);
  }
  // The braces matter: with parentheses this line would declare a function instead of a reader.
  CompactReader empty{std::string_view()};
  EXPECT_EQ(empty.read_u8(), compact_error(Kind::UnexpectedEnd));
}

TEST(CompactReader, ReadsStrings) {
  struct Case {
    const char* name;
    std::string input;
    CompactResult<std::string> expected;
  };
  // The length prefix counts bytes, not characters, so the accented text is stored with length 5.
  // A claimed length of 2^62 with two bytes present must end as a short read. The 0xFF row has all
  // the bytes it claims and fails only as UTF-8.
  const Case cases[] = {
      {"empty", CompactWriter().str("").take(), std::string()},
      {"text", CompactWriter().str("caf\xC3\xA9").take(), std::string("caf\xC3\xA9")},
      {"length 3, two bytes", bytes_of({3, 'a', 'b'}), compact_error(Kind::UnexpectedEnd)},
      {"invalid utf-8", bytes_of({1, 0xFF}), compact_error(Kind::BadUtf8)},
      {"huge length", CompactWriter().varint(1ull << 62).raw("ab").take(),
       compact_error(Kind::UnexpectedEnd)},
      {"no length", "", compact_error(Kind::UnexpectedEnd)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompactReader reader(c.input);
    EXPECT_EQ(reader.read_string(), c.expected);
  }
}

TEST(CompactDecodeError, HasFixedTexts) {
  struct Case {
    Kind kind;
    std::string_view text;
  };
  // These texts are embedded in CodecError messages, so changing one also changes what the error
  // and payload frame tests expect.
  const Case cases[] = {
      {Kind::UnexpectedEnd, "Hit the end of buffer, expected more data"},
      {Kind::BadVarint,
       "Found a varint that didn't terminate. Is the usize too big for this platform?"},
      {Kind::BadBool, "Found a bool that wasn't 0 or 1"},
      {Kind::BadUtf8, "Tried to parse invalid utf-8"},
      {Kind::BadOption, "Found an Option discriminant that wasn't 0 or 1"},
      {Kind::Custom, "Serde Deserialization Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompactDecodeError{c.kind}.message(), c.text);
  }
}

TEST(Reservation, NeverTrustsACountBeyondItsCap) {
  struct Case {
    const char* name;
    std::uint64_t count;
    std::size_t bytes_left;
    std::size_t cap;
    std::size_t expected;
  };
  // The result is the smallest of count, bytes left and cap. A count of 4,000,000,000 with nothing
  // left reserves 0, and 1,000,000 with 2,000,000 bytes left falls to the cap, 32768 or 26214.
  const Case cases[] = {
      {"small count", 10, 100, kReserveValues, 10},
      {"count above bytes left", 4'000'000'000ull, 0, kReserveValues, 0},
      {"count equal to bytes left", 100, 100, kReserveStrings, 100},
      {"capped", 1'000'000, 2'000'000, kReserveValues, 32'768},
      {"nodes capped", 1'000'000, 2'000'000, kReserveNodes, 26'214},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sequence_reservation(c.count, c.bytes_left, c.cap), c.expected);
  }
  // Maps get no bytes-left argument, so the cap alone holds back a large count: 4,000,000,000
  // becomes 26214, while 3 stays 3.
  EXPECT_EQ(map_reservation(4'000'000'000ull, kReserveKeyValuePairs), 26'214u);
  EXPECT_EQ(map_reservation(3, kReservePropertyPairs), 3u);
}

}  // namespace
}  // namespace compact_reader_tests
}  // namespace tarnel::engine::codec
