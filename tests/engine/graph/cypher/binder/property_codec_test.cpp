/*
 * Checks both directions of a property codec with tables: decode_codec_value turns a text into a
 * value, and encode_result_cell turns a value back into a text. Each direction is tried on the
 * three codec shapes, which are a prefix with a value type, a dictionary, and a regex with a
 * template. Both functions return an optional that is empty when the codec does not apply, and
 * shown() turns either outcome into one string so that a single comparison covers both.
 */
#include "engine/graph/cypher/binder/property_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/ast/render.h"

namespace tarnel::engine::cypher {
namespace property_codec_tests {
namespace {

// The type decides how the text after the prefix is read when decoding, and which kind of value is
// taken when encoding.
PropertyCodec prefix_codec(std::string prefix, PropertyCodec::ValueType type) {
  return PropertyCodec{"id", PropertyCodec::Prefix{std::move(prefix), type}};
}

// Decoding and encoding have separate patterns and templates. Leaving out the encode pair gives a
// codec that can decode but encodes nothing.
PropertyCodec regex_codec(std::string decode, std::string decode_template,
                          std::optional<std::string> encode = std::nullopt,
                          std::string encode_template = {}) {
  PropertyCodec::Regex r;
  // The compile result is dereferenced unchecked, so the patterns passed in have to be valid
  // regexes.
  r.decode_pattern = *compile_regex(decode);
  r.decode_template = std::move(decode_template);
  if (encode) r.encode_pattern = *compile_regex(*encode);
  r.encode_template = std::move(encode_template);
  return PropertyCodec{"id", std::move(r)};
}

// "none" for no change, else the value's rendering.
std::string shown(const std::optional<Value>& v) { return v ? debug_string(*v) : "none"; }

// The expected text is the debug rendering, which carries the type: Int64(42) and String("42") are
// different results even though the digits agree.
struct Case {
  const char* name;
  PropertyCodec codec;
  Value input;
  const char* expected;
};

// Integer range is checked at both ends: 9223372036854775808 is one above the largest 64-bit
// signed value and gives none, while the same digits with a minus sign are exactly the smallest
// and decode. For regexes, the match found first must cover the whole text: a|ab on "ab" matches
// just "a", so the result is none although the other alternative would fit. In templates $$ gives
// a dollar sign and a group that is absent or unknown gives nothing, so ${y}$$$2<$3> on "2024-05"
// becomes 2024, $, 05 and <>.
TEST(PropertyCodec, DecodesOnlyTextsTheCodecReads) {
  using T = PropertyCodec::ValueType;
  // A dictionary holds one map for each direction. Decoding reads to_value, so only that map is
  // filled here.
  PropertyCodec::Dictionary dictionary;
  dictionary.to_value.emplace("gold", Value::int64(3));
  const Case cases[] = {
      {"integer", prefix_codec("user:", T::Integer), Value::string("user:42"), "Int64(42)"},
      {"integer with a plus", prefix_codec("user:", T::Integer), Value::string("user:+7"),
       "Int64(7)"},
      {"minus zero", prefix_codec("user:", T::Integer), Value::string("user:-0"), "Int64(0)"},
      {"nothing after the prefix", prefix_codec("user:", T::Integer), Value::string("user:"),
       "none"},
      {"a lone sign", prefix_codec("user:", T::Integer), Value::string("user:-"), "none"},
      {"another character", prefix_codec("user:", T::Integer), Value::string("user:4x"), "none"},
      {"beyond 64 bits", prefix_codec("user:", T::Integer),
       Value::string("user:9223372036854775808"), "none"},
      {"the smallest integer", prefix_codec("user:", T::Integer),
       Value::string("user:-9223372036854775808"), "Int64(-9223372036854775808)"},
      {"another prefix", prefix_codec("user:", T::Integer), Value::string("member:42"), "none"},
      {"not a text", prefix_codec("user:", T::Integer), Value::int64(42), "none"},
      {"float", prefix_codec("t:", T::Float), Value::string("t:2.5"), "Float64(2.5)"},
      {"float with a plus and an exponent", prefix_codec("t:", T::Float), Value::string("t:+1e3"),
       "Float64(1000.0)"},
      {"float word", prefix_codec("t:", T::Float), Value::string("t:-inf"), "Float64(-inf)"},
      {"float that does not parse", prefix_codec("t:", T::Float), Value::string("t:2.5x"), "none"},
      {"float after two signs", prefix_codec("t:", T::Float), Value::string("t:+-2"), "none"},
      {"text", prefix_codec("name:", T::String), Value::string("name:Ada"), "String(\"Ada\")"},
      {"dictionary hit", PropertyCodec{"level", dictionary}, Value::string("gold"), "Int64(3)"},
      {"dictionary miss", PropertyCodec{"level", dictionary}, Value::string("tin"), "none"},
      {"empty dictionary", PropertyCodec{"level", PropertyCodec::Dictionary{}},
       Value::string("gold"), "none"},
      {"regex over the whole text", regex_codec("u-(\\d+)", "$1"), Value::string("u-42"),
       "String(\"42\")"},
      {"regex matching only part of the text", regex_codec("u-(\\d+)", "$1"),
       Value::string("u-42x"), "none"},
      {"regex matching later in the text", regex_codec("u-(\\d+)", "$1"), Value::string("xu-42"),
       "none"},
      {"the leftmost match decides, not a full match", regex_codec("a|ab", "[$0]"),
       Value::string("ab"), "none"},
      {"named group, literal dollar and an absent group",
       regex_codec("(?P<y>\\d{4})-(\\d\\d)(x)?", "${y}$$$2<$3>"), Value::string("2024-05"),
       "String(\"2024$05<>\")"},
      {"unknown group gives empty text", regex_codec("(a)", "$7${nope}|$1"), Value::string("a"),
       "String(\"|a\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(decode_codec_value(c.codec, c.input)), c.expected);
  }
}

// A cell is encoded only if its kind fits the codec, with no conversion: the integer 2 is refused
// by a float codec and the text "42" by an integer codec, while a unique id counts as an integer.
// A whole float is written without a decimal point, so 2.0 becomes "t:2". Regex encoding takes
// texts only and again needs a match over the whole text, so "42a" gives none.
TEST(PropertyCodec, EncodesOnlyCellsOfTheCodecsKind) {
  using T = PropertyCodec::ValueType;
  PropertyCodec::Dictionary dictionary;
  // The key is a typed value, so int64 1 finds "one" while float64 1.0 misses.
  dictionary.to_text.emplace(Value::int64(1), "one");
  const Case cases[] = {
      {"integer", prefix_codec("user:", T::Integer), Value::int64(42), "String(\"user:42\")"},
      {"unique id", prefix_codec("user:", T::Integer), Value::unique_id(9), "String(\"user:9\")"},
      {"negative integer", prefix_codec("user:", T::Integer), Value::int64(-3),
       "String(\"user:-3\")"},
      {"a float is not an integer", prefix_codec("user:", T::Integer), Value::float64(42.5),
       "none"},
      {"a text is not an integer", prefix_codec("user:", T::Integer), Value::string("42"), "none"},
      {"integral float", prefix_codec("t:", T::Float), Value::float64(2.0), "String(\"t:2\")"},
      {"fractional float", prefix_codec("t:", T::Float), Value::float64(0.1), "String(\"t:0.1\")"},
      {"an integer is not a float", prefix_codec("t:", T::Float), Value::int64(2), "none"},
      {"text", prefix_codec("name:", T::String), Value::string("Ada"), "String(\"name:Ada\")"},
      {"null stays", prefix_codec("name:", T::String), Value::null(), "none"},
      {"dictionary by value equality", PropertyCodec{"level", dictionary}, Value::int64(1),
       "String(\"one\")"},
      {"the float 1.0 is not the integer 1", PropertyCodec{"level", dictionary},
       Value::float64(1.0), "none"},
      {"regex without an encoding pair", regex_codec("(.*)", "$1"), Value::string("42"), "none"},
      {"regex encoding", regex_codec("u-(\\d+)", "$1", "(\\d+)", "u-$1"), Value::string("42"),
       "String(\"u-42\")"},
      {"regex encoding of a partial match", regex_codec("u-(\\d+)", "$1", "(\\d+)", "u-$1"),
       Value::string("42a"), "none"},
      {"regex encoding of a number", regex_codec("u-(\\d+)", "$1", "(\\d+)", "u-$1"),
       Value::int64(42), "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(encode_result_cell(c.codec, c.input)), c.expected);
  }
}

}  // namespace
}  // namespace property_codec_tests
}  // namespace tarnel::engine::cypher
