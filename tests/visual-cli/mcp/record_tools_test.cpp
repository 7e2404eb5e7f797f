/*
 * Checks how the answers of read requests become tool outcomes, at two levels. Hand-built answers
 * go straight to the outcome functions to cover wrong reply kinds, failed reads and refusals.
 * After that, the `records` and `field_detail` tools run against the small graph server, and parts
 * of their JSON are compared as text.
 */
#include "visual-cli/mcp/record_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/visual-cli/mcp/tool_runner.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-core/model/shared_snapshot.h"

namespace tarnel::server {
namespace record_tools_test {

using namespace tool_runner;

TEST(RecordTools, ReadAnswersAreSortedIntoOutcomes) {
  using Outcome = ToolOutcome (*)(ReadAnswer);
  struct Case {
    const char* name;
    Outcome outcome;
    ReadAnswer answer;
    // Code 0 stands for a refusal that comes back as an error result of the tool; `message` is
    // then the text of that result. Nonzero codes are JSON-RPC errors, for which `is_error` is
    // false.
    McpError expected;
    bool is_error;
  };
  // A snapshot is a reply that neither function accepts, so the same answer serves both rows.
  const auto other_reply = [] { return ReadAnswer(SessionReply{visual::SharedSnapshotMeta{}}); };
  const Case cases[] = {
      {"records, another reply", &records_read_outcome, other_reply(),
       McpError{kMcpInternalError, "records returned an unexpected response"}, false},
      {"field detail, another reply", &field_detail_read_outcome, other_reply(),
       McpError{kMcpInternalError, "field detail returned an unexpected response"}, false},
      {"records, a failed read", &records_read_outcome,
       ReadAnswer(mcp_internal_error("request task failed: gone")),
       McpError{kMcpInternalError, "request task failed: gone"}, false},
      {"field detail, a refusal", &field_detail_read_outcome,
       ReadAnswer(visual::CoreError::request("field path exceeds depth 8")),
       McpError{0, "field path exceeds depth 8"}, true},
      {"field detail, a reply of records", &field_detail_read_outcome,
       ReadAnswer(SessionReply{visual::RecordTable{}}),
       McpError{kMcpInternalError, "field detail returned an unexpected response"}, false},
  };
  for (const Case& c : cases) {
    // The table is const and the outcome function takes its answer by value, so a copy is made
    // that can be moved from.
    ReadAnswer answer = c.answer;
    const ToolOutcome outcome = c.outcome(std::move(answer));
    const McpError error = rpc_error_of(outcome);
    EXPECT_EQ(error.code, c.expected.code) << c.name;
    EXPECT_EQ(error.message, c.expected.message) << c.name;
    EXPECT_EQ(tool_is_error(outcome), c.is_error) << c.name;
  }
}

TEST(RecordTools, RecordsAndFieldDetailReadTheSmallGraph) {
  const auto server = small_server();
  // Node handles carry the generation of the graph, which is known only once the server runs, so
  // it is spliced into the arguments.
  const std::string generation = stamp_of(*server).generation;
  // Node 1 is asked for before node 0, and the fields come in both forms: a plain name and a
  // property reference. An explicit null for `limit` is accepted.
  const json::Value page = answer_of(run_tool(
      server, "records",
      R"({"handles":[{"generation":")" + generation + R"(","node_id":1},{"generation":")" +
          generation +
          R"(","node_id":0}],"fields":["name"],"field_refs":[{"kind":"property","name":"rank"}],"limit":null})"));
  // The plain name is answered as a property reference too, and its column precedes the one from
  // `field_refs`.
  EXPECT_EQ(json::to_json_text(*page.as_object().find("columns")),
            R"([{"field":{"kind":"property","name":"name"},"name":"name","types":["string"]},)"
            R"({"field":{"kind":"property","name":"rank"},"name":"rank","types":["int64"]}])");
  const json::Array& rows = page.as_object().find("rows")->as_array();
  ASSERT_EQ(rows.size(), 2u);
  // Rows follow the order of the handles, not of the ids: the first row is node 1, Brian with rank
  // 1. The int64 travels as the string "1".
  EXPECT_EQ(json::to_json_text(*rows[0].as_object().find("cells")),
            R"([{"state":"value","value":{"type":"string","value":"Brian"}},)"
            R"({"state":"value","value":{"type":"int64","value":"1"}}])");

  const json::Value detail = answer_of(
      run_tool(server, "field_detail",
               R"({"handle":{"generation":")" + generation + R"(","node_id":2},"field":"name"})"));
  // "Chen" is four bytes long and fits one page, so `next_offset` is null. `total_bytes` is a
  // string while `offset` is a number.
  EXPECT_EQ(json::to_json_text(*detail.as_object().find("page")),
            R"({"kind":"text","next_offset":null,"offset":0,"text":"Chen","total_bytes":"4"})");

  // The missing handle is caught while the parameters are decoded, so it is a JSON-RPC error and
  // not an error result.
  const ToolOutcome missing = run_tool(server, "field_detail", R"({"field":"name"})");
  EXPECT_EQ(rpc_error_of(missing).code, kMcpInvalidParams);
  EXPECT_EQ(rpc_error_of(missing).message,
            "failed to deserialize parameters: missing field `handle`");
}

}  // namespace record_tools_test
}  // namespace tarnel::server
