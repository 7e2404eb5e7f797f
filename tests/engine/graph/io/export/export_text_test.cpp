/*
 * Checks the text helpers for exported documents: a single value as JSON text, JSON strings with
 * and without repair of ill-formed UTF-8, CSV field quoting and XML escaping. The tests run tables
 * of named inputs through a helper and compare exact bytes. The append functions add to a string
 * the caller owns, and their _utf8 forms return how many sequences they replaced. XML escaping is
 * the one helper here whose result may be an error, which then holds a message in place of the
 * text.
 */
#include "engine/graph/io/export/export_text.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/datatypes/calendar.h"
#include "engine/datatypes/value_text.h"

namespace tarnel::engine {
namespace export_text_tests {
namespace {

struct ValueCase {
  std::string name;
  Value value;
  std::string expected;
};

// Dereferences the result of make_date without a check, so it may be called only with dates that
// exist.
Date date_of(std::int64_t y, unsigned m, unsigned d) { return *make_date(y, m, d); }

TEST(ExportValueText, EveryKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Date day = date_of(2024, 1, 2);
  // Scalars are written bare, while list members carry a tag with their kind, such as {"Int64":1}.
  // JSON has no notation for NaN or infinity, so both become null, also inside a point. Floats are
  // spelled out without an exponent, and an integral one loses its fraction: 2.0 gives 2. A
  // timestamp's fraction takes 3, 6 or 9 digits, the fewest that hold it: 500000000 ns gives .500,
  // 1000 ns gives .000001 and 7 ns gives .000000007.
  const std::vector<ValueCase> cases = {
      {"int", Value::int64(42), "42"},
      {"negative int", Value::int64(-7), "-7"},
      {"unique id", Value::unique_id(4000000000u), "4000000000"},
      {"node ref", Value::node_ref(12), "12"},
      {"integral float", Value::float64(2.0), "2"},
      {"tenth", Value::float64(0.1), "0.1"},
      {"small float", Value::float64(0.00000015), "0.00000015"},
      {"large float", Value::float64(1e21), "1000000000000000000000"},
      {"negative zero", Value::float64(-0.0), "-0"},
      {"nan", Value::float64(nan), "null"},
      {"infinity", Value::float64(-inf), "null"},
      {"string escapes", Value::string("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\""},
      {"control char", Value::string("\x01"), "\"\\u0001\""},
      {"unescaped", Value::string("é/\x7f"), "\"é/\x7f\""},
      {"true", Value::boolean(true), "true"},
      {"false", Value::boolean(false), "false"},
      {"null", Value::null(), "null"},
      {"date", Value::date_time(day), "\"2024-01-02\""},
      {"date year 10000", Value::date_time(date_of(10000, 1, 1)), "\"+10000-01-01\""},
      {"date year -1", Value::date_time(date_of(-1, 1, 1)), "\"-0001-01-01\""},
      {"timestamp", Value::timestamp(*make_timestamp(day, 3, 4, 5)), "\"2024-01-02T03:04:05\""},
      {"timestamp millis", Value::timestamp(*make_timestamp(day, 3, 4, 5, 500000000)),
       "\"2024-01-02T03:04:05.500\""},
      {"timestamp micros", Value::timestamp(*make_timestamp(day, 3, 4, 5, 1000)),
       "\"2024-01-02T03:04:05.000001\""},
      {"timestamp nanos", Value::timestamp(*make_timestamp(day, 3, 4, 5, 7)),
       "\"2024-01-02T03:04:05.000000007\""},
      {"point", Value::point(55.5, 12.0), "{\"lat\":55.5,\"lon\":12}"},
      {"point nan", Value::point(nan, 1.25), "{\"lat\":null,\"lon\":1.25}"},
      {"duration", Value::duration({-1, 2, 3000000000LL}),
       "{\"months\":-1,\"days\":2,\"seconds\":3000000000}"},
      {"list", Value::list({Value::int64(1), Value::string("a")}),
       "{\"List\":[{\"Int64\":1},{\"String\":\"a\"}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(export_value_text(c.value), c.expected);
  }
}

// Below 1e15 floats take the standard library's shortest fixed form; it must agree with the
// general shortest text everywhere, the boundary and the smallest magnitudes included.
TEST(ExportValueText, FloatsMatchShortestText) {
  // 1e15 - 1 and 9.5e14 lie below the boundary, 1e15 and 1e15 + 2 do not. 9007199254740993 is 2^53
  // + 1, which a double cannot hold, so it is stored as 9007199254740992. 5e-324 * 3 is three
  // times the smallest subnormal.
  const std::vector<double> values = {0.1,
                                      1.0 / 3.0,
                                      123456.789,
                                      999999999999999.9,
                                      1e15,
                                      1e15 - 1,
                                      1e15 + 2,
                                      9.5e14,
                                      4.9e-324,
                                      2.2250738585072014e-308,
                                      1e-7,
                                      0.00001,
                                      2.5,
                                      -7.25,
                                      1.7976931348623157e308,
                                      9007199254740993.0,
                                      123456789012345680.0,
                                      5e-324 * 3};
  for (double x : values) {
    for (double v : {x, -x}) {
      SCOPED_TRACE(shortest_float_text(v));
      EXPECT_EQ(export_value_text(Value::float64(v)), shortest_float_text(v));
    }
  }
}

// The JSON document's strings: each ill-formed sequence (its maximal subpart) becomes one U+FFFD,
// as Python's and browsers' decoders read it; the plain form copies such bytes.
TEST(AppendJsonString, ReplacesIllFormedUtf8) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
    std::uint64_t replaced;
  };
  // U+FFFD in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // A truncated sequence counts once as long as its bytes are a valid beginning: E2 82 before "x"
  // gives one replacement. When the second byte can't follow the first, each byte counts alone. C0
  // starts no valid sequence, so C0 80 gives 2; ED allows only 80 to 9F next, so ED A0 80 gives 3;
  // F4 allows only 80 to 8F, so F4 90 80 80 gives 4.
  const std::vector<Case> cases = {
      {"valid text untouched", "\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8",
       "\"\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8\"", 0},
      {"stray byte",
       "a\xFF"
       "b",
       "\"a" + r + "b\"", 1},
      {"lone continuation", "\x80", "\"" + r + "\"", 1},
      {"cut two-byte", "\xC3", "\"" + r + "\"", 1},
      {"cut three-byte is one subpart", "\xE2\x82x", "\"" + r + "x\"", 1},
      {"cut four-byte is one subpart", "\xF0\x9F\x98", "\"" + r + "\"", 1},
      {"overlong", "\xC0\x80", "\"" + r + r + "\"", 2},
      {"surrogate", "\xED\xA0\x80", "\"" + r + r + r + "\"", 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\"" + r + r + r + r + "\"", 4},
      {"escapes around", "\x01\xFE\"\n", "\"\\u0001" + r + "\\\"\\n\"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The leading bracket shows that the function appends and leaves earlier content alone.
    std::string out = "[";
    EXPECT_EQ(append_json_string_utf8(out, c.input), c.replaced);
    EXPECT_EQ(out, "[" + c.expected);
    // The plain form still escapes control characters and quotes, so it equals the quoted input
    // only for cases that have none of them.
    if (c.input.find_first_of("\x01\"\n") == std::string::npos) {
      std::string raw;
      append_json_string(raw, c.input);
      EXPECT_EQ(raw, "\"" + c.input + "\"");
    }
  }
}

TEST(AppendExportValueText, ReplacesInsideNestedValues) {
  std::string out;
  // One ill-formed byte in each member: the returned count is the sum over the whole nested value,
  // 1 + 1 = 2.
  const Value list = Value::list({Value::string("a\xFF"), Value::string("\xC3")});
  EXPECT_EQ(append_export_value_text_utf8(out, list), 2u);
  EXPECT_EQ(out, "{\"List\":[{\"String\":\"a\xEF\xBF\xBD\"},{\"String\":\"\xEF\xBF\xBD\"}]}");
  std::string raw;
  append_export_value_text(raw, list);
  EXPECT_EQ(raw, "{\"List\":[{\"String\":\"a\xFF\"},{\"String\":\"\xC3\"}]}");
}

TEST(CsvQuoteField, QuotesOnlyWhatNeedsIt) {
  // A comma, a double quote, a line feed or a carriage return leads to quoting; spaces at the ends
  // and an empty field do not. Quotes inside are doubled, so a lone quote becomes four: the outer
  // pair and the doubled one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"  spaced  ", "  spaced  "},
      {"", ""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"plain", "plain"},
      {"\"x\"", "\"\"\"x\"\"\""},
      {"\"", "\"\"\"\""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(csv_quote_field(input), expected);
  }
}

TEST(EscapeXmlText, EscapesAndRefuses) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;  // the escaped text, or the refusal message
    bool refused = false;
  };
  // Tab, line feed and return become references because an XML parser turns raw ones in attribute
  // values into spaces. An ill-formed sequence is refused under the value of its first byte, so E2
  // 82 is reported as U+00E2. U+0000 is built with a count, since a literal would end at the zero
  // byte.
  const std::vector<Case> cases = {
      {"markup", "a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
      {"quote and gt", "\"x\">", "&quot;x&quot;&gt;"},
      {"tab", "\t", "&#9;"},
      {"line feed and return", "\n\r", "&#10;&#13;"},
      {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"last bmp before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"U+0001", "ok\x01", "XML export cannot represent character U+0001", true},
      {"U+000B", "\x0B", "XML export cannot represent character U+000B", true},
      {"U+0000", std::string(1, '\0'), "XML export cannot represent character U+0000", true},
      {"U+FFFE", "\xEF\xBF\xBE", "XML export cannot represent character U+FFFE", true},
      {"U+FFFF", "\xEF\xBF\xBF", "XML export cannot represent character U+FFFF", true},
      {"first refusal wins", "\x1F\x01", "XML export cannot represent character U+001F", true},
      {"stray byte", "a\xFF", "XML export cannot represent character U+00FF", true},
      {"cut sequence", "ab\xE2\x82", "XML export cannot represent character U+00E2", true},
      // Some readers fold these three into line feeds and spaces when they come raw.
      {"next line",
       "a\xC2\x85"
       "b",
       "a&#133;b"},
      {"line separator", "\xE2\x80\xA8", "&#8232;"},
      {"paragraph separator", "x\xE2\x80\xA9", "x&#8233;"},
      {"neighbours of the separators", "\xC2\x84\xE2\x80\xA7\xE2\x80\xAA",
       "\xC2\x84\xE2\x80\xA7\xE2\x80\xAA"},
      {"runs around references", "long plain run <\xC3\xA9> and \xE2\x80\xA8 more",
       "long plain run &lt;\xC3\xA9&gt; and &#8232; more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = escape_xml_text(c.input);
    if (c.refused) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.expected);
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, c.expected);
    }
  }
}

}  // namespace
}  // namespace export_text_tests
}  // namespace tarnel::engine
