/*
 * Parses short JSON texts into content trees, decodes each one as an output scope, and compares
 * either the value or the exact error text. Rows of a table cover the accepted spellings and the
 * refusals, and the byte-level name visitor is then called directly with a known and a malformed
 * name.
 */
#include "visual-cli/mcp/output_scope_arg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace output_scope_arg_tests {
namespace {

namespace json = engine::json;

TEST(OutputScopeArg, ReadsAndRefuses) {
  struct Case {
    std::string name;
    std::string text;
    // An empty optional marks a row that must be refused; `message` is compared only for those
    // rows.
    std::optional<OutputScopeArg> expected;
    std::string message;
  };
  const Case cases[] = {
      {"name", R"("visible")", OutputScopeArg::Visible, ""},
      {"object with null", R"({"visible":null})", OutputScopeArg::Visible, ""},
      {"object with an empty map", R"({"loaded-induced":{}})", OutputScopeArg::LoadedInduced, ""},
      {"capitalised", R"("Visible")", std::nullopt,
       "unknown variant `Visible`, expected `visible` or `loaded-induced`"},
      {"no key", "{}", std::nullopt, "invalid value: map, expected map with a single key"},
      {"value not unit", R"({"visible":1})", std::nullopt,
       "invalid type: integer `1`, expected unit"},
      {"a number", "0", std::nullopt, "invalid type: integer `0`, expected string or map"},
      {"an array", R"(["visible"])", std::nullopt,
       "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = json::parse_content(c.text);
    // Each row is well-formed JSON, so a refusal comes from the decoder and not from the parser.
    // ASSERT stops here because the content is dereferenced next.
    ASSERT_TRUE(content.has_value());
    auto scope = deserialize_output_scope_arg_from_content(*content);
    if (c.expected) {
      ASSERT_TRUE(scope.has_value()) << scope.error().text();
      EXPECT_EQ(*scope, *c.expected);
    } else {
      ASSERT_FALSE(scope.has_value());
      EXPECT_EQ(scope.error().text(), c.message);
    }
  }
  EXPECT_EQ(visit_output_scope_variant_bytes("loaded-induced"), OutputScopeArg::LoadedInduced);
  // The lone byte FE is not valid UTF-8, so the message shows U+FFFD, encoded as EF BF BD, in its
  // place.
  auto bad = visit_output_scope_variant_bytes("vis\xFE");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(),
            "unknown variant `vis\xEF\xBF\xBD`, expected `visible` or `loaded-induced`");
}

}  // namespace
}  // namespace output_scope_arg_tests
}  // namespace tarnel::server
