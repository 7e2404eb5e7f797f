/*
 * Checks the reader that picks the capture keys out of a larger flat request body. It takes scope,
 * expected and subset_revision from the collection and leaves the other entries for whoever reads
 * the rest of the request. The tests cover a full read, the refusals and the key numbers.
 */
#include "visual-cli/request/capture_output_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/reader.h"

namespace tarnel::server {
namespace capture_output_reader_tests {
namespace {

namespace json = engine::json;

// Returns the entries by value because the parsed content ends with this function. Repeated keys
// are kept, which the duplicate scope case needs.
json::Content::Entries entries_of(std::string_view text) {
  auto content = json::parse_content(text);
  EXPECT_TRUE(content.has_value());
  return content->entries();
}

TEST(CaptureOutputReader, ReadsTheCaptureKeys) {
  // The capture keys come in another order than the struct's fields, and scope is written as a map
  // with the variant as its key, a form accepted beside the plain string.
  json::Content::Entries collection =
      entries_of(R"({"format":"svg","subset_revision":"3","scope":{"loaded-induced":{}},)"
                 R"("expected":{"generation":"g","revision":"9"}})");
  auto capture = deserialize_capture_output_request_from_flat(collection);
  ASSERT_TRUE(capture.has_value()) << capture.error().text();
  EXPECT_EQ(*capture, (visual::CaptureOutputRequest{visual::OutputScope::LoadedInduced,
                                                    visual::RevisionStamp{"g", "9"}, "3"}));
  // The three capture keys have been removed from the collection, so only the key that is not part
  // of the capture remains.
  ASSERT_EQ(collection.size(), 1u);
  EXPECT_EQ(collection[0].first, "format");
}

TEST(CaptureOutputReader, Refuses) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  // Missing keys are reported in the order scope, expected, subset_revision. A null counts as a
  // value of the wrong type, not as a missing key, and is reported even when other keys are
  // absent. The third row also shows that a stamp may be written as an array.
  const Case cases[] = {
      {"no capture keys", R"({"format":"svg"})", "missing field `scope`"},
      {"scope only", R"({"scope":"visible"})", "missing field `expected`"},
      {"scope and expected", R"({"scope":"visible","expected":["g","1"]})",
       "missing field `subset_revision`"},
      {"expected null", R"({"scope":"visible","expected":null,"subset_revision":"1"})",
       "invalid type: null, expected struct RevisionStamp"},
      {"scope null", R"({"scope":null})", "invalid type: null, expected string or map"},
      {"subset revision null", R"({"subset_revision":null})",
       "invalid type: null, expected a string"},
      {"scope unknown", R"({"scope":"all"})",
       "unknown variant `all`, expected `visible` or `loaded-induced`"},
      {"scope twice", R"({"scope":"visible","scope":"visible"})", "duplicate field `scope`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Content::Entries collection = entries_of(c.body);
    auto capture = deserialize_capture_output_request_from_flat(collection);
    ASSERT_FALSE(capture.has_value());
    EXPECT_EQ(capture.error().text(), c.message);
  }
}

TEST(CaptureOutputReader, NumbersItsKeys) {
  EXPECT_EQ(visit_capture_output_request_field("scope"), 0u);
  EXPECT_EQ(visit_capture_output_request_field("expected"), 1u);
  EXPECT_EQ(visit_capture_output_request_field("subset_revision"), 2u);
  // A key that is not part of the capture gets the number after the last one instead of an error.
  EXPECT_EQ(visit_capture_output_request_field("format"), 3u);
}

}  // namespace
}  // namespace capture_output_reader_tests
}  // namespace tarnel::server
