/*
 * Checks decoding of compact bytes into values: scalars, lists, maps, nodes, relationships and
 * paths. A value is a variant number followed by a payload, and nested values repeat that form.
 * Inputs are written either byte by byte or with CompactWriter, and shared tables pair each with
 * the expected value or error. Other tests limit what a false count may allocate and how deep
 * values may nest. The list, node list and property map decoders are also called directly, where
 * the caller owns the reader and what follows.
 */
#include "engine/datatypes/value_compact.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_text.h"
#include "tests/fixtures/allocation_probe.h"
#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine {
namespace value_compact_tests {
namespace {

using codec::CompactDecodeErrorKind;
using codec::CompactReader;
using fixtures::CompactWriter;
using fixtures::LargestAllocation;
using Kind = CompactDecodeErrorKind;

// Takes ints because 0xFF in a list of signed char would be a narrowing error. Zero bytes are
// kept, whereas a plain string literal would end at them.
std::string bytes_of(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

std::string show(const Value& v) { return format_value(v, kTimestampFormatWithFraction); }

// The date must exist: the result of make_date is dereferenced without a check.
Date date(std::int64_t y, unsigned m, unsigned d) { return *make_date(y, m, d); }

// Decodes `input` as one value that must take all of it.
codec::CompactResult<Value> decode_all(const std::string& input) {
  CompactReader reader(input);
  auto value = decode_value_compact(reader);
  // Leftover bytes matter only after success; after an error the reader's position is not checked.
  // EXPECT is used because ASSERT cannot return from a function that yields a value.
  if (value) {
    EXPECT_TRUE(reader.at_end()) << "left " << reader.remaining() << " bytes";
  }
  return value;
}

struct Case {
  const char* name;
  std::string input;
  // Holds either the value to decode or the error to get; run_cases branches on which one it is.
  codec::CompactResult<Value> expected;
};

void run_cases(std::span<const Case> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = decode_all(c.input);
    if (!c.expected) {
      // An ASSERT here leaves run_cases, so the rows after the failing one are not run.
      ASSERT_FALSE(got) << show(*got);
      EXPECT_EQ(got.error(), c.expected.error()) << got.error().message();
    } else {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_TRUE(value_eq(*got, *c.expected)) << show(*got) << " vs " << show(*c.expected);
    }
  }
}

TEST(DecodeValueCompact, DecodesScalars) {
  // Nine such bytes supply 63 one-bits. A tenth byte of 1 completes 2^64 - 1, which zigzag maps to
  // the smallest int64.
  const std::string nine_ff(9, '\xFF');
  const Case cases[] = {
      {"unique id 0", bytes_of({0x00, 0x00}), Value::unique_id(0)},
      {"unique id max", bytes_of({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
       Value::unique_id(4'294'967'295u)},
      {"null", bytes_of({0x07}), Value::null()},
      {"int64 -1", bytes_of({0x01, 0x01}), Value::int64(-1)},
      {"int64 1", bytes_of({0x01, 0x02}), Value::int64(1)},
      {"int64 min", "\x01" + nine_ff + "\x01",
       Value::int64(std::numeric_limits<std::int64_t>::min())},
      {"int64 overlong zero", bytes_of({0x01, 0x80, 0x00}), Value::int64(0)},
      {"float64", CompactWriter().variant(2).f64(2.5).take(), Value::float64(2.5)},
      {"string", CompactWriter().variant(3).str("h\xC3\xA9llo").take(),
       Value::string("h\xC3\xA9llo")},
      {"empty string", bytes_of({0x03, 0x00}), Value::string("")},
      {"true", bytes_of({0x04, 0x01}), Value::boolean(true)},
      {"false", bytes_of({0x04, 0x00}), Value::boolean(false)},
      {"leap day", CompactWriter().variant(5).str("2024-02-29").take(),
       Value::date_time(date(2024, 2, 29))},
      {"point", CompactWriter().variant(6).f64(51.5).f64(-0.125).take(),
       Value::point(51.5, -0.125)},
      {"node ref", bytes_of({0x08, 0x80, 0x01}), Value::node_ref(128)},
      {"duration", CompactWriter().variant(9).zigzag(-14).zigzag(3).zigzag(-86'400).take(),
       Value::duration({-14, 3, -86'400})},
      {"timestamp", CompactWriter().variant(15).str("2024-02-29T13:45:07").take(),
       Value::timestamp(*make_timestamp(date(2024, 2, 29), 13, 45, 7))},
      {"timestamp fraction", CompactWriter().variant(15).str("1999-12-31T23:59:59.5").take(),
       Value::timestamp(*make_timestamp(date(1999, 12, 31), 23, 59, 59, 500'000'000))},
      {"timestamp first nine fraction digits count",
       CompactWriter().variant(15).str("2000-01-01T00:00:00.123456789999").take(),
       Value::timestamp(*make_timestamp(date(2000, 1, 1), 0, 0, 0, 123'456'789))},
  };
  run_cases(cases);
}

// The number is read before it is judged. A variant ending in 0x0F still fits 32 bits and fails as
// an unknown kind with Custom, while 0x10 in the fifth byte needs a 33rd bit and fails as
// BadVarint. Likewise a date must be valid UTF-8 before it is parsed: broken text gives BadUtf8,
// an impossible day such as February 30 gives Custom.
TEST(DecodeValueCompact, RefusesMalformedScalars) {
  // With 2 as the tenth byte the number would need a 65th bit, so it is refused.
  const std::string nine_ff(9, '\xFF');
  auto err = [](Kind k) { return codec::compact_error(k); };
  const Case cases[] = {
      {"variant 16", bytes_of({0x10}), err(Kind::Custom)},
      {"variant far out", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), err(Kind::Custom)},
      {"variant varint too long", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x10}), err(Kind::BadVarint)},
      {"empty input", "", err(Kind::UnexpectedEnd)},
      {"int64 tenth byte 2", "\x01" + nine_ff + "\x02", err(Kind::BadVarint)},
      {"int64 cut", bytes_of({0x01, 0x80}), err(Kind::UnexpectedEnd)},
      {"unique id fifth byte 16", bytes_of({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}),
       err(Kind::BadVarint)},
      {"float64 with 7 bytes", "\x02" + std::string(7, '\0'), err(Kind::UnexpectedEnd)},
      {"bool 2", bytes_of({0x04, 0x02}), err(Kind::BadBool)},
      {"bool missing", bytes_of({0x04}), err(Kind::UnexpectedEnd)},
      {"string cut", bytes_of({0x03, 0x03, 'a', 'b'}), err(Kind::UnexpectedEnd)},
      {"string not utf-8", bytes_of({0x03, 0x01, 0xFF}), err(Kind::BadUtf8)},
      {"date that does not exist", CompactWriter().variant(5).str("2024-02-30").take(),
       err(Kind::Custom)},
      {"date not a date", CompactWriter().variant(5).str("yesterday").take(), err(Kind::Custom)},
      {"date not utf-8", bytes_of({0x05, 0x01, 0xC3}), err(Kind::BadUtf8)},
      {"timestamp hour 24", CompactWriter().variant(15).str("2024-02-29T24:00:00").take(),
       err(Kind::Custom)},
      {"timestamp without time", CompactWriter().variant(15).str("2024-02-29").take(),
       err(Kind::Custom)},
      {"point with one float", CompactWriter().variant(6).f64(1.0).take(),
       err(Kind::UnexpectedEnd)},
      {"duration cut", CompactWriter().variant(9).zigzag(1).zigzag(2).take(),
       err(Kind::UnexpectedEnd)},
      {"duration months too long", bytes_of({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0, 0}),
       err(Kind::BadVarint)},
  };
  run_cases(cases);
}

TEST(DecodeValueCompact, KeepsNaNBitsUnchanged) {
  // A NaN with the quiet bit clear and a payload in the low bits. Arithmetic or a conversion on
  // the way could change it, so the decoder has to carry the bits over as they are.
  const std::uint64_t bits = 0x7FF4'0000'DEAD'BEEFull;
  auto got = decode_all(CompactWriter().variant(2).f64(std::bit_cast<double>(bits)).take());
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->kind(), ValueKind::Float64);
  // Compared as integers, because a NaN is unequal even to itself.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got->as_float64()), bits);
}

// Elements are complete values with their own variant, so lists nest freely. In the map row the
// input order b, a, b becomes a, b, and the second b replaces 1 with 2. The lying count declares
// five elements and supplies two nulls, so decoding ends with UnexpectedEnd.
TEST(DecodeValueCompact, DecodesListsAndMaps) {
  auto err = [](Kind k) { return codec::compact_error(k); };
  const Case cases[] = {
      {"empty list", bytes_of({0x0D, 0x00}), Value::list({})},
      {"list", CompactWriter().variant(13).count(2).variant(1).zigzag(1).variant(3).str("a").take(),
       Value::list({Value::int64(1), Value::string("a")})},
      {"nested list",
       CompactWriter()
           .variant(13)
           .count(2)
           .variant(13)
           .count(1)
           .variant(7)
           .variant(13)
           .count(0)
           .take(),
       Value::list({Value::list({Value::null()}), Value::list({})})},
      {"map sorted by name, last repeat wins",
       CompactWriter()
           .variant(14)
           .count(3)
           .str("b")
           .variant(1)
           .zigzag(1)
           .str("a")
           .variant(7)
           .str("b")
           .variant(1)
           .zigzag(2)
           .take(),
       Value::map(
           prop_map_from_pairs({PropEntry{"a", Value::null()}, PropEntry{"b", Value::int64(2)}}))},
      {"list with a lying count", bytes_of({0x0D, 0x05, 0x07, 0x07}), err(Kind::UnexpectedEnd)},
      {"list with a bad element", bytes_of({0x0D, 0x02, 0x07, 0x10}), err(Kind::Custom)},
      {"map key not utf-8", bytes_of({0x0E, 0x01, 0x01, 0xFF, 0x07}), err(Kind::BadUtf8)},
      {"map missing value", CompactWriter().variant(14).count(1).str("k").take(),
       err(Kind::UnexpectedEnd)},
  };
  run_cases(cases);
}

TEST(DecodeValueCompact, AHugeDeclaredCountReservesNothing) {
  // Nothing follows the count, so four billion elements cannot possibly be present.
  const std::string input = CompactWriter().variant(13).count(4'000'000'000ull).take();
  LargestAllocation probe;
  auto got = decode_all(input);
  const std::size_t largest = probe.bytes();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::UnexpectedEnd);
  // The limit leaves room for small incidental allocations but not for a reservation that follows
  // the count.
  EXPECT_LT(largest, 4096u);
}

TEST(DecodeValueCompact, ReservationFromACountStaysWithinOneMebibyte) {
  // Two million declared values and two million bytes of input: the count is plausible, so the
  // decoder reserves, but at most 32,768 values before the elements arrive (here the first one
  // fails).
  std::string input = CompactWriter().variant(13).count(2'000'000).variant(16).take();
  // A value takes at least one byte, so these bytes make the declared count believable. They are
  // never decoded, since variant 16 fails first.
  input.append(2'000'000, '\x07');
  LargestAllocation probe;
  auto got = decode_all(input);
  const std::size_t largest = probe.bytes();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::Custom);
  EXPECT_LE(largest, std::size_t{1} << 20);
  // The lower bound proves that a reservation took place, so the test cannot pass merely because
  // nothing was reserved. Both bounds hold together only while a Value takes at most 32 bytes, as
  // 32,768 times 32 is exactly one mebibyte.
  EXPECT_GE(largest, std::size_t{32'768} * sizeof(Value));
}

// Two labels and two properties of different kinds, so that mixed-up order or fields would show
// after decoding.
NodeValue sample_node(std::uint32_t id) {
  NodeValue node;
  node.id = id;
  node.labels = {"Person", "Author"};
  node.properties = prop_map_from_pairs({PropEntry{"name", Value::string("Ada")},
                                         PropEntry{"born", Value::date_time(date(1815, 12, 10))}});
  return node;
}

// The three ids are separate arguments, so callers can pass different numbers and notice swapped
// fields.
RelValue sample_rel(std::uint32_t id, std::uint32_t from, std::uint32_t to) {
  RelValue rel;
  rel.id = id;
  rel.start_id = from;
  rel.end_id = to;
  rel.rel_type = "KNOWS";
  rel.properties = prop_map_from_pairs({PropEntry{"since", Value::int64(1833)}});
  return rel;
}

// Every kind written by the fixture writer decodes to an equal value.
TEST(DecodeValueCompact, RoundTripsEveryKind) {
  PathValue path;
  path.nodes = {sample_node(1), sample_node(2)};
  path.rels = {sample_rel(9, 1, 2)};
  // Includes the ends of several ranges: the largest int64, the smallest duration parts, a
  // negative and a five-digit year, and a timestamp of a single nanosecond.
  const Value values[] = {
      Value::unique_id(77),
      Value::int64(std::numeric_limits<std::int64_t>::max()),
      Value::int64(-123456789),
      Value::float64(-0.0),
      Value::float64(std::numeric_limits<double>::infinity()),
      Value::string("tab\tand \xE2\x82\xAC"),
      Value::boolean(true),
      Value::date_time(date(1970, 1, 1)),
      Value::date_time(date(-44, 3, 15)),
      Value::date_time(date(12345, 6, 7)),
      Value::point(-33.86, 151.21),
      Value::null(),
      Value::node_ref(4'000'000'000u),
      Value::duration(
          {std::numeric_limits<std::int32_t>::min(), 31, std::numeric_limits<std::int64_t>::min()}),
      Value::node(sample_node(5)),
      Value::relationship(sample_rel(6, 5, 7)),
      Value::path(path),
      Value::list({Value::int64(1), Value::list({Value::string("x"), Value::null()})}),
      Value::map(prop_map_from_pairs({PropEntry{"k", Value::boolean(false)},
                                      PropEntry{"nested", Value::map(prop_map_from_pairs({}))}})),
      Value::timestamp(*make_timestamp(date(2024, 7, 1), 8, 5, 3, 120'000'000)),
      Value::timestamp(*make_timestamp(date(2024, 7, 1), 0, 0, 0, 1)),
  };
  for (const Value& v : values) {
    SCOPED_TRACE(show(v));
    // value() writes the variant as well as the payload, so nothing has to be put in front of it.
    auto got = decode_all(CompactWriter().value(v).take());
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_TRUE(value_eq(*got, v)) << show(*got);
  }
}

// Reads the decoded fields directly instead of relying on value_eq. path() writes only the
// payload, which is why variant 12 is written first.
TEST(DecodeValueCompact, DecodesRecordsAndPathsFieldByField) {
  PathValue path;
  path.nodes = {sample_node(1), sample_node(2)};
  path.rels = {sample_rel(9, 1, 2)};
  auto got = decode_all(CompactWriter().variant(12).path(path).take());
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->kind(), ValueKind::Path);
  const PathValue& decoded = got->as_path();
  ASSERT_EQ(decoded.nodes.size(), 2u);
  EXPECT_EQ(decoded.nodes[1].id, 2u);
  EXPECT_EQ(decoded.nodes[0].labels, (std::vector<std::string>{"Person", "Author"}));
  ASSERT_EQ(decoded.rels.size(), 1u);
  EXPECT_EQ(decoded.rels[0].rel_type, "KNOWS");
  EXPECT_EQ(decoded.rels[0].start_id, 1u);
  EXPECT_EQ(decoded.rels[0].end_id, 2u);
  const Value* since = prop_map_lookup(decoded.rels[0].properties, "since");
  // The lookup gives null for an absent name, so this must hold before the value is read.
  ASSERT_NE(since, nullptr);
  EXPECT_TRUE(value_eq(*since, Value::int64(1833)));
}

// A node is an id, a label count with labels, then a property count with pairs. A relationship is
// three ids, a type and properties. A path is counted nodes followed by counted relationships, and
// that second count is required even with no nodes. The rows stop or break the input at one of
// these places; the bad property reaches the boolean byte 9 and returns its BadBool unchanged.
TEST(DecodeValueCompact, RefusesBrokenRecords) {
  auto err = [](Kind k) { return codec::compact_error(k); };
  const Case cases[] = {
      {"node without labels", CompactWriter().variant(10).varint(1).take(),
       err(Kind::UnexpectedEnd)},
      {"node with a lying label count",
       CompactWriter().variant(10).varint(1).count(3).str("A").take(), err(Kind::UnexpectedEnd)},
      {"node property value bad",
       CompactWriter().variant(10).varint(1).count(0).count(1).str("p").variant(4).byte(9).take(),
       err(Kind::BadBool)},
      {"relationship without type",
       CompactWriter().variant(11).varint(1).varint(2).varint(3).take(), err(Kind::UnexpectedEnd)},
      {"relationship id too long", bytes_of({0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
       err(Kind::BadVarint)},
      {"path with a huge node count", CompactWriter().variant(12).count(1ull << 40).take(),
       err(Kind::UnexpectedEnd)},
      {"path without relationships", CompactWriter().variant(12).count(0).take(),
       err(Kind::UnexpectedEnd)},
  };
  run_cases(cases);
}

// Wraps a null in depth lists of one element each; depth 2 gives the bytes 0D 01 0D 01 07.
std::string nested_lists(int depth) {
  CompactWriter w;
  for (int i = 0; i < depth; ++i) w.variant(13).count(1);
  w.variant(7);
  return w.take();
}

// Does the same with maps of one entry; each level adds 0E 01 01 6B, that is variant, count, name
// length and "k".
std::string nested_maps(int depth) {
  CompactWriter w;
  for (int i = 0; i < depth; ++i) w.variant(14).count(1).str("k");
  w.variant(7);
  return w.take();
}

// The bound is inclusive: kMaxCompactNesting levels decode and one more fails with Custom, for
// lists and maps alike. A million lists take only 2,000,001 bytes of input, so the depth has to be
// limited by itself and not by the input size.
TEST(DecodeValueCompact, BoundsNesting) {
  struct NestCase {
    const char* name;
    std::string input;
    bool accepted;
  };
  const NestCase cases[] = {
      {"lists at the bound", nested_lists(kMaxCompactNesting), true},
      {"lists one past the bound", nested_lists(kMaxCompactNesting + 1), false},
      {"maps at the bound", nested_maps(kMaxCompactNesting), true},
      {"maps one past the bound", nested_maps(kMaxCompactNesting + 1), false},
      {"a million lists", nested_lists(1'000'000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompactReader reader(c.input);
    auto got = decode_value_compact(reader);
    if (c.accepted) {
      EXPECT_TRUE(got) << got.error().message();
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, Kind::Custom);
    }
  }
}

// This form starts with the count and has no variant 13 in front.
TEST(DecodeValueListCompact, ReadsACountThenValues) {
  const std::string input = CompactWriter()
                                .count(3)
                                .variant(7)
                                .variant(1)
                                .zigzag(-5)
                                .variant(4)
                                .boolean(true)
                                .raw("rest")
                                .take();
  CompactReader reader(input);
  auto got = decode_value_list_compact(reader);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_TRUE(value_eq((*got)[1], Value::int64(-5)));
  EXPECT_EQ(reader.remaining(), 4u);  // the caller decides about what follows

  // Keeps the count, the null and the variant of the int64, so the input ends where that number's
  // payload should begin.
  const std::string cut_input = input.substr(0, 3);
  CompactReader cut(cut_input);
  auto failed = decode_value_list_compact(cut);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Kind::UnexpectedEnd);
}

// Neither a count nor variants are in the input: the caller supplies the number of nodes, and the
// payloads simply follow one another.
TEST(DecodeNodeListCompact, DecodesCountedPayloads) {
  const std::string input = CompactWriter().node(sample_node(3)).node(sample_node(4)).take();
  CompactReader reader(input);
  auto nodes = decode_node_list_compact(reader, 2);
  ASSERT_TRUE(nodes) << nodes.error().message();
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ((*nodes)[1].id, 4u);
  EXPECT_TRUE(reader.at_end());

  // The first reader is used up, so a fresh one starts again. Asking for three nodes where two
  // exist must give an error, not a shorter list.
  CompactReader short_reader(input);
  auto too_many = decode_node_list_compact(short_reader, 3);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().kind, Kind::UnexpectedEnd);
}

TEST(DecodeRelationshipListCompact, DecodesCountedPayloads) {
  const std::string input = CompactWriter().relationship(sample_rel(1, 2, 3)).take();
  CompactReader reader(input);
  auto rels = decode_relationship_list_compact(reader, 1);
  ASSERT_TRUE(rels) << rels.error().message();
  ASSERT_EQ(rels->size(), 1u);
  EXPECT_EQ((*rels)[0].end_id, 3u);
  EXPECT_TRUE(reader.at_end());
}

// The input holds only the pairs. They arrive as z, a and must come out sorted by name, so the
// entry at index 0 is "a".
TEST(DecodePropMapCompact, TakesTheCountFromTheCaller) {
  const std::string input =
      CompactWriter().str("z").variant(1).zigzag(26).str("a").variant(1).zigzag(1).take();
  CompactReader reader(input);
  auto map = decode_prop_map_compact(reader, 2);
  ASSERT_TRUE(map) << map.error().message();
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ(map->entries()[0].name, "a");
  EXPECT_EQ(map->entries()[1].name, "z");
}

}  // namespace
}  // namespace value_compact_tests
}  // namespace tarnel::engine
