#pragma once
// The agent's view tools: the six that change what is loaded (`load_nodes`, `load_entities`,
// `browse_type`, `expand`, `collapse`, `reset_view`), `show_cypher`, which puts a read-only query's
// result on screen, and `view_state`, which tells the agent what is on the shared screen now.
//
// Each changing tool is a call adapter (`..._call`, the catalogue's entry point: decodes the
// argument object, -32602 when it cannot) and a handler named like the tool, which builds exactly
// one session request and hands it to `mcp_mutate_view` (tool_steps.h): the change is checked
// against "expected", committed and published to every browser before the agent is answered with
// the view-change summary.
//
//   tool           request                           summary "kind"
//   load_nodes     load-nodes {handles}              "search"
//   load_entities  load-entities {nodes, relations}  "query"
//   browse_type    browse-type {node_type, limit}    "query"
//   expand         expand {slot, relationship, direction, limit}   "expand"
//   collapse       collapse {slot}                   "collapse"
//   reset_view     reset                             "collapse"
//   show_cypher    cypher {query, params, no row limit, as a graph}  "query"
//
// `view_state` decodes nothing: it reads the session's report under the view's read lock on the
// private-read road (private_read.h: on the blocking pool, no revision check, nothing published)
// and adds the broadcast channel's receiver count as "connected_viewers".

#include <expected>
#include <memory>
#include <utility>

#include "visual-cli/mcp/shared_options.h"
#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_call_args.h"
#include "visual-cli/mcp/tool_catalogue.h"

namespace tarnel::server {

// The adapter of a tool whose arguments `decode` reads and whose handler is `handler`: a decoding
// failure answers the call at once and never reaches the handler.
template <class Args>
void decode_and_run_tool(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                         ToolDone done,
                         std::expected<Args, McpError> (*decode)(const json::Object*),
                         void (*handler)(const McpToolServer&, Args, ToolDone)) {
  auto args = decode(call.arguments);
  if (!args) return done(std::move(args.error()));
  handler(*server, std::move(*args), std::move(done));
}

void load_nodes(const McpToolServer& server, SharedArgs<LoadNodesArgs> args, ToolDone done);
void load_entities(const McpToolServer& server, SharedArgs<LoadEntitiesArgs> args, ToolDone done);
void browse_type(const McpToolServer& server, SharedArgs<BrowseTypeArgs> args, ToolDone done);
void expand(const McpToolServer& server, SharedArgs<ExpandArgs> args, ToolDone done);
void collapse(const McpToolServer& server, SharedArgs<SlotArgs> args, ToolDone done);
void reset_view(const McpToolServer& server, SharedOptions options, ToolDone done);
void show_cypher(const McpToolServer& server, SharedArgs<CypherArgs> args, ToolDone done);
void view_state(const McpToolServer& server, ToolDone done);

void load_nodes_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done);
void load_entities_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                        ToolDone done);
void browse_type_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done);
void expand_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                 ToolDone done);
void collapse_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                   ToolDone done);
void reset_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done);
void show_cypher_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done);
void view_state_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done);

}  // namespace tarnel::server
