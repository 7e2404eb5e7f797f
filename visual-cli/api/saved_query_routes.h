#pragma once
// The four routes of the graph's saved-query store, each running its store job on the blocking
// pool (query_store_jobs.h) and answering from the job's callback; no handler holds a lock or
// waits on the I/O thread. They never touch the session, publish nothing, and carry no stamp or
// request id.
//
//   route                      body          job                     task
//   GET  /api/queries          none          list_saved_queries_job  "saved-queries"
//   POST /api/queries/save     name, query   save_query_job          "save-query"
//   POST /api/queries/delete   name          delete_query_job        "delete-query"
//   POST /api/queries/history  query         record_query_job        "record-query"
//
// Replies (200), keys in this order: the list {"graph_label","graph_path","history",
// "max_history":20,"max_saved":64,"saved","store"}; a save the stored {"name","query",
// "saved_at"}; a delete {"removed": whether anything went}; a recording {"recorded":true}.
//
// A POST body is a `SavedQueryRequest` (request_bodies.h) read by `extract_saved_query_request`;
// its refusals (415, 400, 422) are the JSON body extraction's (json_body.h) and no job runs. A job
// that failed or was cancelled answers `task_failed_response` with the route's task name; a store
// error answers `store_error_response`: 500 {"error":"the saved-query store could not be read: …"}
// for an I/O failure, 400 {"error": the store's sentence} for any refusal, word for word.

#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "visual-cli/api/api_error_response.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/saved_queries/store_operations.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/server/http_message.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {

void handle_queries(const AppState& state, HttpRequest request, Responder respond);
void handle_queries_save(const AppState& state, HttpRequest request, Responder respond);
void handle_queries_delete(const AppState& state, HttpRequest request, Responder respond);
void handle_queries_history(const AppState& state, HttpRequest request, Responder respond);

[[nodiscard]] std::expected<SavedQueryRequest, HttpResponse> extract_saved_query_request(
    const HttpRequest& request);

[[nodiscard]] HttpResponse store_error_response(const QueryStoreError& error);

// The answer of a route's finished job: `task_failed_response` for a job that failed or was
// cancelled, `store_error_response` for a store error, else 200 with `reply(value)` (`reply()`
// for a job without a value).
template <class T, class Reply>
[[nodiscard]] HttpResponse saved_query_job_response(std::string_view task,
                                                    TaskResult<QueryStoreResult<T>> result,
                                                    Reply& reply) {
  if (!result) return task_failed_response(task, result.error().message);
  if (!*result) return store_error_response(result->error());
  if constexpr (std::is_void_v<T>) {
    return json_value_response(200, reply());
  } else {
    return json_value_response(200, reply(std::move(**result)));
  }
}

// The list reply of a loaded store file.
[[nodiscard]] json::Value saved_queries_reply(const QueryStore& store, StoreFile file);

// The bindings of the four routes, by their places in the route table.
[[nodiscard]] std::vector<RouteBinding> saved_query_route_bindings();

}  // namespace tarnel::server
