/*
 * Reads a whole JSON text into a save, named-view or checkpoint request. The save body is decoded
 * here by one record that flattens its selection and options into the same object. The other two
 * go through deserialize_request_body_from_text, which hands back the body and its options as
 * separate parts to be joined here.
 */
#include "visual-cli/request/view_request_bodies.h"

#include <utility>

#include "engine/base/json/text_source.h"
#include "visual-cli/request/mutation_options_reader.h"
#include "visual-cli/request/request_body.h"

namespace tarnel::server {

namespace {

// The record read from the whole of `text`.
template <class R>
json::DecodeResult<R> view_body_from_text(std::string_view text, const json::Record<R>& record) {
  json::TextSource source(text);
  auto body = record.decode(source);
  // A decode error goes through the source that read the text before it is returned; the error of
  // end_document is passed on as it comes.
  if (!body) return std::unexpected(source.fix(std::move(body).error()));
  // A complete object is not enough: in {"id":"a"} x the record decodes, and the trailing x is
  // refused here.
  if (auto end = source.end_document(); !end) return std::unexpected(std::move(end).error());
  return body;
}

}  // namespace

const json::Record<RestoreHistory>& restore_history_record() {
  static const auto record =
      json::Record<RestoreHistory>("RestoreHistory").required("id", &RestoreHistory::id);
  return record;
}

const json::Record<SaveViewRequest>& save_view_request_record() {
  static const auto record = json::Record<SaveViewRequest>("SaveViewRequest")
                                 .required("name", &SaveViewRequest::name)
                                 .defaulted("replace", &SaveViewRequest::replace)
                                 .flatten(&SaveViewRequest::selection, save_view_selection_record())
                                 .flatten(&SaveViewRequest::options, mutation_options_record());
  return record;
}

json::DecodeResult<SaveViewRequest> deserialize_save_view_request_from_text(std::string_view text) {
  return view_body_from_text(text, save_view_request_record());
}

json::DecodeResult<visual::NamedView> deserialize_named_view_request_from_text(
    std::string_view text) {
  auto body = deserialize_request_body_from_text(text, named_view_keys_record());
  if (!body) return std::unexpected(std::move(body).error());
  // The options must be moved in before the view is moved out below; otherwise the view would
  // leave without the options the client sent.
  body->body.options = std::move(body->options);
  return std::move(body->body);
}

json::DecodeResult<RestoreHistoryRequest> deserialize_restore_history_from_text(
    std::string_view text) {
  auto body = deserialize_request_body_from_text(text, restore_history_record());
  if (!body) return std::unexpected(std::move(body).error());
  return RestoreHistoryRequest{std::move(body->body), std::move(body->options)};
}

}  // namespace tarnel::server
