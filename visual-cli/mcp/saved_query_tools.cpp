/*
 * Lists a graph's saved queries and runs one by name, doing the store work in store jobs and
 * building the answers in their callbacks. A run chains three steps: find the text, record it in
 * the history, then show it as an ordinary query. A failed find ends the chain, while a failed
 * recording does not stop the query. Job results are nested, so the helpers test the job's own
 * failure first and the store's error second.
 */
#include "visual-cli/mcp/saved_query_tools.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

#include "engine/base/json/value_tree.h"
#include "engine/base/quoted_name.h"
#include "visual-cli/mcp/tool_outcome.h"
#include "visual-cli/mcp/view_tools.h"
#include "visual-cli/mcp_output/call_tool_result.h"

namespace tarnel::server {

namespace {

// A job that could not finish is an internal error; an error the store itself returns becomes a
// tool result with `is_error` set.
McpError saved_query_task_failed(const TaskFailure& failure) {
  return mcp_internal_error("store task failed: " + failure.message);
}

CallToolResult saved_query_error_result(std::string text) {
  CallToolResult result;
  result.content.emplace_back(TextContent{std::move(text)});
  result.is_error = true;
  return result;
}

}  // namespace

ToolOutcome mcp_saved_queries_outcome(StoreJobResult<StoreFile> result) {
  if (!result) return saved_query_task_failed(result.error());
  if (!*result) return saved_query_error_result(query_store_error_text(result->error()));
  // The first dereference gives the store's result and the second the file; both are valid only
  // after the two checks above.
  StoreFile& file = **result;
  json::Object answer;
  answer.insert("graph", json::Value(std::move(file.graph_label)));
  answer.insert("recent", serialize_query_history_entry_to_value(file.history));
  answer.insert("recent_cap", json::Value::u64(kMaxQueryHistory));
  answer.insert("saved", serialize_saved_query_to_value(file.saved));
  return mcp_text_result(json::Value(std::move(answer)));
}

// Peels three layers: the job, the store and the optional text. An unknown name passes the first
// two checks, since the store was read without error, and stops at the third with a message
// quoting the name. On success the triple dereference reaches the text itself.
std::expected<std::string, ToolOutcome> mcp_found_saved_query(
    const std::string& name, StoreJobResult<std::optional<std::string>> result) {
  if (!result) return std::unexpected(ToolOutcome(saved_query_task_failed(result.error())));
  if (!*result) {
    return std::unexpected(
        ToolOutcome(saved_query_error_result(query_store_error_text(result->error()))));
  }
  if (!**result) {
    return std::unexpected(ToolOutcome(saved_query_error_result(
        fmt::format("this graph has no saved query named {}. `list_saved_queries` names them.",
                    engine::quoted_name(name)))));
  }
  return std::move(***result);
}

// Writes to stderr only for an error the store returned. It gives nothing back, so its caller
// carries on either way.
void mcp_report_recording(const StoreJobResult<void>& result) {
  if (!result || *result) return;
  const std::string line =
      "tarnel-visual: could not record query history: " + query_store_error_text(result->error()) +
      "\n";
  std::fputs(line.c_str(), stderr);
}

void list_saved_queries(const McpToolServer& server, ToolDone done) {
  // The job captures the store pointer, not `server`, which is a reference the job could not keep
  // alive.
  run_store_job<StoreFile>(
      "saved-queries", [store = server.state.query_store] { return list_saved_queries_job(store); },
      [done = std::move(done)](StoreJobResult<StoreFile> result) {
        done(mcp_saved_queries_outcome(std::move(result)));
      });
}

// Takes the server by shared pointer because the last step dereferences it inside a nested
// callback, after this function has returned.
void run_saved_query(std::shared_ptr<const McpToolServer> server, SharedArgs<SavedQueryArgs> args,
                     ToolDone done) {
  // The store and the name are taken out beforehand because `server` and `args` are moved into the
  // callback within the same call that builds the job, and the order in which arguments are
  // evaluated is not fixed.
  const std::shared_ptr<QueryStore> store = server->state.query_store;
  std::string name = args.args.name;
  run_store_job<std::optional<std::string>>(
      "find-query", [store, name = std::move(name)] { return find_saved_query_job(name, store); },
      [server = std::move(server), store, args = std::move(args),
       done = std::move(done)](StoreJobResult<std::optional<std::string>> found) mutable {
        auto query = mcp_found_saved_query(args.args.name, std::move(found));
        // Ends the chain here, so a name that was not found is neither recorded nor run.
        if (!query) return done(std::move(query.error()));
        // The job's copy is taken before the run's callback takes the text over.
        auto record = [store, text = *query] { return record_query_job(text, store); };
        // The query starts from this job's callback, so the recording has ended, well or badly,
        // before the view is asked to change.
        run_store_job<void>("record-query", std::move(record),
                            [server = std::move(server), options = std::move(args.options),
                             query = std::move(*query),
                             done = std::move(done)](StoreJobResult<void> recorded) mutable {
                              mcp_report_recording(recorded);
                              // The stored text, untrimmed, by exactly the agent's own query road.
                              show_cypher(
                                  *server,
                                  SharedArgs<CypherArgs>{CypherArgs{std::move(query), std::nullopt},
                                                         std::move(options)},
                                  std::move(done));
                            });
      });
}

// The call's arguments are not looked at, so extra keys cause no refusal.
void list_saved_queries_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall&,
                             ToolDone done) {
  list_saved_queries(*server, std::move(done));
}

void run_saved_query_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                          ToolDone done) {
  // Decoded here because `run_saved_query` needs the shared pointer, while the tools run through
  // `decode_and_run_tool` take a plain reference.
  auto args = decode_run_saved_query_args(call.arguments);
  if (!args) return done(std::move(args.error()));
  run_saved_query(server, std::move(*args), std::move(done));
}

}  // namespace tarnel::server
