/*
 * Tests decoding of two small records, each a pair of sizes, from JSON and, for RegionMeta, from a
 * compact binary form. JSON may give a record as an object with named fields or as an array in
 * declaration order. Much of the file fixes exact error texts, including how they differ between
 * input sources and which problem is reported when there are several. The helpers error_text_of
 * and message_of run a decode and return its text, the second without a position.
 */
#include "engine/graph/records/byte_regions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace byte_regions_tests {
namespace {

using testing::error_text_of;
using testing::Input;
using testing::message_of;

// Object fields may come in any order, and an unknown key is skipped together with its nested
// value. The largest offset, 2^64 - 1, must come through exactly, which a detour through floating
// point would not allow.
TEST(RegionMeta, DecodesBothForms) {
  struct Case {
    const char* name;
    const char* input;
    RegionMeta expected;
  };
  const std::vector<Case> cases = {
      {"empty region", R"({"offset": 0, "len": 0})", {0, 0}},
      {"array", "[300, 1]", {300, 1}},
      {"extra key",
       R"({"len": 5, "pad": {"x": [null]}, "offset": 18446744073709551615})",
       {18446744073709551615ull, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::TextSource in(c.input);
    auto region = decode_region_meta(in);
    ASSERT_TRUE(region.has_value()) << region.error().text();
    EXPECT_EQ(*region, c.expected);
  }
}

// Text input adds a line and column; the other two sources have no position to give. A short array
// is reported at its closing bracket, so "[1]" gives column 3, and a long one at the first extra
// element, the 3 at column 8. An array that is too long is worded differently by each of the three
// sources.
TEST(RegionMeta, RefusalsWithPositions) {
  struct Case {
    const char* name;
    Input input;
    const char* text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one integer", Input::Text, "[1]",
       "invalid length 1, expected struct RegionMeta with 2 elements at line 1 column 3"},
      {"one integer, value tree", Input::ValueTree, "[1]",
       "invalid length 1, expected struct RegionMeta with 2 elements"},
      {"empty array", Input::Text, "[]",
       "invalid length 0, expected struct RegionMeta with 2 elements at line 1 column 2"},
      {"three integers", Input::Text, "[1, 2, 3]", "trailing characters at line 1 column 8"},
      {"three integers, content", Input::Content, "[1, 2, 3]",
       "invalid length 3, expected 2 elements in sequence"},
      {"three integers, value tree", Input::ValueTree, "[1, 2, 3]",
       "invalid length 3, expected fewer elements in array"},
      {"second line", Input::Text, "\n  [1]",
       "invalid length 1, expected struct RegionMeta with 2 elements at line 2 column 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text_of<RegionMeta>(c.text, c.input), c.expected);
  }
}

// When both fields are missing, offset is named, as the first in declaration order. A negative
// number is an invalid value, while a fraction, a string or null is an invalid type.
// 18446744073709551616 is 2^64, too large for the integer type, so it is read as floating point
// and refused as such.
TEST(RegionMeta, RefusalMessages) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"only len", R"({"len": 1})", "missing field `offset`"},
      {"neither", "{}", "missing field `offset`"},
      {"only offset", R"({"offset": 1})", "missing field `len`"},
      {"len twice", R"({"len": 1, "len": 1, "offset": 0})", "duplicate field `len`"},
      {"negative", R"({"offset": -1, "len": 0})", "invalid value: integer `-1`, expected usize"},
      {"fraction", R"({"offset": 1.5, "len": 0})",
       "invalid type: floating point `1.5`, expected usize"},
      {"string", R"({"offset": "1", "len": 0})", "invalid type: string \"1\", expected usize"},
      {"null", R"({"offset": null, "len": 0})", "invalid type: null, expected usize"},
      {"beyond 64 bits", R"([18446744073709551616, 0])",
       "invalid type: floating point `18446744073709551616.0`, expected usize"},
      {"a boolean", "true", "invalid type: boolean `true`, expected struct RegionMeta"},
      {"end of input", " ", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<RegionMeta>(c.input), c.expected);
  }
}

TEST(EdgePropertyStoreMeta, DecodesWithItsOwnNames) {
  json::TextSource in(R"({"heap_len": 9, "offsets_len": 4})");
  auto meta = deserialize_edge_property_store_meta(in);
  ASSERT_TRUE(meta.has_value()) << meta.error().text();
  // The input names heap_len first, yet the result is {4, 9}: fields are matched by name, and the
  // struct holds offsets_len before heap_len.
  EXPECT_EQ(*meta, (EdgePropertyStoreMeta{4, 9}));
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"array", "[4, 9]", "ok"},
      {"short array", "[4]",
       "invalid length 1, expected struct EdgePropertyStoreMeta with 2 elements"},
      {"neither", "{}", "missing field `offsets_len`"},
      {"no heap", R"({"offsets_len": 1})", "missing field `heap_len`"},
      {"heap twice", R"({"heap_len": 1, "heap_len": 2})", "duplicate field `heap_len`"},
      {"string", R"("x")", "invalid type: string \"x\", expected struct EdgePropertyStoreMeta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<EdgePropertyStoreMeta>(c.input), c.expected);
  }
}

TEST(RegionMeta, CompactFormIsTwoVarints) {
  // In a varint each byte carries seven bits, lowest first, and the top bit means that more
  // follow. 0xAC gives 44 and continues, 0x02 adds 2 × 128 = 256, which makes 300; 0x01 is the
  // length 1.
  const std::string bytes("\xAC\x02\x01", 3);
  codec::CompactReader in(bytes);
  auto region = decode_region_meta_compact(in);
  ASSERT_TRUE(region.has_value());
  EXPECT_EQ(*region, (RegionMeta{300, 1}));
  EXPECT_TRUE(in.at_end());

  // The input stops after a complete offset, so the error arises on reading the length.
  codec::CompactReader cut(std::string_view("\xAC\x02", 2));
  auto short_region = decode_region_meta_compact(cut);
  ASSERT_FALSE(short_region.has_value());
  EXPECT_EQ(short_region.error().kind, codec::CompactDecodeErrorKind::UnexpectedEnd);
}

}  // namespace
}  // namespace byte_regions_tests
}  // namespace tarnel::engine::records
