/*
 * Turns an operation's result into its HTTP answer, passing on the value or the error.
 */
#include "visual-cli/api/api_json_or_error.h"

#include <string_view>

#include "visual-cli/api/api_error_response.h"
#include "visual-core/change/request_id_limit.h"

namespace tarnel::server {

HttpResponse api_json_or_error(const std::expected<engine::json::Value, ApiError>& result,
                               const std::optional<std::string>& request_id) {
  if (result) return json_value_response(200, *result);
  // Kept in a local because the view passed below points into it and must stay valid during the
  // call.
  const std::optional<std::string> echo = visual::request_id_echo(request_id);
  return api_error_response(result.error(),
                            echo ? std::optional<std::string_view>(*echo) : std::nullopt);
}

}  // namespace tarnel::server
