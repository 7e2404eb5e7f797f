/*
 * Checks that typed values in their tagged JSON forms decode to the expected value or fail with
 * the exact error text. Each table case carries its JSON, the input forms to try and either a
 * value or a message; run_cases passes each pairing to read_as, which parses the text and calls
 * the content or the value-tree entry point. The forms vary between cases because the two readers
 * do not accept quite the same input or word every fault alike. The later tests call the list,
 * optional, payload, direct-text and tag-name functions themselves.
 */
#include "visual-cli/request/typed_value_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace typed_value_reader_tests {
namespace {

namespace json = engine::json;
using visual::TypedValue;
using visual::TypedValueType;

// There is one entry point for content and one for trees, and content can be built in two ways. A
// case that lists several of these must give the same result on each, down to the error text.
enum class Input {
  Content,      // buffered content made from request text
  TreeContent,  // buffered content made from a value tree
  Tree,         // a value tree read in place
};

const char* input_name(Input input) {
  switch (input) {
    case Input::Content:
      return "content";
    case Input::TreeContent:
      return "content from a value tree";
    case Input::Tree:
      return "value tree";
  }
  return "";
}

// EXPECT is used because gtest's fatal ASSERT needs a function that returns void. If the text does
// not parse, the failure is recorded and value_or puts a default Content or Value in its place, so
// the read still has something to work on.
json::DecodeResult<TypedValue> read_as(Input input, const std::string& text) {
  if (input == Input::Content) {
    auto content = json::parse_content(text);
    EXPECT_TRUE(content.has_value()) << text;
    return deserialize_typed_value_from_content(content.value_or(json::Content()));
  }
  auto tree = json::parse_value(text);
  EXPECT_TRUE(tree.has_value()) << text;
  const json::Value value = tree.value_or(json::Value());
  if (input == Input::TreeContent) {
    return deserialize_typed_value_from_content(json::Content::from_value(value));
  }
  return deserialize_typed_value_from_value(value);
}

const std::vector<Input> kAll = {Input::Content, Input::TreeContent, Input::Tree};
// Serves the cases where content accepts more or words a fault differently: it takes a tag index
// in the array form and {} under a one-key tag object, and it has its own message for a surplus
// array element. The tree's answers to such inputs stand in separate {Input::Tree} cases.
const std::vector<Input> kContent = {Input::Content, Input::TreeContent};
// Cases with a repeated key use this set. The other two routes go through a value tree first, and
// nothing is expected of them for such texts.
const std::vector<Input> kText = {Input::Content};

// A set expected means the read must succeed, and message is then ignored; std::nullopt means it
// must fail with an error text equal to message. A null result is written TypedValue::null(),
// which is a set optional and so still means success.
struct Case {
  std::string name;
  std::string text;
  std::vector<Input> inputs;
  std::optional<TypedValue> expected;
  std::string message;
};

// An ASSERT that fails returns from this function, so the first case with the wrong outcome ends
// the table. A wrong value or message is only recorded by EXPECT_EQ, and the loop goes on.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (Input input : c.inputs) {
      // The checks below sit on the same lines for every case, so this trace is what tells
      // failures apart, for example "int64 as a number / value tree".
      SCOPED_TRACE(c.name + " / " + input_name(input));
      auto value = read_as(input, c.text);
      if (c.expected) {
        ASSERT_TRUE(value.has_value()) << value.error().text();
        EXPECT_EQ(*value, *c.expected);
      } else {
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().text(), c.message);
      }
    }
  }
}

// The order of the names is also the order of the tag indexes, counted from zero: unique-id is 0,
// boolean is 4 and map is 11. A change to the tags therefore touches this text, the bound of 12 in
// the message for [12,null], and the cases that use an index.
const std::string kTwelve =
    "unknown variant `Date`, expected one of `unique-id`, `int64`, `float64`, `string`, "
    "`boolean`, `date`, `timestamp`, `point`, `duration`, `null`, `list`, `map`";

