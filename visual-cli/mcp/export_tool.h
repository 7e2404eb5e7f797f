#pragma once
// The agent's `export_view` tool: the view as graph text, inline, in GraphML, GEXF, CSV of nodes,
// CSV of edges or D3 JSON; nothing is written to disk (output_tool_steps.h has the two modes).
//
//   legacy     the loaded instance nodes and every source relation between them, by the export
//              route's job; answered [{"bytes","filename","format","nodes","notes"}, file]
//   captured   a captured scope pinned to "expected": the preview answers its record alone
//              ({"edges",…,"notes","output_stage","preview_digest",…}, "identity" {"edge_ids",
//              "nodes","semantics"} with "include_identity"); the final call, with the preview's
//              digest, answers the record with "filename" and then the file
//
// The notes are the export's own (export_notes.h). A legacy job that failed is -32603 "export
// task failed: {}".

#include <memory>

#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_catalogue.h"

namespace tarnel::server {

void export_view(const McpToolServer& server, ExportArgs args, ToolDone done);

void export_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done);

}  // namespace tarnel::server
