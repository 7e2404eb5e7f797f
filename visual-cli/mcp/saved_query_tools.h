#pragma once
// The agent's two saved-query tools: the queries the person at the browser kept for this graph,
// read and run. The agent can neither save nor delete them.
//
//   list_saved_queries  list_saved_queries_job, answered
//                       {"graph","recent":[{"query","ran_at"}],"recent_cap":20,
//                        "saved":[{"name","query","saved_at"}]}
//   run_saved_query     find_saved_query_job, then record_query_job, then `show_cypher` with the
//                       stored text and no parameters (view_tools.h)
//
// `run_saved_query` looks up, records, then runs, each stage after the last has finished: the
// recent run is written before the query runs and stays when the run is refused. A name is
// matched byte for byte; an unknown one is the error result "this graph has no saved query named
// {quoted}. `list_saved_queries` names them." (quoted_name.h). A store error is an error result
// with its text (store_operations.h); a store job that failed is -32603 "store task failed: {}".
// A recording that fails with a store error writes one line to standard error,
// "tarnel-visual: could not record query history: {}", and a failed recording job nothing; the
// run goes ahead either way.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "visual-cli/mcp/tool_args.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/saved_queries/query_store_jobs.h"
#include "visual-cli/server/blocking_pool.h"

namespace tarnel::server {

// What a store job run on the blocking pool ends with.
template <class T>
using StoreJobResult = TaskResult<QueryStoreResult<T>>;

// Runs `job` on the blocking pool as `task` and calls `resume` with its result, on the pool thread.
template <class T, class Job>
void run_store_job(std::string task, Job job, std::function<void(StoreJobResult<T>)> resume) {
  run_blocking<Job, QueryStoreResult<T>>(std::move(task), std::move(job), std::move(resume));
}

void list_saved_queries(const McpToolServer& server, ToolDone done);
// Holds the server until the run has been handed on.
void run_saved_query(std::shared_ptr<const McpToolServer> server, SharedArgs<SavedQueryArgs> args,
                     ToolDone done);

// The answers of the store stages, from a job's result to the agent's outcome.
[[nodiscard]] ToolOutcome mcp_saved_queries_outcome(StoreJobResult<StoreFile> result);
// The stored text to run, or the call's answer when there is none.
[[nodiscard]] std::expected<std::string, ToolOutcome> mcp_found_saved_query(
    const std::string& name, StoreJobResult<std::optional<std::string>> result);
// Prints the recording's store error, if any, on standard error.
void mcp_report_recording(const StoreJobResult<void>& result);

void list_saved_queries_call(const std::shared_ptr<const McpToolServer>& server,
                             const ToolCall& call, ToolDone done);
void run_saved_query_call(const std::shared_ptr<const McpToolServer>& server, const ToolCall& call,
                          ToolDone done);

}  // namespace tarnel::server