// The table also fixes how little is checked: int64 and date keep their text, so "abc" and "soon"
// are accepted, and 9007199254740993, which is 2^53 + 1 and has no exact double, comes through
// unrounded. A float64 may be written as an integer, so 3 becomes 3.0.
TEST(TypedValueReader, ReadsEveryTag) {
  // A value is either an object, with type and value in any order and other keys skipped, or an
  // array of tag and value. Only the object form lets null drop its value. A map is an array of
  // pairs, so the key "a" can occur twice and keep its order. The lower duration bound is written
  // -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the minus is applied.
  run_cases({
      {"unique id", R"({"type":"unique-id","value":"12"})", kAll, TypedValue::unique_id("12"), ""},
      {"int64 text kept", R"({"type":"int64","value":"9007199254740993"})", kAll,
       TypedValue::int64("9007199254740993"), ""},
      {"int64 not checked", R"({"type":"int64","value":"abc"})", kAll, TypedValue::int64("abc"),
       ""},
      {"float64 from an integer", R"({"type":"float64","value":3})", kAll, TypedValue::float64(3.0),
       ""},
      {"float64 negative", R"({"type":"float64","value":-2.5e1})", kAll, TypedValue::float64(-25.0),
       ""},
      {"string, value first", R"({"value":"x","type":"string"})", kAll, TypedValue::string("x"),
       ""},
      {"string with another key", R"({"type":"string","value":"x","note":1})", kAll,
       TypedValue::string("x"), ""},
      {"boolean", R"({"type":"boolean","value":false})", kAll, TypedValue::boolean(false), ""},
      {"date not checked", R"({"type":"date","value":"soon"})", kAll, TypedValue::date("soon"), ""},
      {"timestamp", R"(["timestamp","2024-01-31 10:00:00"])", kAll,
       TypedValue::timestamp("2024-01-31 10:00:00"), ""},
      {"point, keys in any order, extra skipped",
       R"({"type":"point","value":{"lon":10.7,"lat":59.9,"alt":3}})", kAll,
       TypedValue::point(59.9, 10.7), ""},
      {"duration", R"({"type":"duration","value":{"months":1,"days":-2,"seconds":"3.5"}})", kAll,
       TypedValue::duration(1, -2, "3.5"), ""},
      {"duration bounds",
       R"({"type":"duration","value":{"months":-2147483648,"days":2147483647,"seconds":""}})", kAll,
       TypedValue::duration(-2147483647 - 1, 2147483647, ""), ""},
      {"null without value", R"({"type":"null"})", kAll, TypedValue::null(), ""},
      {"null with null", R"({"type":"null","value":null})", kAll, TypedValue::null(), ""},
      {"null array", R"(["null",null])", kAll, TypedValue::null(), ""},
      {"tag as a one-key object", R"({"type":{"boolean":null},"value":true})", kAll,
       TypedValue::boolean(true), ""},
      {"tag as a one-key object over {}", R"({"type":{"boolean":{}},"value":true})", kContent,
       TypedValue::boolean(true), ""},
      {"index tag in the array form", R"([4,true])", kContent, TypedValue::boolean(true), ""},
      {"empty list", R"({"type":"list","value":[]})", kAll, TypedValue::list({}), ""},
      {"nested list of both forms",
       R"({"type":"list","value":[["int64","1"],{"value":[["null",null]],"type":"list"}]})", kAll,
       TypedValue::list({TypedValue::int64("1"), TypedValue::list({TypedValue::null()})}), ""},
      {"map keeps repeated keys in order",
       R"({"type":"map","value":[["a",{"type":"int64","value":"1"}],["a",["null",null]]]})", kAll,
       TypedValue::map({{"a", TypedValue::int64("1")}, {"a", TypedValue::null()}}), ""},
      {"empty map", R"(["map",[]])", kAll, TypedValue::map({}), ""},
  });
}

