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

#include <optional>
#include <vector>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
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

// Takes "storage" and "name" out of `collection`; the result's options are left empty.
[[nodiscard]] json::DecodeResult<visual::NamedView> deserialize_named_view_from_flat(
    json::Content::Entries& collection);

// Takes "selected" and "focus" out of `collection`.
[[nodiscard]] json::DecodeResult<SaveViewSelection> deserialize_save_view_from_flat(
    json::Content::Entries& collection);

}  // namespace tarnel::server
