// The JSON body extraction: the content type first, then 400 for text that is not JSON and 422 for
// JSON the record refuses, each a plain-text answer with the member path and the position.
#include "visual-cli/api/json_body.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "visual-cli/request/mutation_options_reader.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/request_body.h"

namespace tarnel::server {
namespace json_body_tests {
namespace {

// A content type of nullopt adds no header at all, while an empty string adds a header with an
// empty value. The content type cases rely on that difference.
HttpRequest post(std::optional<std::string> content_type, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.target = "/api/collapse";
  if (content_type) request.headers.push_back({"Content-Type", *content_type});
  request.body = std::move(body);
  return request;
}

// Runs the extraction with the slot request's record, so a success holds the parsed members and a
// failure holds the finished HTTP response.
std::expected<RequestBody<visual::SlotRequest>, HttpResponse> slot_body(
    const HttpRequest& request) {
  return extract_json_body(request, [](std::string_view text) {
    return deserialize_request_body_from_text(text, slot_request_record());
  });
}

// The subtype must be json or end in +json under application, in either letter case, and
// parameters after the semicolon do not matter. A longer subtype such as jsonp does not pass as a
// prefix match.
TEST(JsonBody, ContentTypes) {
  struct Case {
    const char* name;
    std::optional<std::string> content_type;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"plain", "application/json", true},
      {"with a charset", "application/json; charset=utf-8", true},
      {"capitals", "Application/JSON", true},
      {"a +json subtype", "application/vnd.api+json", true},
      {"a +json subtype with parameters", "application/merge-patch+json;x=1", true},
      {"text", "text/plain", false},
      {"json under text", "text/json", false},
      {"a longer subtype", "application/jsonp", false},
      {"missing", std::nullopt, false},
      {"empty", "", false},
  };
  // The body is the same valid JSON in each case, so only the content type can cause a refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = slot_body(post(c.content_type, R"({"slot":1})"));
    EXPECT_EQ(body.has_value(), c.accepted);
    if (!body) {
      EXPECT_EQ(body.error().status, 415u);
      EXPECT_EQ(body.error().body, "Expected request with `Content-Type: application/json`");
    }
  }
}

TEST(JsonBody, SyntaxIsFourHundredAndRecordsFourTwentyTwo) {
  struct Case {
    const char* name;
    std::string body;
    unsigned status;
    const char* text;
  };
  // Columns count from 1, and column 0 means nothing was consumed. In the trailing characters case
  // the object fills columns 1 to 10, the space is 11 and the x is 12. The three refusals inside
  // an object report its outer closing brace, not the bad member: the fraction ends at column 11
  // but the message says 12.
  const std::vector<Case> cases = {
      {"early end", "{", 400,
       "Failed to parse the request body as JSON: EOF while parsing an object at line 1 column 1"},
      {"empty", "", 400,
       "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
      {"trailing characters", R"({"slot":1} x)", 400,
       "Failed to parse the request body as JSON: trailing characters at line 1 column 12"},
      {"fraction", R"({"slot":3.5})", 422,
       "Failed to deserialize the JSON body into the target type: slot: invalid type: floating "
       "point `3.5`, expected u32 at line 1 column 12"},
      {"missing", R"({"expected":null})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `slot` at line 1 "
       "column 17"},
      {"nested member of the options", R"({"slot":1,"expected":{"generation":"g","revision":2}})",
       422,
       "Failed to deserialize the JSON body into the target type: expected.revision: invalid "
       "type: integer `2`, expected a string at line 1 column 53"},
      {"not an object", "[1]", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: sequence, "
       "expected struct RequestBody at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = slot_body(post("application/json", c.body));
    // This has to stop the case, because reading error() from a body that holds a value is
    // undefined behaviour.
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().status, c.status);
    EXPECT_EQ(body.error().body, c.text);
    // The content type must be the first header of the answer; at(0) throws if there are none.
    EXPECT_EQ(body.error().headers.at(0).value, "text/plain; charset=utf-8");
  }
}

// The type key belongs to neither part and is dropped without an error. The remaining members are
// split: slot goes to the body and request_id to the options.
TEST(JsonBody, StrayKeysAreIgnored) {
  auto body =
      slot_body(post("application/json", R"({"type":"collapse","slot":4,"request_id":"r"})"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->body.slot, 4u);
  EXPECT_EQ(body->options.request_id, std::optional<std::string>("r"));
}

}  // namespace
}  // namespace json_body_tests
}  // namespace tarnel::server