// Where a text has several faults, the message shows which check comes first. {} lacks both keys
// and reports type; the tag object {"Date":5} reports the unknown name, not the 5;
// {"days":1,"days":1} reports the repeat although months and seconds are absent.
TEST(TypedValueReader, RefusesEveryFault) {
  // Range and kind are separate faults. For months, 2147483648 is one past the i32 maximum and is
  // an invalid value, while 1.0 is an invalid type even though it is whole. For a tag index, 12 is
  // the first past the end and is an invalid value, while -1 is an invalid type. A fault deep in
  // nested lists comes out with the inner message alone, without a path to it.
  run_cases({
      {"int64 as a number", R"({"type":"int64","value":5})", kAll, std::nullopt,
       "invalid type: integer `5`, expected a string"},
      {"float64 as a string", R"({"type":"float64","value":"3"})", kAll, std::nullopt,
       "invalid type: string \"3\", expected f64"},
      {"boolean as a number", R"({"type":"boolean","value":1})", kAll, std::nullopt,
       "invalid type: integer `1`, expected a boolean"},
      {"unique id as null", R"({"type":"unique-id","value":null})", kAll, std::nullopt,
       "invalid type: null, expected a string"},
      {"tag alone in an array", R"(["null"])", kAll, std::nullopt,
       "invalid length 1, expected adjacently tagged enum TypedValue"},
      {"empty array", "[]", kAll, std::nullopt,
       "invalid length 0, expected adjacently tagged enum TypedValue"},
      {"long array in content", R"(["string","a","b"])", kContent, std::nullopt,
       "invalid length 3, expected 2 elements in sequence"},
      {"long array in a tree",
       R"(["string","a","b"])",
       {Input::Tree},
       std::nullopt,
       "invalid length 3, expected fewer elements in array"},
      {"null with a value", R"({"type":"null","value":0})", kAll, std::nullopt,
       "invalid type: integer `0`, expected unit variant TypedValue::Null"},
      {"no value", R"({"type":"string"})", kAll, std::nullopt, "missing field `value`"},
      {"no type", R"({"value":"x"})", kAll, std::nullopt, "missing field `type`"},
      {"empty object", "{}", kAll, std::nullopt, "missing field `type`"},
      {"type twice", R"({"type":"string","type":"string","value":"x"})", kText, std::nullopt,
       "duplicate field `type`"},
      {"value twice before the type", R"({"value":"x","value":"y","type":"string"})", kText,
       std::nullopt, "duplicate field `value`"},
      {"value twice after the type", R"({"type":"string","value":"x","note":1,"value":"y"})", kText,
       std::nullopt, "duplicate field `value`"},
      {"tag object with two keys", R"({"type":{"boolean":null,"int64":null},"value":true})", kAll,
       std::nullopt, "invalid value: map, expected map with a single key"},
      {"tag object with no key", R"({"type":{},"value":true})", kAll, std::nullopt,
       "invalid value: map, expected map with a single key"},
      {"tag object over a value", R"({"type":{"boolean":1},"value":true})", kAll, std::nullopt,
       "invalid type: integer `1`, expected unit"},
      {"tag object over {} in a tree",
       R"({"type":{"boolean":{}},"value":true})",
       {Input::Tree},
       std::nullopt,
       "invalid type: map, expected unit"},
      {"tag a number in the object form", R"({"type":4,"value":true})", kAll, std::nullopt,
       "invalid type: integer `4`, expected string or map"},
      {"tag an index in a tree's array form",
       R"([4,true])",
       {Input::Tree},
       std::nullopt,
       "invalid type: integer `4`, expected variant identifier"},
      {"index tag too large", R"([12,null])", kContent, std::nullopt,
       "invalid value: integer `12`, expected variant index 0 <= i < 12"},
      {"negative index tag", R"([-1,null])", kContent, std::nullopt,
       "invalid type: integer `-1`, expected variant identifier"},
      {"array tag an object", R"([{"null":null},null])", kAll, std::nullopt,
       "invalid type: map, expected variant identifier"},
      {"capitalised tag", R"({"type":"Date","value":"2024-01-31"})", kAll, std::nullopt, kTwelve},
      {"capitalised tag in the array form", R"(["Date","2024-01-31"])", kAll, std::nullopt,
       kTwelve},
      {"tag checked before the value under it", R"({"type":{"Date":5},"value":"x"})", kAll,
       std::nullopt, kTwelve},
      {"not a typed value", "5", kAll, std::nullopt,
       "invalid type: integer `5`, expected adjacently tagged enum TypedValue"},
      {"point as an array", R"({"type":"point","value":[59.9,10.7]})", kAll, std::nullopt,
       "invalid type: sequence, expected struct variant TypedValue::Point"},
      {"point without keys", R"({"type":"point","value":{}})", kAll, std::nullopt,
       "missing field `lat`"},
      {"point without lon", R"({"type":"point","value":{"lat":1}})", kAll, std::nullopt,
       "missing field `lon`"},
      {"point lat a string", R"({"type":"point","value":{"lat":"1","lon":2}})", kAll, std::nullopt,
       "invalid type: string \"1\", expected f64"},
      {"point lat twice", R"({"type":"point","value":{"lat":1,"lat":2,"lon":3}})", kText,
       std::nullopt, "duplicate field `lat`"},
      {"point lon twice", R"({"type":"point","value":{"lat":1,"lon":2,"lon":3}})", kText,
       std::nullopt, "duplicate field `lon`"},
      {"duration not an object", R"({"type":"duration","value":"P1D"})", kAll, std::nullopt,
       "invalid type: string \"P1D\", expected struct variant TypedValue::Duration"},
      {"months too large",
       R"({"type":"duration","value":{"months":2147483648,"days":0,"seconds":"0"}})", kAll,
       std::nullopt, "invalid value: integer `2147483648`, expected i32"},
      {"days too small",
       R"({"type":"duration","value":{"months":0,"days":-2147483649,"seconds":"0"}})", kAll,
       std::nullopt, "invalid value: integer `-2147483649`, expected i32"},
      {"months fractional", R"({"type":"duration","value":{"months":1.0,"days":0,"seconds":"0"}})",
       kAll, std::nullopt, "invalid type: floating point `1.0`, expected i32"},
      {"seconds a number", R"({"type":"duration","value":{"months":1,"days":1,"seconds":3}})", kAll,
       std::nullopt, "invalid type: integer `3`, expected a string"},
      {"no months", R"({"type":"duration","value":{"days":1,"seconds":"0"}})", kAll, std::nullopt,
       "missing field `months`"},
      {"no days", R"({"type":"duration","value":{"months":1,"seconds":"0"}})", kAll, std::nullopt,
       "missing field `days`"},
      {"no seconds", R"({"type":"duration","value":{"months":1,"days":1}})", kAll, std::nullopt,
       "missing field `seconds`"},
      {"days twice", R"({"type":"duration","value":{"days":1,"days":1}})", kText, std::nullopt,
       "duplicate field `days`"},
      {"months twice", R"({"type":"duration","value":{"months":1,"months":1}})", kText,
       std::nullopt, "duplicate field `months`"},
      {"seconds twice", R"({"type":"duration","value":{"seconds":"1","seconds":"1"}})", kText,
       std::nullopt, "duplicate field `seconds`"},
      {"list as an object", R"({"type":"list","value":{}})", kAll, std::nullopt,
       "invalid type: map, expected a sequence"},
      {"list element a number", R"({"type":"list","value":[1]})", kAll, std::nullopt,
       "invalid type: integer `1`, expected adjacently tagged enum TypedValue"},
      {"fault deep in a list", R"(["list",[["list",[["int64",1]]]]])", kAll, std::nullopt,
       "invalid type: integer `1`, expected a string"},
      {"map as an object", R"({"type":"map","value":{"a":{"type":"null"}}})", kAll, std::nullopt,
       "invalid type: map, expected a sequence"},
      {"map entry too short", R"({"type":"map","value":[["a"]]})", kAll, std::nullopt,
       "invalid length 1, expected a tuple of size 2"},
      {"map entry empty", R"({"type":"map","value":[[]]})", kAll, std::nullopt,
       "invalid length 0, expected a tuple of size 2"},
      {"map entry too long in content", R"({"type":"map","value":[["a",["null",null],1]]})",
       kContent, std::nullopt, "invalid length 3, expected 2 elements in sequence"},
      {"map entry too long in a tree",
       R"({"type":"map","value":[["a",["null",null],1]]})",
       {Input::Tree},
       std::nullopt,
       "invalid length 3, expected fewer elements in array"},
      {"map entry not an array", R"({"type":"map","value":[{"a":1}]})", kAll, std::nullopt,
       "invalid type: map, expected a tuple of size 2"},
      {"map key a number", R"({"type":"map","value":[[1,["null",null]]]})", kAll, std::nullopt,
       "invalid type: integer `1`, expected a string"},
      {"map value not typed", R"({"type":"map","value":[["a",1]]})", kAll, std::nullopt,
       "invalid type: integer `1`, expected adjacently tagged enum TypedValue"},
  });
}

