/*
 * Checks the JSON reader from text to result: exact syntax errors with their positions, the kind
 * chosen for a number, string unescaping and the nesting limit. It also contrasts the two trees
 * the reader can build, a value tree with unique keys and a content tree that keeps repeated keys
 * in order. The writer serves as the measuring tool, since trees are compared through their
 * written text, and a final round trip ties reader and writer together.
 */
#include "engine/base/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/base/json/writer.h"

namespace tarnel::engine::json {
namespace reader_tests {
namespace {

// Accepted input is returned as "ok: " plus the written value, so a case that should have failed
// shows in the mismatch what was read.
std::string error_text(std::string_view text) {
  auto v = parse_value(text);
  if (v) return "ok: " + to_json_text(*v);
  return v.error().text();
}

TEST(Reader, SyntaxMessagesWithPositions) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Lines count from 1 and columns count bytes, so empty input ends at column 0. An unexpected
  // byte is reported at its own column: in "[1 2]" the 2 is column 4. Some errors surface later
  // than their cause: the invalid UTF-8 byte sits in column 2 but is reported at the closing
  // quote, column 3. The short hex escape has fewer than four bytes left, so it counts as end of
  // input rather than a bad digit.
  const Case cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 0"},
      {"open list", "[", "EOF while parsing a list at line 1 column 1"},
      {"open list after element", "[1,", "EOF while parsing a value at line 1 column 3"},
      {"open object", "{", "EOF while parsing an object at line 1 column 1"},
      {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
      {"missing list separator", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"missing object separator", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"object ends after key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"literal cut short", "tru", "EOF while parsing a value at line 1 column 3"},
      {"literal misspelled", "trux", "expected ident at line 1 column 4"},
      {"null misspelled", "[nul]", "expected ident at line 1 column 5"},
      {"trailing comma in list", "[1,]", "trailing comma at line 1 column 4"},
      {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
      {"no value", "x", "expected value at line 1 column 1"},
      {"no value in list", "[,1]", "expected value at line 1 column 2"},
      {"invalid escape", "\"\\x\"", "invalid escape at line 1 column 3"},
      {"escape at end", "\"\\", "EOF while parsing a string at line 1 column 2"},
      {"control character", "\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"lone trailing surrogate", "\"\\udc00\"",
       "lone leading surrogate in hex escape at line 1 column 7"},
      {"leading surrogate then text", "\"\\ud800\"",
       "unexpected end of hex escape at line 1 column 8"},
      {"leading surrogate then other escape", "\"\\ud800\\n\"",
       "unexpected end of hex escape at line 1 column 9"},
      {"leading surrogate then non-surrogate", "\"\\ud800\\u0041\"",
       "lone leading surrogate in hex escape at line 1 column 13"},
      {"short hex escape", "\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"bad hex digit", "\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"invalid UTF-8", "\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"lone minus", "-", "EOF while parsing a value at line 1 column 1"},
      {"minus letter", "-a", "invalid number at line 1 column 2"},
      {"point at end", "1.", "EOF while parsing a value at line 1 column 2"},
      {"point without digits", "1.e5", "invalid number at line 1 column 3"},
      {"exponent at end", "1e", "EOF while parsing a value at line 1 column 2"},
      {"exponent without digits", "1e+x", "invalid number at line 1 column 4"},
      {"number out of range", "1e400", "number out of range at line 1 column 5"},
      {"long integer out of range", "-" + std::string(400, '9'),
       "number out of range at line 1 column 401"},
      {"trailing characters", "[1] x", "trailing characters at line 1 column 5"},
      {"second document", "{} {}", "trailing characters at line 1 column 4"},
      {"lines are counted", "[\n1,\n  x]", "expected value at line 3 column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_text(c.input), c.expected);
  }
}

TEST(Reader, NumbersKeepTheirKind) {
  struct Case {
    const char* name;
    const char* input;
    Number expected;
  };
  // Integers without a sign are kept as u64 and negative ones as i64 as long as they fit; one step
  // outside either range falls back to double. A point or an exponent makes a double even for a
  // whole value. "-0" is also a double, since an integer cannot hold the sign. Underflow gives
  // zero, whereas overflow such as 1e400 is an error.
  const Case cases[] = {
      {"zero", "0", Number::from_u64(0)},
      {"u64 max", "18446744073709551615", Number::from_u64(18446744073709551615ull)},
      {"beyond u64", "18446744073709551616", Number::from_f64(18446744073709551616.0)},
      {"i64 min", "-9223372036854775808",
       Number::from_i64(std::numeric_limits<std::int64_t>::min())},
      {"below i64", "-9223372036854775809", Number::from_f64(-9223372036854775809.0)},
      {"negative zero integer", "-0", Number::from_f64(-0.0)},
      {"whole float", "1.0", Number::from_f64(1.0)},
      {"exponent", "25E-1", Number::from_f64(2.5)},
      {"underflow is zero", "1e-400", Number::from_f64(0.0)},
      {"negative", "-17", Number::from_i64(-17)},
      {"fraction", "0.1", Number::from_f64(0.1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = parse_value(c.input);
    ASSERT_TRUE(v) << v.error().text();
    ASSERT_TRUE(v->is_number());
    EXPECT_EQ(v->as_number(), c.expected);
  }
  auto negative_zero = parse_value("-0");
  // Floating-point equality cannot tell -0.0 from 0.0, so the table row alone would not prove that
  // the sign survives.
  EXPECT_TRUE(std::signbit(negative_zero->as_number().f64()));
}

// Gives depth opening brackets and as many closing ones: nested(2) is [[]], with an empty list
// innermost.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Reader, NestingLimitIs127Levels) {
  EXPECT_TRUE(parse_value(nested(127)));
  EXPECT_EQ(error_text(nested(128)), "recursion limit exceeded at line 1 column 128");
  // One level more gives the same column, which shows that reading stops at the 128th opening
  // bracket instead of going on to the end.
  EXPECT_EQ(error_text(nested(129)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  objects += "1";
  for (int i = 0; i < 128; ++i) objects += "}";
  // Objects count against the same limit as lists. The comparison takes the first 24 characters,
  // which is the message without its position.
  EXPECT_EQ(error_text(objects).substr(0, 24), "recursion limit exceeded");
  // Content and skipped values keep the same limit.
  EXPECT_TRUE(parse_content(nested(127)));
  EXPECT_FALSE(parse_content(nested(128)));
  // The text is held in a named string so that it stays alive while the Reader works on it.
  const std::string too_deep = nested(128);
  Reader reader(too_deep);
  EXPECT_EQ(reader.skip_value().error().message, "recursion limit exceeded");
  const std::string deepest = nested(127);
  Reader ok(deepest);
  EXPECT_TRUE(ok.skip_value());
}

TEST(Reader, StringsUnescape) {
  struct Case {
    const char* name;
    const char* input;
    std::string expected;
  };
  // The surrogate pair combines to U+1F600, four bytes in UTF-8. The expected text for the nul
  // escape needs its explicit length of 3, because a plain literal would end at the zero byte. The
  // last case mixes raw runs with escapes, so text before and after an escape must both be kept.
  const Case cases[] = {
      {"plain", R"("abc")", "abc"},
      {"short escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"bmp escape", R"("\u00e9")", "\xc3\xa9"},
      {"surrogate pair", R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"nul escape", R"("a\u0000b")", std::string("a\0b", 3)},
      {"raw UTF-8", "\"\xc3\xa9\"", "\xc3\xa9"},
      {"escapes after raw text", R"("ab\ncd\tef")", "ab\ncd\tef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = parse_value(c.input);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->as_string(), c.expected);
  }
}

TEST(Reader, ValueTreeKeepsTheLastOfARepeatedKey) {
  auto v = parse_value(R"( {"b":1, "a":2, "b":3} )");
  ASSERT_TRUE(v);
  // The keys come out sorted, a before b, although b was first in the text; the value 1 is gone.
  EXPECT_EQ(to_json_text(*v), R"({"a":2,"b":3})");
}

TEST(Reader, ContentKeepsOrderAndRepeatedKeys) {
  auto c = parse_content(R"({"b":1,"a":[true,null,"x",-2,0.5],"b":3})");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->entries().size(), 3u);
  EXPECT_EQ(c->entries()[0].first, "b");
  EXPECT_EQ(c->entries()[1].first, "a");
  EXPECT_EQ(c->entries()[2].first, "b");
  EXPECT_EQ(c->entries()[1].second.elements().size(), 5u);
  // Converting to a value tree is where the repeated key collapses: b keeps 3, and the entries
  // take key order.
  EXPECT_EQ(to_json_text(c->to_value()), R"({"a":[true,null,"x",-2,0.5],"b":3})");
  // Going the other way cannot restore the order of the text. The value tree has already sorted
  // its keys, so a comes first although b was written first.
  EXPECT_EQ(Content::from_value(*parse_value(R"({"b":1,"a":2})")).entries()[0].first, "a");
}

TEST(Reader, WrittenTreesReadBack) {
  // The text must already be in the writer's own form for the comparison to hold: sorted keys, no
  // spaces, a plus sign in 1e+300 and short escapes where they exist. The value of d is the
  // largest u64, which would lose digits if it passed through a double.
  const char* text =
      R"({"a":[1,-2,2.5,1e+300,"x\n\u0001",true,false,null,{}],"b":{"c":[]},"d":18446744073709551615})";
  auto v = parse_value(text);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(to_json_text(*v), text);
}

}  // namespace
}  // namespace reader_tests
}  // namespace tarnel::engine::json
