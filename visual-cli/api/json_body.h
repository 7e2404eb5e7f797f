#pragma once
// The JSON body extraction of every JSON route under `/api/`, and its refusals. Each refusal is a
// plain-text answer and the route's handler never runs:
//
//   no JSON content type         415  "Expected request with `Content-Type: application/json`"
//   text that is not JSON        400  "Failed to parse the request body as JSON: {}"
//     (early end, a bad token, characters after the value, nesting too deep)
//   JSON the record refuses      422  "Failed to deserialize the JSON body into the target type:
//   {}"
//     (a wrong type or range, a missing, repeated or unknown key, an unknown variant, a refusal
//     made while reading such as the appearance contradiction)
//
// {} is the decoder's text with the path of the member where it arose in front, when the path
// names one ("a.b[0].c: invalid type: …"), and its position behind (" at line L column C"). A
// JSON content type is "application/json" or "application/…+json", parameters allowed, read from
// the first Content-Type header. A body over the server's size limit never reaches a handler
// (413 "Failed to buffer the request body: length limit exceeded", http_session.h).
//
//   auto body = extract_json_body(request, [](std::string_view text) {
//     return deserialize_request_body_from_text(text, expand_request_record());
//   });
//   if (!body) return respond(std::move(body).error());

#include <expected>
#include <string_view>
#include <utility>

#include "engine/base/json/messages.h"
#include "visual-cli/server/http_message.h"

namespace tarnel::server {

namespace json = engine::json;

inline constexpr std::string_view kExpectedJsonContentType =
    "Expected request with `Content-Type: application/json`";

// Whether the request has a Content-Type header at all.
[[nodiscard]] bool has_content_type(const HttpRequest& request);
// Whether its first Content-Type header names JSON.
[[nodiscard]] bool has_json_content_type(const HttpRequest& request);

// 415 with `kExpectedJsonContentType`.
[[nodiscard]] HttpResponse json_content_type_rejection();
// 400 for a syntax error, 422 for any other refusal, with the texts above.
[[nodiscard]] HttpResponse json_body_rejection(const json::DecodeError& error);

// The body of `request` decoded by `decode(std::string_view) -> json::DecodeResult<T>`, or the
// refusal to answer.
template <class Decode>
[[nodiscard]] auto extract_json_body(const HttpRequest& request, Decode&& decode)
    -> std::expected<typename decltype(decode(std::string_view()))::value_type, HttpResponse> {
  if (!has_json_content_type(request)) return std::unexpected(json_content_type_rejection());
  auto value = decode(std::string_view(request.body));
  if (!value) return std::unexpected(json_body_rejection(value.error()));
  return std::move(*value);
}

}  // namespace tarnel::server