TEST(TypedValueReader, ReadsListsOptionalsAndPayloads) {
  auto list = json::parse_content(R"([{"type":"null"},["string","a"]])");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(deserialize_typed_value_list_from_content(*list),
            (std::vector<TypedValue>{TypedValue::null(), TypedValue::string("a")}));
  auto not_list = json::parse_content(R"({"type":"null"})");
  ASSERT_TRUE(not_list.has_value());
  auto refused = deserialize_typed_value_list_from_content(*not_list);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "invalid type: map, expected a sequence");

  // JSON null means no typed value at all, while {"type":"null"} is a typed value that is null;
  // the two must stay distinct.
  for (const auto& [text, expected] :
       std::vector<std::pair<std::string, std::optional<TypedValue>>>{
           {"null", std::nullopt}, {R"({"type":"null"})", TypedValue::null()}}) {
    SCOPED_TRACE(text);
    auto content = json::parse_content(text);
    ASSERT_TRUE(content.has_value());
    json::ContentSource source(*content, json::InputKind::Content);
    auto read = read_optional_typed_value(source);
    // This speaks of the decode, not of the optional inside it: for the text null the decode
    // succeeds and *read is std::nullopt.
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, expected);
  }

  auto payload = json::parse_content(R"({"lat":1,"lon":2})");
  ASSERT_TRUE(payload.has_value());
  EXPECT_EQ(deserialize_typed_value_payload_from_content(TypedValueType::Point, *payload),
            TypedValue::point(1, 2));
  // Index 9 is null in kTwelve's order, but a tree refuses an index as a tag. The rule holds here
  // too, for a value nested in a map entry whose outer tag came from the caller.
  auto tree = json::parse_value(R"([["k",[9,null]]])");
  ASSERT_TRUE(tree.has_value());
  auto from_tree = deserialize_typed_value_payload_from_value(TypedValueType::Map, *tree);
  ASSERT_FALSE(from_tree.has_value());
  EXPECT_EQ(from_tree.error().text(), "invalid type: integer `9`, expected variant identifier");
}

