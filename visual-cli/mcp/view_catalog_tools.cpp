/*
 * Runs the agent's saved-view and history tools on the views_api functions. A tool with arguments
 * decodes them and builds a request first; a failure in either step answers through `done` at once
 * and the operation never starts. Saving and restoring from history write a JSON body and let a
 * request reader parse it, while deleting and restoring a named view convert their arguments
 * directly. The results of the operations all return through view_catalog_answer, which shapes
 * them with mcp_views_outcome.
 */
#include "visual-cli/mcp/view_catalog_tools.h"

#include <string>
#include <utility>

#include "engine/base/json/writer.h"
#include "visual-cli/mcp/named_view_args.h"
#include "visual-cli/mcp/tool_call_args.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/view_reference_arg_value.h"
#include "visual-cli/request/view_request_bodies.h"
#include "visual-cli/views_api/views_api.h"
#include "visual-cli/views_api/views_api_values.h"

namespace tarnel::server {

namespace {

// Takes `done` over, so a tool must be past its early error answers before it builds this
// callback.
ViewsDone view_catalog_answer(ToolDone done) {
  return
      [done = std::move(done)](ViewsResult result) { done(mcp_views_outcome(std::move(result))); };
}

// "expected" and "request_id" as the routes' bodies write them.
void insert_shared_options(json::Object& body, const SharedOptions& options) {
  // The key is written in both cases: generation "g1" with revision "4" gives
  // {"generation":"g1","revision":"4"}, and no stamp gives an explicit null.
  if (options.expected) {
    json::Object stamp;
    stamp.insert("generation", json::Value(options.expected->generation));
    stamp.insert("revision", json::Value(options.expected->revision));
    body.insert("expected", json::Value(std::move(stamp)));
  } else {
    body.insert("expected", json::Value(nullptr));
  }
  body.insert("request_id", request_id_value(options.request_id));
}

// The request a route's reader makes of `body`, or -32603 with the reader's text.
template <class Read>
auto view_catalog_request(const json::Value& body, Read read)
    -> std::expected<typename decltype(read(std::string_view()))::value_type, McpError> {
  // The JSON text is a temporary that ends with this statement, so what the reader returns must
  // own its data. The agent's arguments were already decoded by now, which is why a refusal here
  // is reported as an internal error and not as invalid parameters.
  auto request = read(json::to_json_text(body));
  if (!request) return std::unexpected(mcp_internal_error(request.error().text_with_path()));
  return std::move(*request);
}

}  // namespace

ToolOutcome mcp_views_outcome(ViewsResult result) {
  if (result) return mcp_result_from_outcome(std::move(*result));
  ApiError& error = result.error();
  if (visual::CoreError* core = std::get_if<visual::CoreError>(&error.error)) {
    return mcp_result_from_outcome(std::move(*core));
  }
  // as_internal() is dereferenced without a test; that holds only because the core error has
  // already returned above.
  return mcp_result_from_outcome(InternalFailure{std::move(*error.as_internal())});
}

// deserialize_save_view_request_from_text reads these keys back, so a new argument takes effect
// only once it is inserted here and known to that reader.
json::Value save_view_args_body(const SharedArgs<SaveViewArgs>& args) {
  json::Object body;
  body.insert("focus", serialize_optional_bookmark_focus_arg_to_value(args.args.focus));
  body.insert("name", json::Value(args.args.name));
  body.insert("replace", json::Value(args.args.replace));
  body.insert("selected", serialize_optional_view_reference_args_to_value(args.args.selected));
  insert_shared_options(body, args.options);
  return json::Value(std::move(body));
}

json::Value restore_history_args_body(const SharedArgs<HistoryRestoreArgs>& args) {
  json::Object body;
  body.insert("id", json::Value(args.args.id));
  insert_shared_options(body, args.options);
  return json::Value(std::move(body));
}

// The tool call is left unnamed because no argument is read; whatever the agent sends along is
// ignored.
void list_views_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall&,
                     ToolDone done) {
  views_api_list(server->state, view_catalog_answer(std::move(done)));
}

void save_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                    ToolDone done) {
  auto args = decode_save_view_args(call.arguments);
  if (!args) return done(std::move(args.error()));
  auto request =
      view_catalog_request(save_view_args_body(*args), &deserialize_save_view_request_from_text);
  // Returning the call of `done` answers and stops in one step, which keeps `done` to a single use
  // on each path.
  if (!request) return done(std::move(request.error()));
  views_api_save(server->state, std::move(*request), view_catalog_answer(std::move(done)));
}

void delete_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                      ToolDone done) {
  auto args = decode_named_view_args(call.arguments);
  if (!args) return done(std::move(args.error()));
  // The conversion receives the shared options too, so the stamp and the request id travel inside
  // the view request.
  auto view = mcp_named_view_args_to_request(args->args, args->options);
  if (!view) return done(std::move(view.error()));
  views_api_delete(server->state, std::move(*view), view_catalog_answer(std::move(done)));
}

// Decodes and converts exactly as deletion does, so a change to the named-view arguments affects
// both tools.
void restore_view_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                       ToolDone done) {
  auto args = decode_named_view_args(call.arguments);
  if (!args) return done(std::move(args.error()));
  auto view = mcp_named_view_args_to_request(args->args, args->options);
  if (!view) return done(std::move(view.error()));
  views_api_restore(server->state, std::move(*view), view_catalog_answer(std::move(done)));
}

void view_history_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall&,
                       ToolDone done) {
  views_api_history(server->state, view_catalog_answer(std::move(done)));
}

void restore_history_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                          ToolDone done) {
  auto args = decode_restore_history_args(call.arguments);
  if (!args) return done(std::move(args.error()));
  // The body is a temporary as well; the request moved on below is the only thing kept from it.
  auto request = view_catalog_request(restore_history_args_body(*args),
                                      &deserialize_restore_history_from_text);
  if (!request) return done(std::move(request.error()));
  views_api_restore_history(server->state, std::move(*request),
                            view_catalog_answer(std::move(done)));
}

}  // namespace tarnel::server
