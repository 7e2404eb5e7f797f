/*
 * Describes how two groups of request keys are decoded and reads each group out of a shared
 * collection of entries. Each record is built once, on first use, and the same instance serves the
 * flat readers here and callers that take it by reference.
 */
#include "visual-cli/request/view_groups_reader.h"

#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"
#include "visual-cli/request/view_reference_reader.h"

namespace tarnel::server {

const json::Record<visual::NamedView>& named_view_keys_record() {
  static const auto record = named_view_fields<visual::NamedView>("NamedView");
  return record;
}

const json::Record<SaveViewSelection>& save_view_selection_record() {
  static const auto record =
      json::Record<SaveViewSelection>("SaveView")
          .custom("selected", json::Presence::Optional, &SaveViewSelection::selected,
                  [](json::Source& s) { return read_optional(s, read_view_reference_list); })
          .custom(
              "focus", json::Presence::Optional, &SaveViewSelection::focus, [](json::Source& s) {
                // Wraps the union's member decode in a callable, the shape read_optional takes for
                // the non-null case.
                return read_optional(
                    s, [](json::Source& f) { return bookmark_focus_request_union().decode(f); });
              });
  return record;
}

// Both keys are required, so an empty collection fails here, whereas the save-view group decodes
// from one with both members empty.
json::DecodeResult<visual::NamedView> deserialize_named_view_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, named_view_keys_record());
}

json::DecodeResult<SaveViewSelection> deserialize_save_view_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, save_view_selection_record());
}

}  // namespace tarnel::server
