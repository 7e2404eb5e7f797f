#pragma once
// `RequestBody`: the JSON body of an HTTP route, one object holding the route's record and the
// `MutationOptions` ("expected", "request_id") side by side. The object is read once; when it
// closes, the record takes its keys first and the options theirs after, so a bad "slot" is
// reported before a bad "expected"; keys of neither are ignored ("type" among them). Each group
// follows its own rules (request_bodies.h, mutation_options_reader.h): a key given twice is
// "duplicate field `k`", a missing required key "missing field `k`". A body that is not an object
// is "invalid type: {found}, expected struct RequestBody"; the text must hold nothing after it but
// whitespace ("trailing characters"). Every error ends with " at line L column C", errors of the
// groups taking the position just past the closing brace.
//
//   auto body = deserialize_request_body_from_text(text, expand_request_record());
//   auto appearance = deserialize_appearance_body_from_text(text);  // checked, names folded

#include <string_view>
#include <utility>

#include "engine/base/json/record_decoder.h"
#include "engine/base/json/text_source.h"
#include "visual-cli/request/mutation_options_reader.h"
#include "visual-core/model/mutation_options.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

namespace json = engine::json;

template <class R>
struct RequestBody {
  R body;
  visual::MutationOptions options;

  friend bool operator==(const RequestBody&, const RequestBody&) = default;
};

// The body record of R with the options flattened beside it. Requires: every call for one R passes
// the same record (the records of request_bodies.h are the only ones).
template <class R>
[[nodiscard]] const json::Record<RequestBody<R>>& request_body_record(
    const json::Record<R>& record) {
  static const auto body = json::Record<RequestBody<R>>("RequestBody")
                               .flatten(&RequestBody<R>::body, record)
                               .flatten(&RequestBody<R>::options, mutation_options_record());
  return body;
}

template <class R>
[[nodiscard]] json::DecodeResult<RequestBody<R>> deserialize_request_body_from_text(
    std::string_view text, const json::Record<R>& record) {
  json::TextSource source(text);
  auto body = request_body_record(record).decode(source);
  if (!body) return std::unexpected(source.fix(std::move(body).error()));
  if (auto end = source.end_document(); !end) return std::unexpected(std::move(end).error());
  return body;
}

// The appearance route's body: the record passes the appearance check, its refusal positioned
// just past the closing brace.
[[nodiscard]] json::DecodeResult<RequestBody<visual::AppearanceInput>>
deserialize_appearance_body_from_text(std::string_view text);

}  // namespace tarnel::server
