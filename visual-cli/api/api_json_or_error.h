#pragma once
// The answer of a JSON API operation that ends with a JSON value or an `ApiError`: 200 with the
// value as the body, or `api_error_response` (api_error_response.h) carrying the request's id when
// it has at most 128 bytes (a longer one was refused and is left out).

#include <expected>
#include <optional>
#include <string>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/server/http_message.h"

namespace tarnel::server {

[[nodiscard]] HttpResponse api_json_or_error(
    const std::expected<engine::json::Value, ApiError>& result,
    const std::optional<std::string>& request_id);

}  // namespace tarnel::server
