// Tool results as this server writes and measures them: the key orders, the two item kinds, the
// 24 MiB check and the error results.
#include "visual-cli/mcp_output/call_tool_result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/io_error.h"
#include "visual-cli/mcp_output/base64.h"

namespace tarnel::server {
namespace call_tool_result_tests {
namespace {

// Gives the same compact JSON whose length the ceiling is about, so `size()` of this text can be
// used to build results of an exact size.
std::string text_of(const CallToolResult& result) {
  return json::write_compact(
      [&](json::JsonWriter& w) { return write_call_tool_result_json(w, result); });
}

// Builds a result with a text item and an image item in which only `data` varies. Each plain
// letter in `data` adds one byte to the written result, which the ceiling tests rely on. The first
// item's text is JSON itself, so its quotes appear escaped in the output.
CallToolResult png_result(std::string data) {
  CallToolResult result;
  result.content.emplace_back(TextContent{R"({"filename":"v.png","output_stage":"final"})"});
  result.content.emplace_back(ImageContent{std::move(data), "image/png"});
  result.is_error = false;
  return result;
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  // One left-over byte is padded with two `=` and two bytes with one. The bytes FB FF reach the
  // last two letters of the alphabet: their bits split into 111110, 111111 and 1111 filled up with
  // 00, which are 62, 63 and 60, hence `+/8=`.
  const std::vector<Case> cases = {
      {"empty", "", ""},        {"one", "f", "Zg=="},          {"two", "fo", "Zm8="},
      {"three", "foo", "Zm9v"}, {"six", "foobar", "Zm9vYmFy"}, {"high bytes", "\xfb\xff", "+/8="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.input.data());
    EXPECT_EQ(base64_encode({bytes, c.input.size()}), c.expected);
    // The length is worked out from the input size alone and must agree with the real encoding: 0
    // bytes give 0, 2 give 4 and 6 give 8.
    EXPECT_EQ(base64_encoded_length(c.input.size()), c.expected.size());
  }
}

TEST(CallToolResult, WritesItsKeysInOrderAndLeavesAbsentOnesOut) {
  EXPECT_EQ(text_of(png_result("AAAA")),
            R"({"resultType":"complete","content":[{"type":"text",)"
            R"("text":"{\"filename\":\"v.png\",\"output_stage\":\"final\"}"},)"
            R"({"type":"image","data":"AAAA","mimeType":"image/png"}],"isError":false})");
  // With the type reset and `is_error` never set, both keys are left out, while `content` is
  // written even when empty. The result's own keys keep a fixed order, but the members of the
  // structured object are sorted, so `a` comes before `b` although it was inserted second.
  CallToolResult structured;
  structured.result_type.reset();
  json::Object object;
  object.insert("b", json::Value(true));
  object.insert("a", json::Value::u64(1));
  structured.structured_content = json::Value(std::move(object));
  EXPECT_EQ(text_of(structured), R"({"content":[],"structuredContent":{"a":1,"b":true}})");
}

TEST(CallToolResult, ResultAtTheCeilingPassesAndOneByteMoreIsReplaced) {
  // The size of everything except the picture data. Filling `data` with ceiling minus overhead
  // letters therefore gives a result of exactly the ceiling, which must pass unchanged; the `+ 1`
  // further down is the smallest size that must fail.
  const std::size_t overhead = text_of(png_result("")).size();
  CallToolResult exact = png_result(std::string(kToolResultCeiling - overhead, 'A'));
  ASSERT_EQ(text_of(exact).size(), kToolResultCeiling);
  auto passed = tool_result_json_bounded(exact);
  ASSERT_TRUE(passed.has_value());
  EXPECT_EQ(*passed, exact);

  auto refused =
      tool_result_json_bounded(png_result(std::string(kToolResultCeiling - overhead + 1, 'A')));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(visual::core_error_display(refused.error()),
            "output JSON exceeds its response ceiling");
  // The refusal becomes a short error result of the usual form, so the caller gets a readable
  // answer in place of the large one.
  EXPECT_EQ(text_of(mcp_error_result(refused.error())),
            R"({"resultType":"complete","content":[{"type":"text",)"
            R"("text":"output JSON exceeds its response ceiling"}],"isError":true})");
}

TEST(CallToolResult, EscapesCountAgainstTheCeiling) {
  const std::size_t overhead = text_of(png_result("")).size();
  // A quote is written as two bytes, so this text is one byte over; one letter less fits exactly.
  const std::string data = std::string(kToolResultCeiling - overhead - 1, 'A') + "\"";
  // With N bytes of room, `data` has N characters but takes N + 1 bytes when written. Dropping its
  // first letter keeps the quote and brings the written size down to N, so a check that counted
  // characters would let the first result through.
  EXPECT_FALSE(tool_result_json_bounded(png_result(data)).has_value());
  EXPECT_TRUE(tool_result_json_bounded(png_result(data.substr(1))).has_value());
}

TEST(CallToolResult, TextAndErrorResults) {
  // The answer is written as JSON text inside a text item, so its keys are sorted and its quotes
  // are escaped once more by the outer result.
  json::Object answer;
  answer.insert("z", json::Value("q"));
  answer.insert("a", json::Value::u64(2));
  EXPECT_EQ(
      text_of(mcp_text_result(json::Value(std::move(answer)))),
      R"({"resultType":"complete","content":[{"type":"text","text":"{\"a\":2,\"z\":\"q\"}"}],)"
      R"("isError":false})");

  // The first stamp is the one the caller expected and the second the one the session has, so
  // revision 3 must appear under `expected` and 4 under `actual`.
  const visual::CoreError stale = visual::CoreError::conflict(visual::revision_conflict_new(
      visual::RevisionStamp{"g", "3"}, visual::RevisionStamp{"g", "4"}));
  // A revision conflict puts a whole JSON document, with a code and both stamps, into the text
  // item, where other errors give a plain message. `structured_content` stays unset even so.
  const CallToolResult conflict = mcp_error_result(stale);
  ASSERT_EQ(conflict.content.size(), 1u);
  EXPECT_EQ(
      std::get<TextContent>(conflict.content[0]).text,
      R"({"actual":{"generation":"g","revision":"4"},"code":"revision-conflict",)"
      R"("expected":{"generation":"g","revision":"3"},)"
      R"("message":"shared view changed; refresh and apply the action against the current revision"})");
  EXPECT_EQ(conflict.is_error, true);
  EXPECT_FALSE(conflict.structured_content.has_value());

  const CallToolResult load =
      mcp_error_result(visual::CoreError::load(engine::IoError::other("no such file")));
  EXPECT_TRUE(std::get<TextContent>(load.content[0]).text.starts_with("could not load graph: "));
  EXPECT_EQ(load.is_error, true);
}

}  // namespace
}  // namespace call_tool_result_tests
}  // namespace tarnel::server
