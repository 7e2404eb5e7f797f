/*
 * Checks that writing mutation options into an existing JSON object sets "expected" and
 * "request_id" and leaves the request's other keys alone.
 */
#include "visual-core/protocol/mutation_options_value.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/writer.h"

namespace tarnel::visual {
namespace mutation_options_value_tests {
namespace {

namespace json = engine::json;

TEST(MutationOptionsValue, WritesBothKeysBesideTheRequestsOwn) {
  struct Case {
    std::string name;
    MutationOptions options;
    std::string text;
  };
  // An absent option is written as null, not left out, so both keys appear in each result.
  const Case cases[] = {
      {"neither", {}, R"({"expected":null,"kind":"x","request_id":null})"},
      {"both",
       {RevisionStamp{"g", "0"}, ""},
       R"({"expected":{"generation":"g","revision":"0"},"kind":"x","request_id":""})"},
      {"replaces earlier values",
       {std::nullopt, "r"},
       R"({"expected":null,"kind":"x","request_id":"r"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Object object;
    object.insert("kind", json::Value("x"));
    // Both keys start with a stale value in each case, so a writer that skipped absent options or
    // kept existing keys would leave "stale" in the text.
    object.insert("expected", json::Value("stale"));
    object.insert("request_id", json::Value("stale"));
    serialize_mutation_options_to_value(c.options, object);
    EXPECT_EQ(json::to_json_text(json::Value(std::move(object))), c.text);
  }
}

}  // namespace
}  // namespace mutation_options_value_tests
}  // namespace tarnel::visual
