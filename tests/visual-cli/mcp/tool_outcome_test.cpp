/*
 * Checks how a tool's finished answer is turned into the ToolOutcome that goes back to the agent.
 * A value or a core error ends as a CallToolResult with one text block, told apart by is_error,
 * while an InternalFailure becomes an McpError instead. The last test carries that error one step
 * further, into the JSON-RPC response text that holds the call's id.
 */
#include "visual-cli/mcp/tool_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/base/json/writer.h"
#include "visual-cli/mcp/mcp_protocol.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::server {

TEST(McpResultFromOutcome, SuccessIsOneTextBlockOfCompactSortedJson) {
  json::Object answer;
  // Put in as b, then a, so the expected text shows key order and not the order of insertion.
  answer.insert("b", json::Value::u64(2));
  answer.insert("a", json::Value::u64(1));
  const ToolOutcome outcome = mcp_result_from_outcome(json::Value(answer));
  ASSERT_TRUE(std::holds_alternative<CallToolResult>(outcome));
  const CallToolResult& result = std::get<CallToolResult>(outcome);
  ASSERT_EQ(result.content.size(), 1u);
  EXPECT_EQ(std::get<TextContent>(result.content[0]).text, R"({"a":1,"b":2})");
  EXPECT_EQ(result.is_error, false);
  EXPECT_FALSE(result.structured_content.has_value());
}

TEST(McpResultFromOutcome, AConflictIsAnErrorResultHoldingItsRecord) {
  const visual::CoreError conflict = visual::CoreError::conflict(visual::revision_conflict_new(
      visual::RevisionStamp{"g1", "4"}, visual::RevisionStamp{"g1", "5"}));
  const ToolOutcome outcome = mcp_result_from_outcome(conflict);
  ASSERT_TRUE(std::holds_alternative<CallToolResult>(outcome));
  const CallToolResult& result = std::get<CallToolResult>(outcome);
  EXPECT_EQ(result.is_error, true);
  const std::string& text = std::get<TextContent>(result.content.at(0)).text;
  // Of the two stamps passed in, the second, revision 5, is the actual one. With sorted keys it
  // opens the text, so a prefix check is enough.
  EXPECT_TRUE(text.starts_with(R"({"actual":{"generation":"g1","revision":"5"},)")) << text;
  EXPECT_NE(text.find(R"("code":"revision-conflict")"), std::string::npos) << text;
  EXPECT_FALSE(result.structured_content.has_value());
}

TEST(McpResultFromOutcome, ARequestErrorIsAnErrorResultWithItsText) {
  const ToolOutcome outcome =
      mcp_result_from_outcome(visual::CoreError::request("no such saved view"));
  const CallToolResult& result = std::get<CallToolResult>(outcome);
  EXPECT_EQ(result.is_error, true);
  EXPECT_EQ(std::get<TextContent>(result.content.at(0)).text, "no such saved view");
}

TEST(McpResultFromOutcome, AnInternalFailureIsTheInternalJsonRpcErrorWithoutData) {
  const ToolOutcome outcome =
      mcp_result_from_outcome(InternalFailure{"saved-view task failed: cancelled"});
  ASSERT_TRUE(std::holds_alternative<McpError>(outcome));
  EXPECT_EQ(std::get<McpError>(outcome), (McpError{-32603, "saved-view task failed: cancelled"}));
  // The id 9 comes back in the envelope, and the error object closes right after the message, with
  // no data key.
  EXPECT_EQ(tool_outcome_response_text(json::Value::u64(9), outcome, "2025-11-25"),
            R"({"jsonrpc":"2.0","id":9,"error":{"code":-32603,)"
            R"("message":"saved-view task failed: cancelled"}})");
}

}  // namespace tarnel::server
