#pragma once
// The key groups of the saved-view requests, read from the entries their outer reader gathered
// (flat_group.h), before that request's `MutationOptions`:
//
//   view keys of `NamedView` (restore, delete)
//     "storage"   "durable" or "session" (enum_reader.h), required
//     "name"      a string, required; its length and characters are the store's to judge
//     Missing keys: "missing field `storage`" before "missing field `name`".
//   selection keys of the save-view request (`SaveViewSelection`)
//     "selected"  a list of view references; absent or null: none
//     "focus"     a bookmark focus; absent or null: none
//     (view_reference_reader.h)
//
// The agent tools' `NamedViewArgs` (mcp/named_view_args.h) has the view keys, declared once below.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "visual-cli/request/request_enums.h"
#include "visual-core/model/bookmark_focus_request.h"
#include "visual-core/model/named_view.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::server {

namespace json = engine::json;

struct SaveViewSelection {
  std::optional<std::vector<visual::ViewReference>> selected;
  std::optional<visual::BookmarkFocusRequest> focus;

  friend bool operator==(const SaveViewSelection&, const SaveViewSelection&) = default;
};

// "storage", "name" of `R` (a `NamedView` or a twin of it), named `name`.
template <class R>
[[nodiscard]] json::Record<R> named_view_fields(std::string_view name) {
  return json::Record<R>(name)
      .custom("storage", json::Presence::Required, &R::storage, read_view_storage)
      .required("name", &R::name);
}

// The two groups, for the routes' bodies that flatten them beside their own keys.
[[nodiscard]] const json::Record<visual::NamedView>& named_view_keys_record();
[[nodiscard]] const json::Record<SaveViewSelection>& save_view_selection_record();

// Takes "storage" and "name" out of `collection`; the result's options are left empty.
[[nodiscard]] json::DecodeResult<visual::NamedView> deserialize_named_view_from_flat(
    json::Content::Entries& collection);

// Takes "selected" and "focus" out of `collection`.
[[nodiscard]] json::DecodeResult<SaveViewSelection> deserialize_save_view_from_flat(
    json::Content::Entries& collection);

}  // namespace tarnel::server
