#pragma once
// The changes around saving and recovery, each computed on a copy of the live view and completed
// into a change the caller commits and publishes:
//
//   mark saved           after the saved-view store wrote a bookmark, name the view after it, but
//                        only when the exploration has not changed since the capture; otherwise a
//                        "saved-content-conflict" (the store then clears the marker instead)
//   clear marker         after a saved view was deleted (or a mark refused), remove the marker if
//                        it names that view; the change commits either way, so every client learns
//                        the outcome
//   recover checkpoint   put the exploration a recovery checkpoint holds back as a new change,
//                        itself recorded ("restore-history") and so undoable; the marker goes
//
// Mark and clear are published with the restored flag off; a recovery with it on. Names are
// checked first: empty, blank or over 128 bytes is "bookmark name must contain 1–128 bytes".

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "visual-core/bookmark/session_bookmark.h"
#include "visual-core/change/completed_change.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::visual {

class Session;

inline constexpr std::string_view kSavedContentConflictCode = "saved-content-conflict";
inline constexpr std::string_view kSavedContentConflictMessage =
    "bookmark was saved, but the live exploration changed; its saved marker was not applied";

// Sets the marker {name, storage} with the saved selection when `saved` was captured from this
// session at the live content revision.
[[nodiscard]] std::expected<CompletedChange, CoreError> session_mark_bookmark_saved(
    const Session& session, const SavedViewRequest& named, const SavedBookmark& saved,
    const std::optional<RevisionStamp>& expected, const std::optional<std::string>& request_id);

// Removes the marker when it names `named` (storage and name); a change either way.
[[nodiscard]] std::expected<CompletedChange, CoreError> session_clear_saved_marker(
    const Session& session, const SavedViewRequest& named,
    const std::optional<RevisionStamp>& expected, const std::optional<std::string>& request_id);

// Restores the checkpoint whose id is `id` byte for byte; "recovery checkpoint is no longer
// available; inspect oldest_available" when the history holds none.
[[nodiscard]] std::expected<CompletedChange, CoreError> session_recover_checkpoint(
    const Session& session, std::string_view id, const std::optional<RevisionStamp>& expected,
    const std::optional<std::string>& request_id);

}  // namespace tarnel::visual
