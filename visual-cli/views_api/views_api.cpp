/*
 * Starts the saved-view and history operations on the blocking pool and brings each outcome to the
 * caller's `done`. List, save, delete and history hand the job's JSON straight on. The two
 * restores take a second step: their job only prepares a change, and the completion callback
 * publishes it and builds the reply once publication has succeeded. Whatever that reply needs from
 * the request is therefore copied out before the request moves into the job.
 */
#include "visual-cli/views_api/views_api.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "visual-cli/dispatch/publication.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/views_api/save_view_entry.h"
#include "visual-cli/views_api/views_api_values.h"
#include "visual-core/change/request_id_limit.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/protocol/wire_snapshot_values.h"

namespace tarnel::server {

namespace {

// Runs `job` as `task` on the pool and hands its result, or the failed task, to `done`.
template <class T, class Job>
void views_run_job(std::string task, Job job,
                   std::function<void(std::expected<T, ApiError>)> done) {
  run_blocking<Job, std::expected<T, ApiError>>(
      std::move(task), std::move(job),
      [done = std::move(done)](TaskResult<std::expected<T, ApiError>> finished) {
        // Two results are nested here: the outer one is the pool's and says whether the job ran to
        // its end, the inner one is the job's own. Only a failed outer result is translated; a
        // job's `ApiError` passes on unchanged inside the moved value.
        if (!finished) return done(std::unexpected(join_error_message(finished.error())));
        done(std::move(*finished));
      });
}

// False after answering the refusal of an id over 128 bytes.
bool views_request_id_fits(const std::optional<std::string>& request_id, const ViewsDone& done) {
  auto checked = visual::request_id_check(request_id);
  if (checked) return true;
  // A false return means `done` has already had its answer, so the caller must return without
  // starting a job or calling it again.
  done(std::unexpected(ApiError::core(std::move(checked).error())));
  return false;
}

// Publishes a prepared restore and answers it under `key`.
void views_publish_restore(const AppState& state, PreparedRestore prepared, std::string key,
                           json::Value restored, std::optional<std::string> request_id,
                           ViewsDone done) {
  if (!prepared) return done(std::unexpected(std::move(prepared).error()));
  publish_shared_change(
      state, std::move(*prepared),
      [key = std::move(key), restored = std::move(restored), request_id = std::move(request_id),
       done = std::move(done)](DispatchResult published) mutable {
        if (!published) return done(std::unexpected(std::move(published).error()));
        json::Object reply;
        // The keys go in ascending byte order, which holds for both values of `key`: "req" sorts
        // before "res", and both before "stamp".
        reply.insert("request_id", request_id_value(request_id));
        reply.insert(std::move(key), std::move(restored));
        reply.insert("stamp", visual::serialize_optional_revision_stamp_to_value(published->stamp));
        done(json::Value(std::move(reply)));
      });
}

}  // namespace

void views_api_list(const AppState& state, ViewsDone done) {
  views_run_job<json::Value>(
      "list-views",
      [session = state.session, views_dir = state.views_dir, session_views = state.session_views] {
        // The job may outlast the caller's `state` reference, so the lambda works from its own
        // copies of the handles.
        return list_views_job(*session, *views_dir, *session_views);
      },
      std::move(done));
}

void views_api_save(const AppState& state, SaveViewRequest request, ViewsDone done) {
  if (!views_request_id_fits(request.options.request_id, done)) return;
  views_run_job<json::Value>(
      "save-view",
      [state, request = std::move(request)] { return save_view_entry(state, request); },
      std::move(done));
}

void views_api_delete(const AppState& state, visual::NamedView view, ViewsDone done) {
  if (!views_request_id_fits(view.options.request_id, done)) return;
  // Deleting also publishes the marker change, so the job keeps a copy of the whole state instead
  // of single handles.
  views_run_job<json::Value>(
      "delete-view", [state, view = std::move(view)] { return delete_view_job(state, view); },
      std::move(done));
}

void views_api_restore(const AppState& state, visual::NamedView view, ViewsDone done) {
  if (!views_request_id_fits(view.options.request_id, done)) return;
  // Both values are taken while `view` is still whole: the capture below moves it into the job,
  // and the reply is built only after publication.
  json::Value restored = visual::serialize_named_view_to_value(view);
  std::optional<std::string> request_id = view.options.request_id;
  views_run_job<visual::CompletedChange>(
      "restore-view",
      [session = state.session, views_dir = state.views_dir, session_views = state.session_views,
       view = std::move(view)] {
        return restore_view_job(*session, *views_dir, *session_views, view);
      },
      [state, restored = std::move(restored), request_id = std::move(request_id),
       done = std::move(done)](PreparedRestore prepared) mutable {
        // The captured values are moved out, so this callback is good for a single run.
        views_publish_restore(state, std::move(prepared), "restored", std::move(restored),
                              std::move(request_id), std::move(done));
      });
}

void views_api_history(const AppState& state, ViewsDone done) {
  views_run_job<json::Value>(
      "view-history", [session = state.session] { return list_history_job(*session); },
      std::move(done));
}

void views_api_restore_history(const AppState& state, RestoreHistoryRequest request,
                               ViewsDone done) {
  if (!views_request_id_fits(request.options.request_id, done)) return;
  json::Value restored(request.checkpoint.id);
  std::optional<std::string> request_id = request.options.request_id;
  views_run_job<visual::CompletedChange>(
      "restore-history",
      [session = state.session, request = std::move(request)]() -> PreparedRestore {
        auto prepared = restore_checkpoint_job(*session, request);
        // `restore_checkpoint_job` fails with a bare `CoreError`; converting it here gives both
        // restores the one `PreparedRestore` type that `views_publish_restore` takes.
        if (!prepared) return std::unexpected(api_error_from_core(std::move(prepared).error()));
        return std::move(*prepared);
      },
      [state, restored = std::move(restored), request_id = std::move(request_id),
       done = std::move(done)](PreparedRestore prepared) mutable {
        views_publish_restore(state, std::move(prepared), "restored_history", std::move(restored),
                              std::move(request_id), std::move(done));
      });
}

}  // namespace tarnel::server
