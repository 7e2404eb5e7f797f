/*
 * Decodes the appearance body and checks it before looking past the closing brace, so a refused
 * appearance is reported even when stray text follows the object.
 */
#include "visual-cli/request/request_body.h"

#include "visual-cli/request/appearance_input_reader.h"

namespace tarnel::server {

json::DecodeResult<RequestBody<visual::AppearanceInput>> deserialize_appearance_body_from_text(
    std::string_view text) {
  json::TextSource source(text);
  auto body = request_body_record(appearance_input_record()).decode(source);
  if (!body) return std::unexpected(source.fix(std::move(body).error()));
  auto checked = check_appearance_input(std::move(body->body));
  if (!checked) return std::unexpected(source.fix(std::move(checked).error()));
  // Only the record is replaced; the options decoded beside it stay.
  body->body = std::move(*checked);
  if (auto end = source.end_document(); !end) return std::unexpected(std::move(end).error());
  return body;
}

}  // namespace tarnel::server
