/*
 * Turns decoded tool arguments into session requests and hands them to one shared mutation step. A
 * call adapter names its argument type, decoder and handler, and `decode_and_run_tool` joins them;
 * the handler moves the arguments into a request and passes the options along unread. Nothing is
 * returned: the answer travels through `done`, which is moved down with the call. `view_state`
 * stands apart, with neither options nor a request: it starts a private read and answers from that
 * read's callback.
 */
#include "visual-cli/mcp/view_tools.h"

#include <utility>
#include <vector>

#include "visual-cli/api/view_state_body.h"
#include "visual-cli/dispatch/private_read.h"
#include "visual-cli/mcp/tool_call_args.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/tool_steps.h"
#include "visual-cli/mcp_output/call_tool_result.h"
#include "visual-core/change/view_state.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/relation_handle.h"
#include "visual-core/model/request.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

namespace {

// The edge takes its generation from the relation itself, while source and target bring their own;
// the three are passed on as given and not compared here. Order and duplicates are kept, so three
// relations give three handles.
std::vector<visual::RelationHandle> view_tool_relation_handles(
    std::vector<RelationArg>&& relations) {
  std::vector<visual::RelationHandle> handles;
  handles.reserve(relations.size());
  for (RelationArg& relation : relations) {
    handles.push_back(visual::RelationHandle{std::move(relation.generation), relation.edge_id,
                                             node_handle_from_arg(std::move(relation.source)),
                                             node_handle_from_arg(std::move(relation.target))});
  }
  // The parameter is an rvalue reference, so the caller's vector still exists and now holds
  // moved-from elements; clearing it leaves it plainly empty.
  relations.clear();
  return handles;
}

void view_tool_mutate(const McpToolServer& server, SharedOptions options,
                      visual::Request::Kind kind, ToolDone done) {
  // The one place where a request kind is wrapped in a `Request`, so the changing tools all reach
  // the session by the same road.
  mcp_mutate_view(server.state, std::move(options), visual::Request{std::move(kind)},
                  std::move(done));
}

}  // namespace

void load_nodes(const McpToolServer& server, SharedArgs<LoadNodesArgs> args, ToolDone done) {
  visual::LoadNodesRequest request{node_handles_from_args(std::move(args.args.handles))};
  view_tool_mutate(server, std::move(args.options), std::move(request), std::move(done));
}

void load_entities(const McpToolServer& server, SharedArgs<LoadEntitiesArgs> args, ToolDone done) {
  // The fields are filled by position, nodes before relationships, and either list may be empty
  // here.
  visual::LoadEntitiesRequest request{
      node_handles_from_args(std::move(args.args.nodes)),
      view_tool_relation_handles(std::move(args.args.relationships))};
  view_tool_mutate(server, std::move(args.options), std::move(request), std::move(done));
}

void browse_type(const McpToolServer& server, SharedArgs<BrowseTypeArgs> args, ToolDone done) {
  visual::BrowseTypeRequest request{std::move(args.args.node_type), args.args.limit};
  view_tool_mutate(server, std::move(args.options), std::move(request), std::move(done));
}

void expand(const McpToolServer& server, SharedArgs<ExpandArgs> args, ToolDone done) {
  // Filled by position: slot, relationship, direction and limit must stay in the order
  // `ExpandRequest` takes them. The limit is handed on without a range check here.
  visual::ExpandRequest request{args.args.slot, std::move(args.args.relationship),
                                args.args.direction, args.args.limit};
  view_tool_mutate(server, std::move(args.options), std::move(request), std::move(done));
}

void collapse(const McpToolServer& server, SharedArgs<SlotArgs> args, ToolDone done) {
  visual::CollapseRequest request;
  request.slot = args.args.slot;
  view_tool_mutate(server, std::move(args.options), std::move(request), std::move(done));
}

void reset_view(const McpToolServer& server, SharedOptions options, ToolDone done) {
  view_tool_mutate(server, std::move(options), visual::ResetRequest{}, std::move(done));
}

void show_cypher(const McpToolServer& server, SharedArgs<CypherArgs> args, ToolDone done) {
  visual::CypherRequest request;
  request.query = std::move(args.args.query);
  // Without "params" the request keeps the parameters it was default-constructed with.
  if (args.args.params) request.params = std::move(*args.args.params);
  // The agent can choose neither a row limit nor a table: the result always goes on screen.
  request.limit = std::nullopt;
  request.as_graph = true;
  view_tool_mutate(server, std::move(args.options), std::move(request), std::move(done));
}

void view_state(const McpToolServer& server, ToolDone done) {
  // The callback captures its own copy of the state and owns `done`, so it does not refer back to
  // `server`, which is only borrowed for this call.
  dispatch_private_read<visual::ViewStateReport>(
      server.state, "view state", &visual::session_view_state,
      [state = server.state,
       done = std::move(done)](PrivateReadResult<visual::ViewStateReport> report) {
        // Two failures are nested in the report: the outer one means the read task itself failed,
        // the inner one that the task ran but the session returned an error. The outer must be
        // tested first, since the inner result exists only when the task succeeded.
        if (!report) return done(mcp_read_task_failed(report.error()));
        if (!*report) return done(mcp_internal_error(visual::core_error_display(report->error())));
        // The receiver count is taken when the callback runs, after the report was made, so the
        // two are not one snapshot: a browser that connects in between is counted although the
        // report is older.
        done(mcp_text_result(
            serialize_view_state_to_value(**report, state.updates.receiver_count())));
      });
}

void load_nodes_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done) {
  decode_and_run_tool<SharedArgs<LoadNodesArgs>>(server, call, std::move(done),
                                                 &decode_load_nodes_args, &load_nodes);
}

void load_entities_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                        ToolDone done) {
  decode_and_run_tool<SharedArgs<LoadEntitiesArgs>>(server, call, std::move(done),
                                                    &decode_load_entities_args, &load_entities);
}

void browse_type_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done) {
  decode_and_run_tool<SharedArgs<BrowseTypeArgs>>(server, call, std::move(done),
                                                  &decode_browse_type_args, &browse_type);
}

void expand_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                 ToolDone done) {
  decode_and_run_tool<SharedArgs<ExpandArgs>>(server, call, std::move(done), &decode_expand_args,
                                              &expand);
}

void collapse_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                   ToolDone done) {
  decode_and_run_tool<SharedArgs<SlotArgs>>(server, call, std::move(done), &decode_collapse_args,
                                            &collapse);
}

void reset_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                     ToolDone done) {
  // This tool has no arguments of its own, so the decoded type is the bare `SharedOptions` without
  // a `SharedArgs` wrapper.
  decode_and_run_tool<SharedOptions>(server, call, std::move(done), &decode_reset_view_args,
                                     &reset_view);
}

void show_cypher_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done) {
  decode_and_run_tool<SharedArgs<CypherArgs>>(server, call, std::move(done),
                                              &decode_show_cypher_args, &show_cypher);
}

void view_state_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall&,
                     ToolDone done) {
  view_state(*server, std::move(done));
}

}  // namespace tarnel::server
