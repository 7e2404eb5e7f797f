/*
 * Checks the decoders of column descriptions and segment summaries by comparing the decoded
 * records, or the exact refusal texts, with literals. Input is given as JSON objects with named
 * fields, as JSON arrays read by position and, for the column record, also as compact bytes, so a
 * change of field order or wording shows up here. Refusals are kept in tables of name, input or
 * message, and expected text, where message_of turns a decode into its error message or "ok". The
 * tests share no mutable state and can run in any order.
 */
#include "engine/graph/records/column_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace column_metadata_tests {
namespace {

using testing::message_of;

// The empty region in object form. Regions written as [offset, len] below cover the array form, so
// one document exercises both.
constexpr const char* kRegion0 = R"({"offset": 0, "len": 0})";

// Builds one complete record that mixes the accepted forms: id_data is an object while id_nulls is
// an array, and the first col_map entry is an object using the key col_type while the second is
// positional. The unknown future_field holds a nested value, so decoding succeeds only if such a
// value is skipped whole.
std::string column_type_meta_json() {
  std::string r = kRegion0;
  return R"({"type_name": "Person", "row_count": 3, "id_is_string": false,
             "id_data": {"offset": 0, "len": 24}, "id_str_data": )" +
         r + R"(, "id_str_offsets": )" + r + R"(, "id_nulls": [24, 3], "title_data": )" + r +
         R"(, "title_offsets": )" + r + R"(, "title_nulls": )" + r +
         R"(, "col_map": [{"col_type": "int64", "key_u64": 42, "idx": 0},
                          ["string", 43, 0]],
             "fixed_cols": [{"col_type_str": "int64", "data": [27, 24], "nulls": [51, 3]}],
             "str_cols": [[[54, 5], [59, 24], [83, 3]]],
             "overflow_data": )" +
         r + R"(, "overflow_offsets": )" + r +
         R"(, "has_overflow": false, "future_field": {"x": [1]}})";
}

TEST(ColumnTypeMeta, DecodesTheColumnsMetaArray) {
  auto metas = parse_columns_meta_json("[" + column_type_meta_json() + "]");
  ASSERT_TRUE(metas.has_value()) << metas.error().text();
  ASSERT_EQ(metas->size(), 1u);
  const ColumnTypeMeta& m = (*metas)[0];
  EXPECT_EQ(m.type_name, "Person");
  EXPECT_EQ(m.row_count, 3u);
  EXPECT_EQ(m.id_data, (RegionMeta{0, 24}));
  EXPECT_EQ(m.id_nulls, (RegionMeta{24, 3}));
  // Both entries must come out alike although one was an object and the other an array.
  EXPECT_EQ(m.col_map, (std::vector<ColMapEntry>{{"int64", 42, 0}, {"string", 43, 0}}));
  EXPECT_EQ(m.fixed_cols, (std::vector<FixedColMeta>{{"int64", {27, 24}, {51, 3}}}));
  EXPECT_EQ(m.str_cols, (std::vector<StrColMeta>{{{54, 5}, {59, 24}, {83, 3}}}));
  EXPECT_FALSE(m.has_overflow);

  // Blanks around the array are allowed, and an empty list is a valid result, not an error.
  auto empty = parse_columns_meta_json(" [] ");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(ColumnTypeMeta, Refusals) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  // The first two rows call parse_columns_meta_json because they concern the surrounding list and
  // the text after it, not a single record. The row count case holds 2^32, one above the u32
  // maximum of 4294967295. Its array is also too short, but elements are read in order, so the bad
  // second value is reported before the length.
  const std::vector<Case> cases = {
      {"not an array",
       [] {
         auto r = parse_columns_meta_json("{}");
         return r ? std::string("ok") : r.error().message;
       }(),
       "invalid type: map, expected a sequence"},
      {"trailing text",
       [] {
         auto r = parse_columns_meta_json("[] x");
         return r ? std::string("ok") : r.error().message;
       }(),
       "trailing characters"},
      {"short array", message_of<ColumnTypeMeta>(R"(["Person", 3])"),
       "invalid length 2, expected struct ColumnTypeMeta with 16 elements"},
      {"missing field", message_of<ColumnTypeMeta>(R"({"type_name": "P"})"),
       "missing field `row_count`"},
      {"col map entry short", message_of<ColMapEntry>(R"(["int64", 1])"),
       "invalid length 2, expected struct ColMapEntry with 3 elements"},
      {"col map entry missing key",
       message_of<ColMapEntry>(R"({"col_type_str": "int64", "idx": 0})"),
       "missing field `key_u64`"},
      {"fixed col short", message_of<FixedColMeta>(R"(["int64"])"),
       "invalid length 1, expected struct FixedColMeta with 3 elements"},
      {"str col short", message_of<StrColMeta>(R"([[0, 0]])"),
       "invalid length 1, expected struct StrColMeta with 3 elements"},
      {"region inside refused", message_of<StrColMeta>(R"([[0, 0], [1], [0, 0]])"),
       "invalid length 1, expected struct RegionMeta with 2 elements"},
      {"row count too large", message_of<ColumnTypeMeta>(R"(["P", 4294967296])"),
       "invalid value: integer `4294967296`, expected u32"},
      {"string", message_of<ColumnTypeMeta>(R"("P")"),
       "invalid type: string \"P\", expected struct ColumnTypeMeta"},
  };
  // EXPECT lets the loop go on after a mismatch, and the trace name tells which row failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
}

