#pragma once
// Saving the shared view under a name: the blocking body of the save operation (views_api.h).
//
//   1. capture the view as a bookmark (the selection and focus asked for, the expected stamp);
//   2. the bookmark's source decides the catalog: a durable source the durable catalog, a
//      session-only one the session catalog (the request has no say);
//   3. check the name, stamp "saved_at" (Unix seconds, 0 before the epoch), cap the view at 4 MiB;
//   4. under the catalog's lock (file lock or mutex): an existing name is refused unless `replace`
//      is set, and a replaced view's stored bookmark must still decode; a new name is refused when
//      20 views are held; the session catalog must still encode within 40 MiB; the view goes in
//      (in place of the replaced one, or at the end) and the views are sorted by name, byte order;
//      the durable catalog is validated, encoded and written;
//   5. the saved marker is published: applied when the live view is still the captured one, else
//      the saved-content conflict (or any other failure of the marker) is reported in the answer
//      and the view stays saved.
//
// The answer: {"captured_stamp","content_revision","dirty","durability","marker_applied",
// "request_id","saved", and "stamp" or "marker_error"}. A failure of steps 1 to 4 changes neither
// catalog.

#include "visual-cli/request/view_request_bodies.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/views_api/view_jobs.h"

namespace tarnel::server {

inline constexpr std::string_view kSessionViewExists =
    "saved view already exists; explicit replacement is required";
inline constexpr std::string_view kCatalogFullMessage = "saved-view catalog already holds 20 views";

// "saved view {} already exists; explicit replacement is required", the name quoted.
[[nodiscard]] std::string saved_view_exists_message(std::string_view name);

// Blocking: publishes through `state`'s lock and channel.
[[nodiscard]] ViewsResult save_view_entry(const AppState& state, const SaveViewRequest& request);

}  // namespace tarnel::server