TEST(TypedValueReader, ReadsFromTextWithPositions) {
  // The value comes before its type, so when lat and lon are met the tag that gives them meaning
  // has not been read yet.
  auto value = json::decode_text<TypedValue>(R"({"value":{"lat":1,"lon":2},"type":"point"})");
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_EQ(*value, TypedValue::point(1, 2));
  // Decoding straight from text adds a position, which the messages from buffered input lack.
  // Counting from 1, the number 5 is at column 26 and the closing brace at 27, so the reported
  // column lies just past the faulty value.
  auto refused = json::decode_text<std::vector<TypedValue>>(R"([{"type":"int64","value":5}])");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "invalid type: integer `5`, expected a string at line 1 column 27");
}

TEST(TypedValueReader, MatchesTagNames) {
  EXPECT_EQ(visit_typed_value_type_variant("unique-id"), TypedValueType::UniqueId);
  EXPECT_EQ(visit_typed_value_type_variant("map"), TypedValueType::Map);
  EXPECT_EQ(visit_typed_value_type_variant_bytes("duration"), TypedValueType::Duration);
  // Matching is case-sensitive, so "Date" is unknown although date exists, with the same message
  // the table expects for a capitalised tag.
  auto bad = visit_typed_value_type_variant("Date");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), kTwelve);
}

}  // namespace
}  // namespace typed_value_reader_tests
}  // namespace tarnel::server
