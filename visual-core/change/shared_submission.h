#pragma once
// Shared-request submission: the session's one entrance for requests that change the shared view,
// whichever client sent them. A submission checks that the request may change the view at all and
// that its request id fits, pins the live view under the read lock, refuses a stale expected stamp
// before anything runs, carries the action out on a private value around the pinned view (copied
// when the action first writes), labels it for the recovery history and completes it
// (change_completion.h). The caller commits the result under its publication lock
// (session_commit.h) and broadcasts it; a commit that meets a newer revision is refused, so two
// submissions from one revision can never both be installed.
//
// A submission holds the live read lock only to pin the view and never while the action runs;
// many may run at once.

#include <expected>
#include <optional>
#include <string_view>

#include "visual-core/actions/session_action.h"
#include "visual-core/change/completed_change.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/edge_direction.h"
#include "visual-core/model/recovery_history.h"
#include "visual-core/model/request.h"
#include "visual-core/model/shared_view.h"

namespace tarnel::visual {

class Session;

// The most bytes of a query text a history entry keeps.
inline constexpr std::size_t kHistoryQueryBytes = 4096;

inline constexpr std::string_view kPrivateReadRefused =
    "private reads do not enter the shared mutation path";

// Whether `request` changes the shared view: its kind's row says so (request_kinds.h), except
// that a cypher request does when it is loaded as a graph.
[[nodiscard]] bool request_is_view_changing(const Request& request);

// "out", "in", "both".
[[nodiscard]] std::string_view edge_direction_name(EdgeDirection direction);

// The reference of what `slot` shows in `view`: its type, or its node's handle in `generation`;
// none for a tombstone or a slot past the end.
[[nodiscard]] std::optional<ViewReference> slot_reference(const SharedView& view,
                                                          std::string_view generation,
                                                          std::uint32_t slot);

// What the recovery history records of `request`, computed on `before` (the view the change
// started from): none for focus and highlight. A slice outcome adds its node and link bounds.
[[nodiscard]] std::optional<HistoryAction> shared_history_action(const Request& request,
                                                                 const SharedView& before,
                                                                 std::string_view generation,
                                                                 const ActionOutcome& outcome);

// The completed change of a view-changing request, or a refusal: "private reads do not enter the
// shared mutation path", "request_id exceeds 128 bytes" (request_id_limit.h), the revision conflict
// of a stale `expected` (no action runs then), the action's refusal or completion's.
[[nodiscard]] std::expected<CompletedChange, CoreError> session_submit_shared_request(
    const Session& session, const SharedRequest& request);

// Completion of a view built whole (a bookmark restore, a checkpoint recovery, a saved-view
// marker) from `before`, the copy of the live view it was built against; its outcome is the
// publication of the completed view, and the layout it brings is kept. The descriptor's request
// id is checked first ("request_id exceeds 128 bytes").
[[nodiscard]] std::expected<CompletedChange, CoreError> session_complete_replacement(
    const Session& session, const SharedView& before, SharedView next, ChangeDescriptor descriptor);

}  // namespace tarnel::visual
