/*
 * Builds HTTP answers for failed API operations, and the JSON response that successful ones share.
 * An error is mapped twice, once to a status by its kind and once to a body, and both meet in
 * `json_value_response`.
 */
#include "visual-cli/api/api_error_response.h"

#include <fmt/format.h>

#include <cstdio>
#include <string>

#include "engine/base/json/writer.h"
#include "visual-core/protocol/error_body.h"

namespace tarnel::server {

namespace {

unsigned core_error_status(const visual::CoreError& error) {
  switch (error.kind()) {
    case visual::CoreErrorKind::Conflict:
      return 409;
    case visual::CoreErrorKind::Load:
      return 500;
    case visual::CoreErrorKind::Query:
      return 422;
    case visual::CoreErrorKind::Request:
      return 400;
  }
  // Reached only by a kind value outside the cases above; the switch has no default, so compilers
  // can warn when a new kind is not handled.
  return 500;
}

json::Value error_text_body(std::string text) {
  json::Object body;
  body.insert("error", json::Value(std::move(text)));
  return json::Value(std::move(body));
}

// The conflict object itself, or {"error": display text}.
json::Value core_error_body(const visual::CoreError& error) {
  if (const visual::RevisionConflict* conflict = error.as_conflict()) {
    return visual::serialize_revision_conflict_to_value(*conflict);
  }
  return error_text_body(visual::core_error_display(error));
}

}  // namespace

HttpResponse json_value_response(unsigned status, const json::Value& body) {
  HttpResponse response;
  response.status = status;
  response.headers.push_back({"content-type", "application/json"});
  response.body = json::to_json_text(body);
  return response;
}

// The starting status of 500 stands for internal errors; only a core error replaces it. An error
// that is not core must hold an internal text, since that pointer is dereferenced unchecked.
HttpResponse api_error_response(const ApiError& error, std::optional<std::string_view> request_id) {
  unsigned status = 500;
  json::Value body;
  if (const visual::CoreError* core = error.as_core()) {
    status = core_error_status(*core);
    body = core_error_body(*core);
  } else {
    body = error_text_body(*error.as_internal());
  }
  // The body must be an object in both branches, the conflict form included, for the id to be
  // added.
  if (request_id) body.as_object().insert("request_id", json::Value(std::string(*request_id)));
  return json_value_response(status, body);
}

HttpResponse core_error_response(const visual::CoreError& error) {
  return json_value_response(core_error_status(error), core_error_body(error));
}

HttpResponse task_failed_response(std::string_view task, std::string_view failure) {
  const std::string line = fmt::format("tarnel-visual: {} task failed: {}\n", task, failure);
  std::fputs(line.c_str(), stderr);
  // Flushed so the log line is out before the answer is returned.
  std::fflush(stderr);
  return json_value_response(500, error_text_body(fmt::format("{} task failed", task)));
}

}  // namespace tarnel::server
