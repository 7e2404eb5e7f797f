/*
 * Turns each saved-query request into a job on the store and the job's result into a JSON reply. A
 * handler supplies two callables: the job, which holds the store pointer and the request's strings
 * by capture, and a reply builder for the value the job yields. `saved_query_route_run` joins
 * them, and `saved_query_job_response` chooses between a failed task, a store error and a 200. The
 * responder is moved along this chain, so an early refusal has to return before the handler gives
 * it away.
 */
#include "visual-cli/api/saved_query_routes.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/json/decode.h"
#include "visual-cli/api/api_error_response.h"
#include "visual-cli/api/json_body.h"
#include "visual-cli/saved_queries/query_store_jobs.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/server/route_table.h"

namespace tarnel::server {

namespace {

// Runs `job` as the route's task and answers from its callback.
template <class T, class Job, class Reply>
void saved_query_route_run(std::string task, Job job, Reply reply, Responder respond) {
  // `task` is copied into the callback, not moved: it is also the first argument of this same
  // call, and C++ leaves the order of argument evaluation open, so a move could hand over an empty
  // name.
  run_blocking<Job, QueryStoreResult<T>>(
      task, std::move(job),
      [task, reply = std::move(reply),
       respond = std::move(respond)](TaskResult<QueryStoreResult<T>> result) mutable {
        respond(saved_query_job_response<T>(task, std::move(result), reply));
      });
}

// For example, key "removed" with false gives {"removed":false}.
json::Value saved_query_route_flag(std::string_view key, bool value) {
  json::Object body;
  body.insert(std::string(key), json::Value(value));
  return json::Value(std::move(body));
}

// Takes a plain function pointer, so a handler cannot capture anything; what it needs must come
// through `AppState` or the request.
RouteHandler saved_query_route(void (*handle)(const AppState&, HttpRequest, Responder)) {
  RouteHandler handler;
  handler.answer = handle;
  return handler;
}

}  // namespace

// One body type serves the three POST routes, though deleting uses only `name` and recording only
// `query`.
std::expected<SavedQueryRequest, HttpResponse> extract_saved_query_request(
    const HttpRequest& request) {
  return extract_json_body(request, &json::decode_text<SavedQueryRequest>);
}

// Only `Kind::Io` is singled out, so a kind added to `QueryStoreError` later answers 400 unless
// this test is extended.
HttpResponse store_error_response(const QueryStoreError& error) {
  json::Object body;
  body.insert("error", json::Value(query_store_error_text(error)));
  return json_value_response(error.kind == QueryStoreError::Kind::Io ? 500 : 400,
                             json::Value(std::move(body)));
}

// Takes `file` by value so that its strings can be moved into the reply.
json::Value saved_queries_reply(const QueryStore& store, StoreFile file) {
  json::Object reply;
  reply.insert("graph_label", json::Value(std::move(file.graph_label)));
  // An absent graph path is sent as null, while an absent store file below is sent as an empty
  // string; clients have to test the two differently.
  reply.insert("graph_path",
               file.graph_path ? json::Value(std::move(*file.graph_path)) : json::Value(nullptr));
  reply.insert("history", serialize_query_history_entry_to_value(file.history));
  reply.insert("max_history", json::Value::u64(kMaxQueryHistory));
  reply.insert("max_saved", json::Value::u64(kMaxSavedQueries));
  reply.insert("saved", serialize_saved_query_to_value(file.saved));
  reply.insert("store", store.store_file ? json::Value(store.store_file->string())
                                         : json::Value(std::string()));
  return json::Value(std::move(reply));
}

void handle_queries(const AppState& state, HttpRequest, Responder respond) {
  std::shared_ptr<QueryStore> store = state.query_store;
  // Job and reply builder each capture the shared pointer: the job reads the store, and the reply
  // needs its file path after the job has ended.
  saved_query_route_run<StoreFile>(
      "saved-queries", [store] { return list_saved_queries_job(store); },
      [store](StoreFile file) { return saved_queries_reply(*store, std::move(file)); },
      std::move(respond));
}

void handle_queries_save(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_saved_query_request(request);
  if (!body) return respond(std::move(body.error()));
  // The reply is built from the `SavedQuery` the job returns, not from the request, whose strings
  // were moved into the job.
  saved_query_route_run<SavedQuery>(
      "save-query",
      [store = state.query_store, name = std::move(body->name), query = std::move(body->query)] {
        return save_query_job(name, query, store);
      },
      [](SavedQuery saved) {
        json::Object reply;
        reply.insert("name", json::Value(std::move(saved.name)));
        reply.insert("query", json::Value(std::move(saved.query)));
        reply.insert("saved_at", json::Value::u64(saved.saved_at));
        return json::Value(std::move(reply));
      },
      std::move(respond));
}

void handle_queries_delete(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_saved_query_request(request);
  if (!body) return respond(std::move(body.error()));
  saved_query_route_run<bool>(
      "delete-query",
      [store = state.query_store, name = std::move(body->name)] {
        return delete_query_job(name, store);
      },
      [](bool removed) { return saved_query_route_flag("removed", removed); }, std::move(respond));
}

void handle_queries_history(const AppState& state, HttpRequest request, Responder respond) {
  auto body = extract_saved_query_request(request);
  if (!body) return respond(std::move(body.error()));
  // With `void` as the value type the reply builder is called without an argument. The flag can be
  // a constant because it is reached only after the job succeeded.
  saved_query_route_run<void>(
      "record-query",
      [store = state.query_store, query = std::move(body->query)] {
        return record_query_job(query, store);
      },
      [] { return saved_query_route_flag("recorded", true); }, std::move(respond));
}

// Handlers are attached by the place `match_route` finds, so a method or path changed here must
// change in the route table as well.
std::vector<RouteBinding> saved_query_route_bindings() {
  return {
      {match_route("GET", "/api/queries").route, saved_query_route(&handle_queries)},
      {match_route("POST", "/api/queries/save").route, saved_query_route(&handle_queries_save)},
      {match_route("POST", "/api/queries/delete").route, saved_query_route(&handle_queries_delete)},
      {match_route("POST", "/api/queries/history").route,
       saved_query_route(&handle_queries_history)},
  };
}

}  // namespace tarnel::server
