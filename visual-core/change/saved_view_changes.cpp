/*
 * Computes changes to the marker or the whole exploration in one pattern: copy the live view,
 * refuse a stale caller, edit a second copy, and hand both copies to session_complete_replacement.
 * The first copy must stay unedited, since completion compares the two to decide which counters
 * move. Nothing here writes the live session; a returned change takes effect only once
 * session_commit_view accepts it.
 */
#include "visual-core/change/saved_view_changes.h"

#include <string>
#include <utility>

#include "visual-core/change/change_completion.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/history/history_recording.h"
#include "visual-core/session/revision_check.h"
#include "visual-core/session/session.h"

namespace tarnel::visual {

namespace {

// A copy of the live view, refused with the revision conflict when `expected` is not its stamp.
std::expected<SharedView, CoreError> saved_view_base(const Session& session,
                                                     const std::optional<RevisionStamp>& expected) {
  // The caller's stamp is compared with the copy, not with the live view, so the check and the
  // later edit speak of the same moment. A commit that lands afterwards is caught by the base
  // stamp when this change is itself committed.
  TARNEL_TRY(SharedView base, session_clone_view(session));
  if (expected) {
    TARNEL_TRY_VOID(session_check_expected_stamp(
        *expected, revision_stamp_new(session.generation(), base.revision)));
  }
  return base;
}

std::expected<void, CoreError> saved_view_check_name(const SavedViewRequest& named) {
  if (!saved_view_name_fits(named.name)) {
    return std::unexpected(CoreError::request(std::string(kSavedViewNameBytes)));
  }
  return {};
}

}  // namespace

std::expected<CompletedChange, CoreError> session_mark_bookmark_saved(
    const Session& session, const SavedViewRequest& named, const SavedBookmark& saved,
    const std::optional<RevisionStamp>& expected, const std::optional<std::string>& request_id) {
  TARNEL_TRY_VOID(saved_view_check_name(named));
  TARNEL_TRY(SharedView base, saved_view_base(session, expected));
  const RevisionStamp current = revision_stamp_new(session.generation(), base.revision);
  // The content revision decides here, not the revision: a commit since the capture that moved
  // only the revision, such as clearing a marker, does not block the mark. The saved value is
  // decimal text, so a live content revision of 7 matches only "7".
  if (saved.stamp.generation != session.generation() ||
      saved.content_revision != std::to_string(base.content_revision)) {
    return std::unexpected(
        CoreError::conflict(RevisionConflict{std::string(kSavedContentConflictCode), saved.stamp,
                                             current, std::string(kSavedContentConflictMessage)}));
  }
  SharedView next = shared_view_clone(base);
  next.selected = saved.selected;
  ChangeDescriptor descriptor;
  descriptor.request_id = request_id;
  // With no action in the descriptor, completion records no recovery checkpoint for naming a view.
  descriptor.marker = named;
  return session_complete_replacement(session, base, std::move(next), std::move(descriptor));
}

std::expected<CompletedChange, CoreError> session_clear_saved_marker(
    const Session& session, const SavedViewRequest& named,
    const std::optional<RevisionStamp>& expected, const std::optional<std::string>& request_id) {
  TARNEL_TRY_VOID(saved_view_check_name(named));
  TARNEL_TRY(SharedView base, saved_view_base(session, expected));
  SharedView next = shared_view_clone(base);
  // Both storage and name must match, so a marker with the same name in the other storage stays.
  // Without a match the two copies are equal, and completion still raises the revision by one.
  if (next.saved_view && next.saved_view->storage == named.storage &&
      next.saved_view->name == named.name) {
    next.saved_view.reset();
  }
  ChangeDescriptor descriptor;
  descriptor.request_id = request_id;
  return session_complete_replacement(session, base, std::move(next), std::move(descriptor));
}

std::expected<CompletedChange, CoreError> session_recover_checkpoint(
    const Session& session, std::string_view id, const std::optional<RevisionStamp>& expected,
    const std::optional<std::string>& request_id) {
  TARNEL_TRY(SharedView base, saved_view_base(session, expected));
  TARNEL_TRY(const RetainedCheckpoint* retained, history_find(base.history, id));
  const HistoryCheckpoint& checkpoint = *retained->checkpoint;
  // Members not assigned below, the history and the counters among them, continue from the live
  // view. Recovery therefore moves on to a new revision instead of going back to the checkpoint's.
  SharedView next = shared_view_clone(base);
  next.slots = checkpoint.slots;
  next.subset_filters = checkpoint.subset_filters;
  next.appearance = checkpoint.appearance;
  next.caption_by = checkpoint.caption_by;
  next.presentation = checkpoint.presentation;
  next.layout_kernel = checkpoint.layout_kernel;
  next.highlighted = checkpoint.highlighted;
  next.selected = checkpoint.selected;
  next.layout = checkpoint.layout;
  next.last_slice = checkpoint.last_slice;
  next.derived = checkpoint.derived;
  next.calculations = checkpoint.calculations;
  next.saved_view.reset();

  HistoryAction action;
  action.kind = "restore-history";
  action.label = std::string(id);
  ChangeDescriptor descriptor;
  descriptor.action = std::move(action);
  descriptor.request_id = request_id;
  descriptor.restored = true;
  return session_complete_replacement(session, base, std::move(next), std::move(descriptor));
}

}  // namespace tarnel::visual
