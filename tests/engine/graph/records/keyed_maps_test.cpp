/*
 * Checks how JSON decodes into a string-keyed map, an integer-keyed count map, an integer set and
 * a pair of strings, down to the exact refusal texts. Accepted inputs go through json::decode_text
 * so that the decoded value can be inspected. Refused ones mostly go through message_of, whose
 * expected results carry no position and read "ok" on success. The pair test uses error_text_of
 * with an explicit Input instead, since its refusals differ by input kind. The tests share no
 * state, so their order does not matter.
 */
#include "engine/graph/records/keyed_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/records/decode_outcome.h"

namespace tarnel::engine::records {
namespace keyed_maps_tests {
namespace {

using testing::error_text_of;
using testing::Input;
using testing::message_of;

TEST(TextKeyedMap, LastKeyWinsAndEmptyKeyIsValid) {
  // Three members leave two entries, because the second "a" overwrites the first. A decoder that
  // kept the first insertion would still give size 2, so the lookup of "2" is what tells the two
  // behaviours apart.
  auto map = json::decode_text<StringMap>(R"({"a": "1", "": "empty", "a": "2"})");
  ASSERT_TRUE(map.has_value()) << map.error().text();
  EXPECT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at("a"), "2");
  EXPECT_EQ(map->at(""), "empty");
  EXPECT_EQ(message_of<StringMap>("{}"), "ok");
}

TEST(TextKeyedMap, RefusesWrongShapes) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"null", "null", "invalid type: null, expected a map"},
      {"array", "[]", "invalid type: sequence, expected a map"},
      {"number value", R"({"a": 1})", "invalid type: integer `1`, expected a string"},
      {"malformed", R"({"a": "x",})", "trailing comma"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<StringMap>(c.input), c.expected);
  }
}

TEST(IntegerKeyedMap, ReadsQuotedDecimalKeys) {
  // Keys are quoted in the JSON but stored as integers, so "42" is found under 42. The count
  // 4294967295 is the largest u32; the next test refuses 4294967296, one above it.
  auto counts = json::decode_text<NodeTypeCounts>(R"({"42": 7, "0": 4294967295, "42": 9})");
  ASSERT_TRUE(counts.has_value()) << counts.error().text();
  EXPECT_EQ(counts->size(), 2u);
  EXPECT_EQ(counts->at(42), 9u);
  EXPECT_EQ(counts->at(0), 4294967295u);
  // This is 2^64 - 1, the largest u64. A key that passed through a double on its way would round
  // to 2^64 and be lost, so the lookup also shows that the conversion is exact.
  auto max_key = json::decode_text<NodeTypeCounts>(R"({"18446744073709551615": 1})");
  ASSERT_TRUE(max_key.has_value()) << max_key.error().text();
  EXPECT_EQ(max_key->count(18446744073709551615ull), 1u);
}

TEST(IntegerKeyedMap, RefusesKeysAndCountsOutOfShape) {
  const std::string not_a_number = "invalid value: expected key to be a number in quotes";
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // Keys fail in two ways. Text that is not exactly a number, such as "42 " or "abc", gets the
  // message about quotes. A well-formed number of the wrong kind, such as 1.5 or -1, gets the u64
  // message. Counts are held to u32, so the type named at the end tells whether the key or the
  // count was refused.
  const std::vector<Case> cases = {
      {"space before quote", R"({"42 ": 1})", not_a_number},
      {"letters", R"({"abc": 1})", not_a_number},
      {"fraction", R"({"1.5": 1})", "invalid type: floating point `1.5`, expected u64"},
      {"negative", R"({"-1": 1})", "invalid value: integer `-1`, expected u64"},
      {"two to the 64", R"({"18446744073709551616": 1})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"count two to the 32", R"({"1": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"negative count", R"({"1": -1})", "invalid value: integer `-1`, expected u32"},
      {"fractional count", R"({"1": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {"array", "[]", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<NodeTypeCounts>(c.input), c.expected);
  }
}

TEST(IntegerSet, CollapsesRepeatsAndRefusesOtherShapes) {
  auto set = json::decode_text<U64Set>("[7, 7, 18446744073709551615]");
  ASSERT_TRUE(set.has_value()) << set.error().text();
  EXPECT_EQ(set->size(), 2u);
  EXPECT_EQ(set->count(7), 1u);
  EXPECT_EQ(message_of<U64Set>("[]"), "ok");
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // A whole number too large for 64 bits is reported as floating point, so 2^64 appears with ".0"
  // after it, just as it does for a map key.
  const std::vector<Case> cases = {
      {"object", R"({"7": 1})", "invalid type: map, expected a sequence"},
      {"fraction", "[1.5]", "invalid type: floating point `1.5`, expected u64"},
      {"negative", "[-1]", "invalid value: integer `-1`, expected u64"},
      {"beyond 64 bits", "[18446744073709551616]",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of<U64Set>(c.input), c.expected);
  }
}

TEST(TextPair, TakesExactlyTwoStrings) {
  auto pair = json::decode_text<TextPair>(R"(["lat", "lon"])");
  ASSERT_TRUE(pair.has_value());
  // The parentheses are needed because the preprocessor does not treat braces as grouping; without
  // them the comma inside TextPair{...} would split the macro arguments.
  EXPECT_EQ(*pair, (TextPair{"lat", "lon"}));
  struct Case {
    const char* name;
    Input input;
    const char* text;
    std::string expected;
  };
  // Text columns count from 1. In ["lat"] the closing bracket is column 7, where the missing
  // second string is noticed. In ["a", "b", "c"] the third string opens at column 12, and the text
  // reader stops there without counting further. The content and value tree inputs know the full
  // length, so they report 3, each in its own words and without a position.
  const std::vector<Case> cases = {
      {"one string, text", Input::Text, R"(["lat"])",
       "invalid length 1, expected a tuple of size 2 at line 1 column 7"},
      {"one string, value tree", Input::ValueTree, R"(["lat"])",
       "invalid length 1, expected a tuple of size 2"},
      {"three strings, text", Input::Text, R"(["a", "b", "c"])",
       "trailing characters at line 1 column 12"},
      {"three strings, content", Input::Content, R"(["a", "b", "c"])",
       "invalid length 3, expected 2 elements in sequence"},
      {"three strings, value tree", Input::ValueTree, R"(["a", "b", "c"])",
       "invalid length 3, expected fewer elements in array"},
      {"a number", Input::Text, R"(["a", 1])",
       "invalid type: integer `1`, expected a string at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text_of<TextPair>(c.text, c.input), c.expected);
  }
}

}  // namespace
}  // namespace keyed_maps_tests
}  // namespace tarnel::engine::records
