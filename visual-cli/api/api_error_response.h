#pragma once
// The failure answers of the JSON API under `/api/`, each a JSON body (keys in ascending byte
// order) with the status of its kind:
//
//   Internal (a text)       500  {"error": text}
//   Core, a conflict        409  the conflict object itself: {"actual","code","expected","message"}
//   Core, a load error      500  {"error": "could not load graph: …"}
//   Core, a query error     422  {"error": "query failed: …"}
//   Core, a request error   400  {"error": the request error's text}
//
// `api_error_response` adds "request_id" to either form when given one (the submit operations
// give only an id of at most 128 bytes); `core_error_response` never does. A blocking job of a
// route that failed or was cancelled answers `task_failed_response`: the failure goes to standard
// error, the client sees only the task's name.
//
//   task_failed_response("validate", "blocking task `validate` failed: …")
//     prints "tarnel-visual: validate task failed: blocking task `validate` failed: …"
//     answers 500 {"error":"validate task failed"}

#include <optional>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/server/http_message.h"
#include "visual-core/model/core_error.h"

namespace tarnel::server {

namespace json = engine::json;

// `status` with "content-type: application/json" and the compact text of `body`.
[[nodiscard]] HttpResponse json_value_response(unsigned status, const json::Value& body);

[[nodiscard]] HttpResponse api_error_response(const ApiError& error,
                                              std::optional<std::string_view> request_id);

[[nodiscard]] HttpResponse core_error_response(const visual::CoreError& error);

[[nodiscard]] HttpResponse task_failed_response(std::string_view task, std::string_view failure);

}  // namespace tarnel::server
