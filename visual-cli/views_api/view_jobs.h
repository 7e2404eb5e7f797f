#pragma once
// The blocking bodies of the saved-view and history operations (views_api.h), one job each. A job
// owns what it was given (the decoded request and copies of the state's handles) and runs on the
// blocking pool; none of them holds a lock across another's.
//
//   list_views_job          {"eligibility","limits","save_storage","views"}: the durable views in
//                           stored order, then the session views; a failure of either catalog fails
//                           the whole list
//   delete_view_job         {"deleted","marker_applied","request_id", "stamp" or "marker_error"}:
//                           the expected stamp is compared first (a conflict deletes nothing), then
//                           the view is deleted, then a marker naming it is cleared and published;
//                           a failed publication is reported in the answer, the deletion stands
//   list_history_job        {"history","stamp"}, taken together under one read lock
//   restore_view_job        the view found in the catalog its storage names, its bookmark decoded
//                           and the restoration prepared by the session, not yet committed
//   restore_checkpoint_job  the recovery of a checkpoint prepared by the session, not yet committed
//
// Catalog failures go through `store_io_error_message` (views_api_values.h); the session's own
// refusals pass through as `Core`.

#include <expected>
#include <filesystem>
#include <optional>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/request/view_request_bodies.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/views/catalog.h"
#include "visual-core/change/completed_change.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/named_view.h"

namespace tarnel::visual {
class Session;
}  // namespace tarnel::visual

namespace tarnel::server {

namespace json = engine::json;

using ViewsResult = std::expected<json::Value, ApiError>;
using PreparedRestore = std::expected<visual::CompletedChange, ApiError>;

// The saved-view marker a named view sets or clears.
[[nodiscard]] visual::SavedViewRequest saved_view_request_of(const visual::NamedView& view);

[[nodiscard]] ViewsResult list_views_job(const visual::Session& session,
                                         const std::optional<std::filesystem::path>& views_dir,
                                         SessionCatalog& session_views);

// Publishes through `state`'s lock and channel.
[[nodiscard]] ViewsResult delete_view_job(const AppState& state, const visual::NamedView& view);

[[nodiscard]] ViewsResult list_history_job(const visual::Session& session);

[[nodiscard]] PreparedRestore restore_view_job(
    const visual::Session& session, const std::optional<std::filesystem::path>& views_dir,
    SessionCatalog& session_views, const visual::NamedView& view);

[[nodiscard]] std::expected<visual::CompletedChange, visual::CoreError> restore_checkpoint_job(
    const visual::Session& session, const RestoreHistoryRequest& request);

}  // namespace tarnel::server
