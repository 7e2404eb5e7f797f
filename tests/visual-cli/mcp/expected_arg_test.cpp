/*
 * Parses JSON texts into buffered content and checks what deserialize_expected_arg_from_content
 * makes of it. One table drives one loop, and a row ends either in an ExpectedArg that must match
 * or in a refusal whose whole text must match. Objects are read by key with unknown keys skipped,
 * arrays by position with the generation first.
 */
#include "visual-cli/mcp/expected_arg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace expected_arg_tests {
namespace {

namespace json = engine::json;

TEST(ExpectedArg, ReadsAndRefuses) {
  struct Case {
    std::string name;
    std::string text;
    // Empty marks a row that must be refused; message is compared only for those rows.
    std::optional<ExpectedArg> expected;
    std::string message;
  };
  // Array length has two refusals: too few elements, as in `["g1"]`, names the struct and its 2
  // elements, while three elements are reported as 3 against a sequence of 2. The revision stays
  // text, so `012` keeps its leading zero and the number 12 is refused.
  const Case cases[] = {
      {"object with an unknown key", R"({"generation":"g1","revision":"12","note":1})",
       ExpectedArg{"g1", "12"}, ""},
      {"array", R"(["g1","012"])", ExpectedArg{"g1", "012"}, ""},
      {"revision a number", R"({"generation":"g1","revision":12})", std::nullopt,
       "invalid type: integer `12`, expected a string"},
      {"empty object", "{}", std::nullopt, "missing field `generation`"},
      {"no revision", R"({"generation":"g"})", std::nullopt, "missing field `revision`"},
      {"generation twice", R"({"generation":"g","generation":"g"})", std::nullopt,
       "duplicate field `generation`"},
      {"empty array", "[]", std::nullopt,
       "invalid length 0, expected struct ExpectedArg with 2 elements"},
      {"one element", R"(["g1"])", std::nullopt,
       "invalid length 1, expected struct ExpectedArg with 2 elements"},
      {"three elements", R"(["g","1","2"])", std::nullopt,
       "invalid length 3, expected 2 elements in sequence"},
      {"a string", R"("g")", std::nullopt,
       "invalid type: string \"g\", expected struct ExpectedArg"},
      {"null", "null", std::nullopt, "invalid type: null, expected struct ExpectedArg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    ASSERT_TRUE(content.has_value());
    auto expected = deserialize_expected_arg_from_content(*content);
    if (c.expected) {
      ASSERT_TRUE(expected.has_value()) << expected.error().text();
      EXPECT_EQ(*expected, *c.expected);
    } else {
      ASSERT_FALSE(expected.has_value());
      EXPECT_EQ(expected.error().text(), c.message);
    }
  }
}

}  // namespace
}  // namespace expected_arg_tests
}  // namespace tarnel::server
