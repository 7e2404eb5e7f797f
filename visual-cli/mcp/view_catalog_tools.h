#pragma once
// The agent's six saved-view and history tools, thin doors to the operations the browser's routes
// use (views_api/views_api.h), so an agent and a person go through one validation, one revision
// gate and one publication:
//
//   list_views       views_api_list              no arguments (any object is ignored)
//   save_view        views_api_save              SharedArgs<SaveViewArgs>
//   delete_view      views_api_delete            SharedArgs<NamedViewArgs>
//   restore_view     views_api_restore           SharedArgs<NamedViewArgs>
//   view_history     views_api_history           no arguments (any object is ignored)
//   restore_history  views_api_restore_history   SharedArgs<HistoryRestoreArgs>
//
// Arguments that do not decode are -32602 before anything runs (tool_call_args.h). `save_view`
// and `restore_history` then write their arguments as the routes' bodies and read them back with
// the routes' readers (request/view_request_bodies.h); a refusal there is -32603 with the reader's
// text. The operation's outcome becomes the tool's (tool_outcome.h): its JSON object as a text
// result, a viewer refusal as an error result, a failed task as -32603 with its text.

#include <memory>

#include "engine/base/json/value_tree.h"
#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/views_api/view_jobs.h"

namespace tarnel::server {

// The agent-facing form of an operation's result.
[[nodiscard]] ToolOutcome mcp_views_outcome(ViewsResult result);

// The save route's body the arguments stand for.
[[nodiscard]] json::Value save_view_args_body(const SharedArgs<SaveViewArgs>& args);
// The checkpoint route's body the arguments stand for.
[[nodiscard]] json::Value restore_history_args_body(const SharedArgs<HistoryRestoreArgs>& args);

void list_views_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done);
void save_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                    ToolDone done);
void delete_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done);
void restore_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                       ToolDone done);
void view_history_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                       ToolDone done);
void restore_history_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                          ToolDone done);

}  // namespace tarnel::server
