#pragma once
// The agent's two read-only data tools, which look at the data behind nodes without touching the
// shared view:
//
//   records        a page of typed cells for a list of node handles and fields, the records
//                  lane's table: {"bound","columns","generation","missing_semantics",
//                  "next_offset","rows","stamp","subset_revision"}
//   field_detail   one field of one node, or a value nested in it, by pages: text by UTF-8 byte
//                  offsets, lists and maps by item offsets: {"cell","field","handle","page",
//                  "path","stamp","subset_revision"}
//
// Each builds one read-only request and runs it on the private-read road (`mcp_read_request`,
// tool_steps.h): no "expected", no request id, nothing published, so calls run beside each other
// and beside view changes. Every limit but the records page size (an absent or null "limit" is
// 100) is the core's: at most 5000 handles and 32 fields, 500 rows and 2 MiB a page; a field path
// of at most 8 steps, a text page of at most 32 KiB starting on a character boundary. Handles of
// another generation are the core's to answer.
//
// A reply is answered as one text item of its sorted, compact JSON; a refusal of the core as an
// error result; a failed read as -32603 "request task failed: {}"; a reply of another kind as
// -32603 "records returned an unexpected response" or "field detail returned an unexpected
// response".

#include <memory>
#include <string_view>

#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/mcp/tool_steps.h"

namespace tarnel::server {

inline constexpr std::string_view kNotARecordsReply = "records returned an unexpected response";
inline constexpr std::string_view kNotAFieldDetailReply =
    "field detail returned an unexpected response";

void records(const McpToolServer& server, RecordsArgs args, ToolDone done);
void field_detail(const McpToolServer& server, FieldDetailArgs args, ToolDone done);

void records_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                  ToolDone done);
void field_detail_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                       ToolDone done);

// A private read's answer as the tool's outcome: the tool's reply as its JSON text, a refusal as
// an error result, an internal error unchanged, another reply kind -32603 with the tool's text.
[[nodiscard]] ToolOutcome records_read_outcome(ReadAnswer answer);
[[nodiscard]] ToolOutcome field_detail_read_outcome(ReadAnswer answer);

}  // namespace tarnel::server
