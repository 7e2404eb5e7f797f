/*
 * Pins down, word for word, the error texts used when JSON decoding fails. The three tests call
 * the message builders directly and parse nothing, so a mismatch points at wording rather than at
 * decoding. Two tests run tables whose case name goes into SCOPED_TRACE, which ties a failure to
 * its row; the third compares the phrases for the expected side one by one.
 */
#include "engine/base/json/messages.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tarnel::engine::json {
namespace messages_tests {
namespace {

// The list of known names is worded by its length: none gives "there are no fields", one gives the
// bare name, two are joined by "or", and three are introduced by "one of" and separated by commas.
// Fields and variants share this scheme and differ in the noun.
TEST(Messages, Templates) {
  const std::vector<std::string> none;
  const std::vector<std::string> one{"a"};
  const std::vector<std::string> two{"a", "b"};
  const std::vector<std::string> three{"a", "b", "c"};
  struct Case {
    const char* name;
    std::string got;
    const char* expected;
  };
  const Case cases[] = {
      {"missing", missing_field("revision").text(), "missing field `revision`"},
      {"duplicate", duplicate_field("kind").text(), "duplicate field `kind`"},
      {"unknown field, one name", unknown_field("x", one).text(),
       "unknown field `x`, expected `a`"},
      {"unknown field, two names", unknown_field("x", two).text(),
       "unknown field `x`, expected `a` or `b`"},
      {"unknown field, three names", unknown_field("x", three).text(),
       "unknown field `x`, expected one of `a`, `b`, `c`"},
      {"unknown field, no fields", unknown_field("x", none).text(),
       "unknown field `x`, there are no fields"},
      {"unknown variant", unknown_variant("X", three).text(),
       "unknown variant `X`, expected one of `a`, `b`, `c`"},
      {"unknown variant, none", unknown_variant("X", none).text(),
       "unknown variant `X`, there are no variants"},
      {"invalid type", invalid_type(Unexpected::null(), "unit").text(),
       "invalid type: null, expected unit"},
      {"invalid value",
       invalid_value(Unexpected::unsigned_integer(2), expect::variant_index(2)).text(),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"invalid length", invalid_length(3, expect::elements_in_sequence(1)).text(),
       "invalid length 3, expected 1 element in sequence"},
      {"with position", DecodeError{"expected value", 2, 7}.text(),
       "expected value at line 2 column 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(Messages, FoundValues) {
  struct Case {
    const char* name;
    Unexpected found;
    const char* expected;
  };
  const Case cases[] = {
      {"null", Unexpected::null(), "null"},
      {"true", Unexpected::boolean(true), "boolean `true`"},
      {"false", Unexpected::boolean(false), "boolean `false`"},
      {"unsigned", Unexpected::unsigned_integer(18446744073709551615ull),
       "integer `18446744073709551615`"},
      {"signed", Unexpected::signed_integer(std::numeric_limits<std::int64_t>::min()),
       "integer `-9223372036854775808`"},
      {"fraction", Unexpected::floating(1.5), "floating point `1.5`"},
      {"whole float", Unexpected::floating(3.0), "floating point `3.0`"},
      {"string", Unexpected::string("age"), "string \"age\""},
      {"string escapes", Unexpected::string(std::string("q\"b\\n\nt\t\x01", 9)),
       "string \"q\\\"b\\\\n\\nt\\t\\u{1}\""},
      {"sequence", Unexpected::sequence(), "sequence"},
      {"map", Unexpected::map(), "map"},
      {"unit variant", Unexpected::unit_variant(), "unit variant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found.text(), c.expected);
  }
}

// The noun follows the count: a length of 1 gives "1 element", while 2, 3 and 4 give "elements".
// Variants are named as enumeration::variant.
TEST(Messages, ExpectedForms) {
  EXPECT_EQ(expect::record("Catalog"), "struct Catalog");
  EXPECT_EQ(expect::record_length("SavedView", 3), "struct SavedView with 3 elements");
  EXPECT_EQ(expect::record_length("SlotRequest", 1), "struct SlotRequest with 1 element");
  EXPECT_EQ(expect::record_variant("BookmarkMember", "Key"), "struct variant BookmarkMember::Key");
  EXPECT_EQ(expect::record_variant_length("PropRange", "NumericMinMax", 2),
            "struct variant PropRange::NumericMinMax with 2 elements");
  EXPECT_EQ(expect::internally_tagged("FieldRef"), "internally tagged enum FieldRef");
  EXPECT_EQ(expect::adjacently_tagged("TypedValue"), "adjacently tagged enum TypedValue");
  EXPECT_EQ(expect::tuple(3), "a tuple of size 3");
  EXPECT_EQ(expect::elements_in_sequence(4), "4 elements in sequence");
}

}  // namespace
}  // namespace messages_tests
}  // namespace tarnel::engine::json
