#pragma once
// The six saved-view and history operations that the HTTP routes (views_routes.h) and the agent
// tools (mcp/view_catalog_tools.h) share, so both doors validate, gate and publish alike:
//
//   views_api_list             list_views_job                                       "list-views"
//   views_api_save             save_view_entry                                      "save-view"
//   views_api_delete           delete_view_job                                      "delete-view"
//   views_api_restore          restore_view_job, then publish_shared_change         "restore-view"
//   views_api_history          list_history_job                                     "view-history"
//   views_api_restore_history  restore_checkpoint_job, then publish_shared_change "restore-history"
//
// Save, delete and the two restores first refuse a "request_id" over 128 bytes ("request_id
// exceeds 128 bytes") before anything runs. Each then runs its job (view_jobs.h) on the blocking
// pool with copies of the handles it needs; a job that failed or was cancelled is `Internal` with
// the pool's report (`join_error_message`). A restore's prepared view is committed and broadcast
// to every attached browser in publication order, and answered
//
//   {"request_id","restored":{"name","storage"},"stamp"}     a saved view
//   {"request_id","restored_history":id,"stamp"}            a recovery checkpoint
//
// "stamp" being the published stamp (null if none) and "request_id" the request's or null.
// `done` is called exactly once, on a pool thread.

#include <functional>

#include "visual-cli/request/view_request_bodies.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/views_api/view_jobs.h"
#include "visual-core/model/named_view.h"

namespace tarnel::server {

using ViewsDone = std::function<void(ViewsResult)>;

void views_api_list(const AppState& state, ViewsDone done);
void views_api_save(const AppState& state, SaveViewRequest request, ViewsDone done);
void views_api_delete(const AppState& state, visual::NamedView view, ViewsDone done);
void views_api_restore(const AppState& state, visual::NamedView view, ViewsDone done);
void views_api_history(const AppState& state, ViewsDone done);
void views_api_restore_history(const AppState& state, RestoreHistoryRequest request,
                               ViewsDone done);

}  // namespace tarnel::server