// Compact bytes carry no field names, so decoding rests wholly on order. The writes below must
// follow the record's 16 fields one by one, and a field that is added or moved needs the same
// change here.
TEST(ColumnTypeMeta, CompactFormFollowsTheFieldOrder) {
  std::string bytes;
  // Writes seven bits at a time, lowest first, with the top bit set while more follow. 300 is
  // 0x12C and becomes 0xAC 0x02; values below 128 take one byte.
  auto varint = [&bytes](std::uint64_t v) {
    while (v >= 0x80) {
      bytes.push_back(static_cast<char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    bytes.push_back(static_cast<char>(v));
  };
  // A text is its byte count followed by the raw bytes, without a terminator.
  auto text = [&](std::string_view s) {
    varint(s.size());
    bytes.append(s);
  };
  text("City");
  varint(2);           // row_count
  bytes.push_back(1);  // id_is_string
  // Fills the seven regions from id_data to title_nulls. The offset is the region's position, so
  // title_nulls, the seventh, must read {6, 300}.
  for (int i = 0; i < 7; ++i) {
    varint(i);
    varint(300);
  }
  varint(1);  // col_map
  text("float64");
  varint(7);
  varint(0);
  varint(1);  // fixed_cols
  text("float64");
  // Two regions in a row, data then nulls, giving {1, 2} and {3, 4}.
  varint(1);
  varint(2);
  varint(3);
  varint(4);
  varint(0);  // str_cols
  // overflow_data takes 9 and 10, overflow_offsets 11 and 12. They are single regions, so no count
  // precedes them.
  varint(9);
  varint(10);
  varint(11);
  varint(12);
  bytes.push_back(1);  // has_overflow
  codec::CompactReader in(bytes);
  auto meta = decode_column_type_meta_compact(in);
  ASSERT_TRUE(meta.has_value());
  // Success alone would not reveal leftover bytes; being at the end shows that the decoder
  // consumed exactly what was written.
  EXPECT_TRUE(in.at_end());
  EXPECT_EQ(meta->type_name, "City");
  EXPECT_EQ(meta->row_count, 2u);
  EXPECT_TRUE(meta->id_is_string);
  EXPECT_EQ(meta->id_data, (RegionMeta{0, 300}));
  EXPECT_EQ(meta->title_nulls, (RegionMeta{6, 300}));
  EXPECT_EQ(meta->col_map, (std::vector<ColMapEntry>{{"float64", 7, 0}}));
  EXPECT_EQ(meta->fixed_cols, (std::vector<FixedColMeta>{{"float64", {1, 2}, {3, 4}}}));
  EXPECT_TRUE(meta->str_cols.empty());
  EXPECT_EQ(meta->overflow_offsets, (RegionMeta{11, 12}));
  EXPECT_TRUE(meta->has_overflow);

  // Cuts off the has_overflow byte. The compact form has no default for it, so the whole record is
  // refused.
  bytes.pop_back();
  codec::CompactReader cut(bytes);
  EXPECT_FALSE(decode_column_type_meta_compact(cut).has_value());
}

// The key may be col_type_str or col_type, but the duplicate and missing-field errors name
// col_type_str. Giving both keys counts as a duplicate although they differ. In the last check the
// closing brace is character 39 of the input, which is the reported column.
TEST(ColMapEntry, AcceptsBothSpellingsOfTheColumnType) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"col_type_str",
       message_of<ColMapEntry>(R"({"col_type_str": "int64", "key_u64": 1, "idx": 0})"), "ok"},
      {"col_type", message_of<ColMapEntry>(R"({"key_u64": 1, "col_type": "int64", "idx": 0})"),
       "ok"},
      {"both",
       message_of<ColMapEntry>(R"({"col_type": "a", "col_type_str": "b", "key_u64": 1, "idx": 0})"),
       "duplicate field `col_type_str`"},
      {"neither", message_of<ColMapEntry>(R"({"key_u64": 1, "idx": 0})"),
       "missing field `col_type_str`"},
      {"fixed col with col_type",
       message_of<FixedColMeta>(R"({"col_type": "bool", "data": [0, 3], "nulls": [3, 3]})"), "ok"},
      {"array unchanged", message_of<FixedColMeta>(R"(["bool", [0, 3]])"),
       "invalid length 2, expected struct FixedColMeta with 3 elements"},
      {"value tree",
       message_of<ColMapEntry>(R"({"col_type": "int64", "key_u64": 1, "idx": 0})",
                               testing::Input::ValueTree),
       "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message, c.expected);
  }
  // An "ok" in the table says nothing about the value, so this confirms that the text under
  // col_type lands in the entry.
  auto entry = json::decode_text<ColMapEntry>(R"({"col_type": "date", "key_u64": 5, "idx": 2})");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(*entry, (ColMapEntry{"date", 5, 2}));
  // Refusals inside a buffered object point at the object's end.
  EXPECT_EQ(testing::error_text_of<ColMapEntry>(R"({"col_type": 1, "key_u64": 5, "idx": 2})"),
            "invalid type: integer `1`, expected a string at line 1 column 39");
}

