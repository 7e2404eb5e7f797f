/*
 * Reads revision stamps out of buffered JSON content and compares the stamp or the exact error
 * text. A stamp may be an object with two named texts or an array holding them in the order
 * generation, revision. Both tables go through one helper that parses the text first, so the
 * messages carry no positions.
 */
#include "visual-cli/request/revision_stamp_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace revision_stamp_reader_tests {
namespace {

namespace json = engine::json;

json::DecodeResult<visual::RevisionStamp> stamp_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return deserialize_revision_stamp_from_content(*content);
}

TEST(RevisionStampReader, ReadsObjectAndArrayForms) {
  struct Case {
    std::string name;
    std::string text;
    visual::RevisionStamp expected;
  };
  // Both texts are kept exactly as sent: `["","012"]` gives an empty generation and a revision
  // with its leading zero. Unknown keys are skipped together with whatever they hold.
  const Case cases[] = {
      {"object", R"({"generation":"g","revision":"12"})", {"g", "12"}},
      {"unknown key skipped whatever its value",
       R"({"generation":"g","revision":"12","note":[1,2]})",
       {"g", "12"}},
      {"keys in any order", R"({"revision":"12","x":{"a":null},"generation":"g"})", {"g", "12"}},
      {"array", R"(["g","12"])", {"g", "12"}},
      {"texts are not normalised", R"(["","012"])", {"", "012"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stamp = stamp_of(c.text);
    ASSERT_TRUE(stamp.has_value()) << stamp.error().text();
    EXPECT_EQ(*stamp, c.expected);
  }
}

TEST(RevisionStampReader, Refuses) {
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // Repeated keys are noticed while reading, before the second value is decoded and before absent
  // fields are looked for. So `{"revision":"1","revision":5}` reports the duplicate, not the
  // number or the absent generation. When both fields are absent, generation is named first.
  // Arrays that are too short and too long have different wordings.
  const Case cases[] = {
      {"revision a number", R"({"generation":"g","revision":12})",
       "invalid type: integer `12`, expected a string"},
      {"generation null", R"({"generation":null,"revision":"1"})",
       "invalid type: null, expected a string"},
      {"empty object", "{}", "missing field `generation`"},
      {"generation only", R"({"generation":"g"})", "missing field `revision`"},
      {"revision only", R"({"revision":"1"})", "missing field `generation`"},
      {"generation twice", R"({"generation":"g","generation":"g","revision":"1"})",
       "duplicate field `generation`"},
      {"revision twice, second malformed", R"({"revision":"1","revision":5})",
       "duplicate field `revision`"},
      {"empty array", "[]", "invalid length 0, expected struct RevisionStamp with 2 elements"},
      {"one element", R"(["g"])",
       "invalid length 1, expected struct RevisionStamp with 2 elements"},
      {"three elements", R"(["g","1","2"])", "invalid length 3, expected 2 elements in sequence"},
      {"array revision a number", R"(["g",1])", "invalid type: integer `1`, expected a string"},
      {"null", "null", "invalid type: null, expected struct RevisionStamp"},
      {"string", R"("g")", "invalid type: string \"g\", expected struct RevisionStamp"},
      {"number", "5", "invalid type: integer `5`, expected struct RevisionStamp"},
      {"boolean", "true", "invalid type: boolean `true`, expected struct RevisionStamp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must hold before `error()` is called, which is valid only on a result without a value.
    auto stamp = stamp_of(c.text);
    ASSERT_FALSE(stamp.has_value());
    EXPECT_EQ(stamp.error().text(), c.message);
  }
}

}  // namespace
}  // namespace revision_stamp_reader_tests
}  // namespace tarnel::server
