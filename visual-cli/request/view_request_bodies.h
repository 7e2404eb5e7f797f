#pragma once
// The bodies of the saved-view and history routes, each one JSON object holding the request's own
// keys and its `MutationOptions` ("expected", "request_id") side by side (request_body.h); keys of
// neither are ignored:
//
//   save body          "name" (string, required), "replace" (boolean, default false), "selected"
//                      and "focus" (the save's selection, view_groups_reader.h)
//   named-view body    "storage" ("durable" or "session", required), "name" (string, required)
//   checkpoint body    "id" (string, required): `RestoreHistory`
//
// The agent tools write their arguments in these forms and read them back with the same readers,
// so both doors accept and refuse alike. Every refusal ends with " at line L column C" and may
// carry the path of the member at fault.

#include <string>
#include <string_view>

#include "engine/base/json/record_decoder.h"
#include "visual-cli/request/view_groups_reader.h"
#include "visual-core/model/mutation_options.h"
#include "visual-core/model/named_view.h"
#include "visual-core/model/save_view.h"

namespace tarnel::server {

namespace json = engine::json;

// Restores the recovery checkpoint `id`, as the history lists it.
struct RestoreHistory {
  std::string id;

  friend bool operator==(const RestoreHistory&, const RestoreHistory&) = default;
};

// Saves the shared view under `name`; an existing view of that name is replaced only when
// `replace` is set.
struct SaveViewRequest {
  std::string name;
  bool replace = false;
  SaveViewSelection selection;
  visual::MutationOptions options;

  [[nodiscard]] visual::SaveView save_view() const { return {selection.selected, selection.focus}; }

  friend bool operator==(const SaveViewRequest&, const SaveViewRequest&) = default;
};

// A checkpoint restore with its options.
struct RestoreHistoryRequest {
  RestoreHistory checkpoint;
  visual::MutationOptions options;

  friend bool operator==(const RestoreHistoryRequest&, const RestoreHistoryRequest&) = default;
};

[[nodiscard]] const json::Record<RestoreHistory>& restore_history_record();
[[nodiscard]] const json::Record<SaveViewRequest>& save_view_request_record();

// Each a whole JSON text: the object, then nothing but whitespace.
[[nodiscard]] json::DecodeResult<SaveViewRequest> deserialize_save_view_request_from_text(
    std::string_view text);
// The view with its options in `NamedView::options`.
[[nodiscard]] json::DecodeResult<visual::NamedView> deserialize_named_view_request_from_text(
    std::string_view text);
[[nodiscard]] json::DecodeResult<RestoreHistoryRequest> deserialize_restore_history_from_text(
    std::string_view text);

}  // namespace tarnel::server