TEST(SegmentSummary, DecodesCountsAndConnectionTypes) {
  // Node type keys are JSON strings that hold numbers, so "42" becomes the key 42. The count
  // 4294967295 is the largest u32 and must pass. The second segment is positional, with all seven
  // fields present and empty containers.
  json::TextSource in(
      R"([{"segment_id": 0, "node_start": 0, "node_end": 10, "edge_start": 0, "edge_end": 20,
           "node_type_counts": {"42": 7, "43": 4294967295}, "conn_types": [7, 7, 9]},
          [1, 10, 12, 20, 21, {}, []]])");
  auto segments = parse_segment_summaries_json(in);
  ASSERT_TRUE(segments.has_value()) << segments.error().text();
  ASSERT_EQ(segments->size(), 2u);
  EXPECT_EQ((*segments)[0].node_type_counts.at(42), 7u);
  EXPECT_EQ((*segments)[0].node_type_counts.at(43), 4294967295u);
  // conn_types decodes to a set, so the repeated 7 is kept once.
  EXPECT_EQ((*segments)[0].conn_types, (U64Set{7, 9}));
  EXPECT_EQ((*segments)[1].node_end, 12u);

  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // A quoted key must be a number and nothing else, so one blank after the digits refuses it. An
  // empty object does not stand in for an empty list of connection types.
  const std::vector<Case> cases = {
      {"key with a space", R"([0, 0, 0, 0, 0, {"42 ": 1}, []])",
       "invalid value: expected key to be a number in quotes"},
      {"count too large", R"([0, 0, 0, 0, 0, {"42": 4294967296}, []])",
       "invalid value: integer `4294967296`, expected u32"},
      {"conn types as object", R"([0, 0, 0, 0, 0, {}, {}])",
       "invalid type: map, expected a sequence"},
      {"conn type fraction", R"([0, 0, 0, 0, 0, {}, [1.5]])",
       "invalid type: floating point `1.5`, expected u64"},
      {"short", R"([0, 0, 0, 0, 0, {}])",
       "invalid length 6, expected struct SegmentSummary with 7 elements"},
      {"missing counts", R"({"segment_id": 0, "node_start": 0, "node_end": 0, "edge_start": 0,
                             "edge_end": 0, "conn_types": []})",
       "missing field `node_type_counts`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<SegmentSummary>(c.input), c.expected);
  }
}

}  // namespace
}  // namespace column_metadata_tests
}  // namespace tarnel::engine::records
