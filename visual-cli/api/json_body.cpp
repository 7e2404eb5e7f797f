#include "visual-cli/api/json_body.h"

#include <string>

#include "visual-cli/server/media_type.h"

namespace tarnel::server {

bool has_content_type(const HttpRequest& request) {
  return !request.header_values("content-type").empty();
}

bool has_json_content_type(const HttpRequest& request) {
  const std::vector<std::string_view> types = request.header_values("content-type");
  return !types.empty() && is_json_media_type(types.front());
}

HttpResponse json_content_type_rejection() {
  return plain_text_response(415, std::string(kExpectedJsonContentType));
}

HttpResponse json_body_rejection(const json::DecodeError& error) {
  if (error.syntax) {
    return plain_text_response(
        400, "Failed to parse the request body as JSON: " + error.text_with_path());
  }
  return plain_text_response(
      422, "Failed to deserialize the JSON body into the target type: " + error.text_with_path());
}

}  // namespace tarnel::server
