/*
 * Decodes hand-built overflow rows, each a declared count followed by entries of key, tag and
 * payload, through two readers: overflow_row_get looks for one key, and overflow_row_pairs lists
 * what it can read. The row writer can also produce entries and counts that do not fit together.
 * The damaged rows here raise no error: the lookup gives no value, and the listing ends with the
 * pairs read up to that point.
 */
#include "engine/graph/storage/overflow.h"

#include <string>

#include <gtest/gtest.h>

#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"

namespace tarnel::engine {
namespace overflow_tests {
namespace {

using fixtures::OverflowRowWriter;

std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes the low `width` bytes of v with the lowest first, whatever the byte order of the machine:
// le(9, 4) gives 09 00 00 00. Negative numbers are cast to unsigned by the caller, so the date -1
// becomes four bytes of FF.
std::string le(std::uint64_t v, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

const std::uint64_t kA = InternedKey::of("a").value();
const std::uint64_t kB = InternedKey::of("b").value();

TEST(OverflowRow, DecodesEveryListedTag) {
  fixtures::CompactWriter list;
  // Inside a list or map each value has a variant number, which is not the tag of the row: a
  // string is variant 3 here but tag 6 there. The list holds -3 and "x", the map holds k: 5.
  list.count(2).variant(1).zigzag(-3).variant(3).str("x");
  fixtures::CompactWriter map;
  map.count(1).str("k").variant(1).zigzag(5);
  // The payloads hold everything after the tag, including the four-byte length where a tag has
  // one. The float is the IEEE 754 pattern of 1.5, and the boolean byte 2 reads as true. The
  // timestamp -1 is one second before the epoch, so it must round down to day -1, second 86399. A
  // byte that is not valid UTF-8 becomes U+FFFD; its literal is split so that "b" is not read as
  // another hex digit.
  const struct {
    const char* name;
    std::uint8_t tag;
    std::string payload;
    std::string expected;  // a compact description of the value
  } cases[] = {
      {"null", 0, "", "Null"},
      {"int64", 1, le(static_cast<std::uint64_t>(-7), 8), "Int64 -7"},
      {"float64", 2, le(0x3FF8000000000000ULL, 8), "Float64 1.5"},
      {"uniqueid", 3, le(9, 4), "UniqueId 9"},
      {"bool", 4, std::string(1, '\2'), "Boolean 1"},
      {"date", 5, le(static_cast<std::uint32_t>(-1), 4), "DateTime -1"},
      {"string", 6, le(2, 4) + "hi", "String hi"},
      {"lossy string", 6,
       le(3, 4) + "a\xFF"
                  "b",
       "String a\xEF\xBF\xBD"
       "b"},
      {"timestamp", 7, le(static_cast<std::uint64_t>(-1), 8), "Timestamp -1 86399"},
      {"list", 9, le(list.size(), 4) + list.bytes(), "List 2"},
      {"map", 10, le(map.size(), 4) + map.bytes(), "Map 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string row = OverflowRowWriter().raw_entry(kA, c.tag, c.payload).bytes();
    auto v = overflow_row_get(span_of(row), InternedKey(kA));
    ASSERT_TRUE(v.has_value());
    std::string got;
    switch (v->kind()) {
      case ValueKind::Null:
        got = "Null";
        break;
      case ValueKind::Int64:
        got = "Int64 " + std::to_string(v->as_int64());
        break;
      case ValueKind::Float64:
        // std::to_string gives "1.500000", of which the first three characters are compared.
        got = "Float64 " + std::to_string(v->as_float64()).substr(0, 3);
        break;
      case ValueKind::UniqueId:
        got = "UniqueId " + std::to_string(v->as_unique_id());
        break;
      case ValueKind::Boolean:
        got = "Boolean " + std::to_string(v->as_boolean());
        break;
      case ValueKind::DateTime:
        got = "DateTime " + std::to_string(v->as_date_time().days);
        break;
      case ValueKind::String:
        got = "String " + std::string(v->as_string());
        break;
      case ValueKind::Timestamp:
        got = "Timestamp " + std::to_string(v->as_timestamp().date.days) + " " +
              std::to_string(v->as_timestamp().seconds_of_day);
        break;
      case ValueKind::List:
        got = "List " + std::to_string(v->as_list().size());
        break;
      case ValueKind::Map:
        got = "Map " + std::to_string(v->as_map().size());
        break;
      default:
        got = "other";
    }
    EXPECT_EQ(got, c.expected);
    const auto pairs = overflow_row_pairs(span_of(row));
    if (row.size() >= 11) {
      ASSERT_EQ(pairs.size(), 1u);
      EXPECT_EQ(pairs[0].first, InternedKey(kA));
    }
  }
}

TEST(OverflowRow, SkipsTagEightByLength) {
  // The length in front of "zzz" lets the reader step over an entry it does not decode and land
  // exactly on the key that follows.
  const std::string row = OverflowRowWriter().sized_entry(kA, 8, "zzz").int64(kB, 7).bytes();
  const auto pairs = overflow_row_pairs(span_of(row));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, InternedKey(kB));
  EXPECT_EQ(pairs[0].second.as_int64(), 7);
  auto v = overflow_row_get(span_of(row), InternedKey(kB));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->as_int64(), 7);
  // The skipped entry gives no value even when its own key is asked for.
  EXPECT_FALSE(overflow_row_get(span_of(row), InternedKey(kA)).has_value());
  // Unlisted tags are skipped the same way.
  const std::string high = OverflowRowWriter().sized_entry(kA, 200, "q").int64(kB, 1).bytes();
  EXPECT_EQ(overflow_row_pairs(span_of(high)).size(), 1u);
}

TEST(OverflowRow, ListLeavingBytesUnreadStopsPairs) {
  fixtures::CompactWriter list;
  // The list declares one element, but its sized payload has one more byte, so decoding ends
  // before the payload does.
  list.count(1).variant(1).zigzag(1).raw("!");
  const std::string row =
      OverflowRowWriter().int64(kB, 2).sized_entry(kA, 9, list.bytes()).int64(kB, 3).bytes();
  // The pair before the list is kept, while the 3 after it is lost: the listing stops at the bad
  // entry and does not use its length to go on.
  const auto pairs = overflow_row_pairs(span_of(row));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].second.as_int64(), 2);
  EXPECT_FALSE(overflow_row_get(span_of(row), InternedKey(kA)).has_value());
}

TEST(OverflowRow, DamagedRowsGiveNothing) {
  // A declared count of 0 hides the entry that follows it. The cut at 15 bytes falls inside the
  // eight-byte integer, and the string claims 100 bytes where two are left. The last row is cut to
  // 10 bytes, one less than the 11 from which the tag test expects a pair.
  const struct {
    const char* name;
    std::string row;
  } cases[] = {
      {"empty", ""},
      {"one byte", "\1"},
      {"zero entries", OverflowRowWriter().int64(kA, 1).declared_count(0).bytes()},
      {"cut payload", OverflowRowWriter().int64(kA, 1).bytes().substr(0, 15)},
      {"length past end", OverflowRowWriter().raw_entry(kA, 6, le(100, 4) + "ab").bytes()},
      {"too short for a pair", OverflowRowWriter().raw_entry(kA, 0, "").bytes().substr(0, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(overflow_row_pairs(span_of(c.row)).empty());
    EXPECT_FALSE(overflow_row_get(span_of(c.row), InternedKey(kA)).has_value());
  }
  // A count larger than the entries present reads what is there.
  const std::string more = OverflowRowWriter().int64(kA, 1).declared_count(5).bytes();
  EXPECT_EQ(overflow_row_pairs(span_of(more)).size(), 1u);
}

}  // namespace
}  // namespace overflow_tests
}  // namespace tarnel::engine
