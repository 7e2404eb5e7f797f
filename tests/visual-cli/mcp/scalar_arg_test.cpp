/*
 * Decodes typed scalar arguments, each made of a type tag and a value, and checks the result or
 * the exact error text. The table goes through the whole decoder from a content tree. Further
 * checks call the payload decoder and the tag visitors on their own and decode a list directly
 * from text, where the error gains a position.
 */
#include "visual-cli/mcp/scalar_arg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace scalar_arg_tests {
namespace {

namespace json = engine::json;
using visual::TypedValue;

// The names stand in index order, `unique-id` being 0 and `duration` 8. The numeric tags and the
// visitor results below depend on that order.
const std::string kNine =
    "expected one of `unique-id`, `int64`, `float64`, `string`, `boolean`, `date`, "
    "`timestamp`, `point`, `duration`";

TEST(ScalarArg, ReadsAndRefuses) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<ScalarArg> expected;
    std::string message;
  };
  // The pair may be an object, with its keys in either order, or an array of tag and value. The
  // tag may be a name, an object with that name as its single key, or an index: `[8,{...}]` is a
  // duration. Point and duration values must be objects, and int64 is carried as a string, so "7"
  // is read while 5 is refused.
  const Case cases[] = {
      {"string", R"({"type":"string","value":"x"})", ScalarArg{TypedValue::String{"x"}}, ""},
      {"value first, tag as an object", R"({"value":"7","type":{"int64":{}}})",
       ScalarArg{TypedValue::Int64{"7"}}, ""},
      {"float from an integer", R"(["float64",2])", ScalarArg{TypedValue::Float64{2.0}}, ""},
      {"index tag", R"([8,{"months":0,"days":1,"seconds":"2"}])",
       ScalarArg{TypedValue::Duration{0, 1, "2"}}, ""},
      {"point", R"({"type":"point","value":{"lat":1.5,"lon":-2}})",
       ScalarArg{TypedValue::Point{1.5, -2.0}}, ""},
      {"null is not a scalar", R"({"type":"null","value":null})", std::nullopt,
       "unknown variant `null`, " + kNine},
      {"list is not a scalar", R"(["list",[]])", std::nullopt, "unknown variant `list`, " + kNine},
      {"index tag past the scalars", R"([9,null])", std::nullopt,
       "invalid value: integer `9`, expected variant index 0 <= i < 9"},
      {"value required", R"({"type":"boolean"})", std::nullopt, "missing field `value`"},
      {"no type", R"({"value":true})", std::nullopt, "missing field `type`"},
      {"not a scalar argument", "true", std::nullopt,
       "invalid type: boolean `true`, expected adjacently tagged enum ScalarArg"},
      {"empty array", "[]", std::nullopt,
       "invalid length 0, expected adjacently tagged enum ScalarArg"},
      {"tag alone", R"(["string"])", std::nullopt,
       "invalid length 1, expected adjacently tagged enum ScalarArg"},
      {"point as an array", R"({"type":"point","value":[1,2]})", std::nullopt,
       "invalid type: sequence, expected struct variant ScalarArg::Point"},
      {"duration as a string", R"({"type":"duration","value":"P1D"})", std::nullopt,
       "invalid type: string \"P1D\", expected struct variant ScalarArg::Duration"},
      {"int64 as a number", R"({"type":"int64","value":5})", std::nullopt,
       "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    // The table holds well-formed JSON only, so the messages compared below are the decoder's own.
    ASSERT_TRUE(content.has_value());
    auto arg = deserialize_scalar_arg_from_content(*content);
    if (c.expected) {
      ASSERT_TRUE(arg.has_value()) << arg.error().text();
      EXPECT_EQ(*arg, *c.expected);
    } else {
      ASSERT_FALSE(arg.has_value());
      EXPECT_EQ(arg.error().text(), c.message);
    }
  }
}

TEST(ScalarArg, ReadsPayloadsAndNames) {
  auto payload = json::parse_content("true");
  ASSERT_TRUE(payload.has_value());
  // The tag arrives as a separate index: 4 selects boolean, which fits the payload `true`.
  EXPECT_EQ(deserialize_scalar_arg_payload_from_content(4, *payload),
            (ScalarArg{TypedValue::Boolean{true}}));
  // Nine tags end at index 8, so 9 is the first one refused. The message is about the index, not
  // about the payload.
  auto past = deserialize_scalar_arg_payload_from_content(9, *payload);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().text(), "invalid value: integer `9`, expected variant index 0 <= i < 9");

  EXPECT_EQ(visit_scalar_arg_type_variant("duration"), 8u);
  EXPECT_EQ(visit_scalar_arg_type_variant_bytes("unique-id"), 0u);
  auto map = visit_scalar_arg_type_variant("map");
  ASSERT_FALSE(map.has_value());
  EXPECT_EQ(map.error().text(), "unknown variant `map`, " + kNine);

  // One bad element fails the whole list. Its tag is reported even though its value is missing
  // too. Decoding from text appends a position, which the content route above does not: column 29
  // is the brace that closes the second element.
  auto list = json::decode_text<std::vector<ScalarArg>>(R"([["date","d"],{"type":"null"}])");
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().text(), "unknown variant `null`, " + kNine + " at line 1 column 29");
}

}  // namespace
}  // namespace scalar_arg_tests
}  // namespace tarnel::server
