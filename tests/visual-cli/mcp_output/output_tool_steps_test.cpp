/*
 * Tests the small steps around an output tool's work one at a time, without starting a server.
 * They cover the check of the capture arguments, the building of the capture request, the
 * conversion of output bytes to text, and the making of the final result or failure. A failure may
 * take two ways out, as a tool result marked as an error or as an RPC error, and the kind of
 * `ApiError` decides which.
 */
#include "visual-cli/mcp_output/output_tool_steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "tests/visual-cli/mcp/tool_runner.h"

namespace tarnel::server {
namespace output_tool_steps_test {

using namespace tool_runner;

TEST(OutputToolSteps, CaptureFieldsWithoutAScopeAreRefused) {
  struct Case {
    const char* name;
    OutputCaptureArgs capture;
    bool refused;
  };
  // Applies one change to a default record, so each case names only the fields it is about.
  const auto with = [](auto set) {
    OutputCaptureArgs capture;
    set(capture);
    return capture;
  };
  // What counts is whether a field was given, not what it holds: an empty digest and the revision
  // `"0"` are refused like any other value. With a scope present the same identity flag is
  // accepted, and with nothing set there is nothing to refuse.
  const Case cases[] = {
      {"nothing", OutputCaptureArgs{}, false},
      {"expected", with([](auto& c) {
         c.expected = ExpectedArg{"g", "1"};
       }),
       true},
      {"subset revision", with([](auto& c) { c.subset_revision = "0"; }), true},
      {"preview digest", with([](auto& c) { c.preview_digest = ""; }), true},
      {"identity", with([](auto& c) { c.include_identity = true; }), true},
      {"scope and identity", with([](auto& c) {
         c.scope = OutputScopeArg::Visible;
         c.include_identity = true;
       }),
       false},
  };
  for (const Case& c : cases) {
    const std::optional<CallToolResult> refusal = capture_fields_without_scope(c.capture);
    ASSERT_EQ(refusal.has_value(), c.refused) << c.name;
    // Cases that are accepted have no refusal to look into, and dereferencing the empty optional
    // below would be undefined.
    if (!refusal) continue;
    EXPECT_EQ(tool_text(*refusal), "captured output fields require an explicit scope") << c.name;
    EXPECT_TRUE(tool_is_error(*refusal)) << c.name;
  }
}

TEST(OutputToolSteps, LegacyTextIsTakenLeniently) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Malformed bytes are replaced by U+FFFD, written EF BF BD, and the text is kept, whereas the
  // output stages refuse such bytes. A sequence cut off at the end gives one replacement for its
  // two bytes, not two. Valid characters of several bytes pass unchanged.
  const Case cases[] = {
      {"<svg>\xE2\x82\xAC</svg>", "<svg>\xE2\x82\xAC</svg>"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"end\xE2\x82", "end\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lenient_output_text(c.bytes), c.text);
}

TEST(OutputToolSteps, FailuresAreErrorResultsOrInternalErrors) {
  // A core error is something the caller can be told, so it becomes a result with the error mark.
  // An internal error leaves the tool as an RPC error with its own code, and the message is kept
  // in both.
  const ToolOutcome refused =
      output_failure_outcome(ApiError::core(visual::CoreError::request("rendered image exceeds")));
  EXPECT_TRUE(tool_is_error(refused));
  EXPECT_EQ(tool_text(refused), "rendered image exceeds");
  const ToolOutcome failed =
      output_failure_outcome(ApiError::internal("incomplete utf-8 byte sequence from index 4"));
  EXPECT_EQ(rpc_error_of(failed).code, kMcpInternalError);
  EXPECT_EQ(rpc_error_of(failed).message, "incomplete utf-8 byte sequence from index 4");
}

TEST(OutputToolSteps, AValidatedScopeBecomesTheCaptureRequest) {
  // The first two strings join into the revision stamp, while `"3"` stays apart as the subset
  // revision. All three are strings, so exchanging them would compile; the different values make a
  // mix-up show.
  const visual::CaptureOutputRequest request =
      capture_request_of(ValidatedScope{"g-1", "12", "3", OutputScopeArg::LoadedInduced});
  EXPECT_EQ(request, (visual::CaptureOutputRequest{visual::OutputScope::LoadedInduced,
                                                   visual::RevisionStamp{"g-1", "12"}, "3"}));
}

TEST(OutputToolSteps, ALegacyResultIsTheDescriptionThenTheItem) {
  json::Object description;
  description.insert("b", json::Value::u64(2));
  description.insert("a", json::Value(true));
  // The description must be the first item and the output the second. The description is JSON text
  // with sorted keys, so `a` leads although `b` was inserted first.
  const CallToolResult result =
      legacy_output_result(json::Value(std::move(description)), TextContent{"a,b\n"});
  EXPECT_EQ(json::write_compact(
                [&](json::JsonWriter& out) { return write_call_tool_result_json(out, result); }),
            R"({"resultType":"complete","content":[{"type":"text","text":"{\"a\":true,\"b\":2}"},)"
            R"({"type":"text","text":"a,b\n"}],"isError":false})");
}

}  // namespace output_tool_steps_test
}  // namespace tarnel::server
