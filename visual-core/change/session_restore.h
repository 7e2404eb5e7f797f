#pragma once
// Restoring a saved view: the live exploration is replaced by the one a bookmark describes (the
// same nodes and relations loaded, the same filters, appearance, caption, presentation, selection,
// highlight, focus, frozen calculations and layout). The restore is all or nothing: the new view
// is built on the side from the type-level entry screen of a fresh slot table, and only a complete
// result becomes one change, checked against the revision the caller expected. A bookmark whose
// source cannot be proven identical, or whose members or relations no longer resolve exactly, is
// refused and the live view stays as it was.
//
// Order of the checks: the expected stamp (before anything is hashed or read), the document
// (bookmark_validate.h), the source, the members, then the relations in bookmark order:
//
//   a session-only bookmark of another session   "session-only bookmark belongs to another session
//                                                 and is lost on close"
//   a durable bookmark, no path provenance        "this session has no verified path provenance"
//   a source fingerprint that differs or is none  "bookmark source fingerprint does not match the
//                                                 loaded graph"
//   the deadline                                  "bookmark preparation exceeded its deadline"
//   the session's stop flag (a stopping server)   "Query cancelled"
//   an edge id listed twice                       "bookmark repeats a source relation"
//   a member ordinal past the members             "bookmark relation endpoint is out of range"
//   an edge the graph no longer holds             "bookmark relation no longer exists"
//   other ends, direction, type or attributes     "bookmark relation identity, endpoints or
//                                                 attributes changed"
//   a derived field listed twice                  "bookmark repeats a derived field"
//
// and the refusals of loading, the appearance, the references, the focus, the calculations and
// the layout. The recovery history and the counters continue from the live view; the view keeps no
// saved-view marker unless a named view is restored, which sets it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "visual-core/change/completed_change.h"
#include "visual-core/model/bookmark.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::visual {

class Session;

inline constexpr std::string_view kRestoreForeignSession =
    "session-only bookmark belongs to another session and is lost on close";
inline constexpr std::string_view kRestoreNoProvenance =
    "this session has no verified path provenance";
inline constexpr std::string_view kRestoreFingerprintDiffers =
    "bookmark source fingerprint does not match the loaded graph";
inline constexpr std::string_view kRestoreRepeatedRelation = "bookmark repeats a source relation";
inline constexpr std::string_view kRestoreEndpointRange =
    "bookmark relation endpoint is out of range";
inline constexpr std::string_view kRestoreRelationGone = "bookmark relation no longer exists";
inline constexpr std::string_view kRestoreRelationChanged =
    "bookmark relation identity, endpoints or attributes changed";
inline constexpr std::string_view kRestoreRepeatedDerived = "bookmark repeats a derived field";

// The change that restores `bookmark` (already decoded) into `session`, recorded in the history as
// "restore-bookmark" (labelled with the name of `named` when a named view is restored, whose
// marker it then sets), published as a restore. The caller commits it.
[[nodiscard]] std::expected<CompletedChange, CoreError> session_restore_bookmark(
    const Session& session, const Bookmark& bookmark, const std::optional<SavedViewRequest>& named,
    const std::optional<RevisionStamp>& expected, const std::optional<std::string>& request_id);

}  // namespace tarnel::visual
