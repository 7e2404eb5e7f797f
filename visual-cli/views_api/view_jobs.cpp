/*
 * These jobs list, delete and restore saved views and read or restore history, each stopping at
 * its first failure. Listing reads both catalogs, while delete and restore use the storage named
 * in the request to pick one. Store errors and session errors go through separate converters into
 * the API's error type, except in the checkpoint job, which returns the core error as it is.
 * Deleting also publishes a marker, whereas the restore jobs hand their result to the caller
 * without publishing it here.
 */
#include "visual-cli/views_api/view_jobs.h"

#include <string>
#include <utility>
#include <vector>

#include "visual-cli/dispatch/publication.h"
#include "visual-cli/views/bookmark_codec.h"
#include "visual-cli/views/catalog_store.h"
#include "visual-cli/views/session_catalog.h"
#include "visual-cli/views_api/views_api_values.h"
#include "visual-core/bookmark/session_bookmark.h"
#include "visual-core/change/saved_view_changes.h"
#include "visual-core/change/session_restore.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/protocol/wire_snapshot_values.h"
#include "visual-core/session/revision_check.h"
#include "visual-core/session/session.h"
#include "visual-core/shared/shared_publication.h"

namespace tarnel::server {

namespace {

// Appends to the caller's array so that both catalogs end up in one list: two durable views and
// one session view give entries 0 and 1 marked durable and entry 2 marked session. Equal names in
// both catalogs stay separate entries, told apart by storage.
void append_view_entries(json::Array& entries, const std::vector<SavedViewListing>& listing,
                         visual::SavedViewStorage storage) {
  for (const SavedViewListing& view : listing) {
    entries.push_back(saved_view_entry_value(view.name, view.saved_at, storage));
  }
}

// The "reason" key is written even when there is no reason, as null, so the object has the same
// keys in both cases.
json::Value save_eligibility_value(const visual::SaveEligibility& eligibility) {
  json::Object value;
  value.insert("reason",
               eligibility.reason ? json::Value(*eligibility.reason) : json::Value(nullptr));
  value.insert("storage", json::Value(std::string(visual::save_storage_name(eligibility.storage))));
  value.insert("verification_required", json::Value(eligibility.verification_required));
  return json::Value(std::move(value));
}

}  // namespace

// Keeps just the name and storage, the pair that identifies a view; the request's options are
// passed on separately where they are needed.
visual::SavedViewRequest saved_view_request_of(const visual::NamedView& view) {
  return visual::SavedViewRequest{view.name, view.storage};
}

ViewsResult list_views_job(const visual::Session& session,
                           const std::optional<std::filesystem::path>& views_dir,
                           SessionCatalog& session_views) {
  // All three reads must succeed before any of the reply is built. A poisoned session catalog
  // therefore fails the whole listing, even when the durable views were read without error.
  auto durable = catalog_list(views_dir);
  if (!durable) return std::unexpected(store_io_error_message(durable.error()));
  auto in_session = session_catalog_list(session_views);
  if (!in_session) return std::unexpected(store_io_error_message(in_session.error()));
  auto eligibility = visual::session_save_eligibility(session);
  if (!eligibility) return std::unexpected(api_error_from_core(std::move(eligibility).error()));

  json::Array views;
  append_view_entries(views, *durable, visual::SavedViewStorage::Durable);
  append_view_entries(views, *in_session, visual::SavedViewStorage::Session);
  json::Object reply;
  reply.insert("eligibility", save_eligibility_value(*eligibility));
  reply.insert("limits", views_limits_value());
  // Repeats the storage held inside "eligibility"; both come from the same value, so they cannot
  // disagree.
  reply.insert("save_storage",
               json::Value(std::string(visual::save_storage_name(eligibility->storage))));
  reply.insert("views", json::Value(std::move(views)));
  return json::Value(std::move(reply));
}

ViewsResult delete_view_job(const AppState& state, const visual::NamedView& view) {
  // The stamp check is optional: without an expected stamp the view is deleted whatever the
  // current revision. With one, a mismatch has to stop the job here, because the removal below is
  // not undone by later steps.
  if (view.options.expected) {
    auto current = visual::session_current_stamp(*state.session);
    if (!current) return std::unexpected(api_error_from_core(std::move(current).error()));
    auto checked = visual::session_check_expected_stamp(*view.options.expected, *current);
    if (!checked) return std::unexpected(ApiError::core(std::move(checked).error()));
  }
  auto deleted = view.storage == visual::SavedViewStorage::Session
                     ? session_catalog_delete(*state.session_views, view.name)
                     : catalog_delete(*state.views_dir, view.name);
  if (!deleted) return std::unexpected(store_io_error_message(deleted.error()));

  json::Object reply;
  reply.insert("deleted", visual::serialize_named_view_to_value(view));
  reply.insert("request_id", request_id_value(view.options.request_id));
  // The view is already gone at this point, so a failed marker is recorded in the reply instead of
  // turning the deletion into an error.
  const DispatchResult marker =
      publish_view_marker(state, saved_view_request_of(view), view.options.request_id);
  insert_marker_outcome(reply, marker);
  return json::Value(std::move(reply));
}

ViewsResult list_history_job(const visual::Session& session) {
  auto history = visual::session_history(session);
  if (!history) return std::unexpected(api_error_from_core(std::move(history).error()));
  json::Object reply;
  // Writes its field straight into `reply`. The list and the stamp added after it come from the
  // same session_history result, so the stamp belongs to the list shown.
  visual::serialize_history_field_to_value(reply, history->history);
  reply.insert("stamp", visual::serialize_revision_stamp_to_value(history->stamp));
  return json::Value(std::move(reply));
}

PreparedRestore restore_view_job(const visual::Session& session,
                                 const std::optional<std::filesystem::path>& views_dir,
                                 SessionCatalog& session_views, const visual::NamedView& view) {
  auto found = view.storage == visual::SavedViewStorage::Session
                   ? session_catalog_find(session_views, view.name)
                   : catalog_find(views_dir, view.name);
  if (!found) return std::unexpected(store_io_error_message(found.error()));
  // `found` is the job's own result, so for a session view the mutex was already released when the
  // lookup returned, and decoding does not hold up other users of the catalog.
  auto bookmark = deserialize_bookmark_from_value(found->bookmark);
  if (!bookmark) {
    // The decoder's error is wrapped as a core request error, which keeps a bookmark that does not
    // decode distinct from a failure to read the store.
    return std::unexpected(ApiError::core(visual::CoreError::request(std::move(bookmark).error())));
  }
  // The expected stamp is handed on with the bookmark rather than compared here, unlike in the
  // delete job.
  auto prepared = visual::session_restore_bookmark(session, *bookmark, saved_view_request_of(view),
                                                   view.options.expected, view.options.request_id);
  if (!prepared) return std::unexpected(api_error_from_core(std::move(prepared).error()));
  return std::move(*prepared);
}

// Works from the checkpoint id alone and reads neither catalog. A caller that answers with API
// errors must convert this error itself.
std::expected<visual::CompletedChange, visual::CoreError> restore_checkpoint_job(
    const visual::Session& session, const RestoreHistoryRequest& request) {
  return visual::session_recover_checkpoint(session, request.checkpoint.id,
                                            request.options.expected, request.options.request_id);
}

}  // namespace tarnel::server
