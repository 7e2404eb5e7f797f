#pragma once
// The view-state report (the record is model/view_state.h's) and the request runner for callers
// that hold no revision.
//
// `session_view_state` tells a caller what is on the shared screen right now: the slot space, the
// node types with their on-screen instance counts, the instance counts by type, tombstones and
// links, the bounds of the last change, who owns the arrangement and what may be said about it,
// and the appearance, calculation, presentation and subset state. It answers the view-state route
// of the API and the agent's view_state tool, and feeds the renderer's live-view scene; it holds
// the read lock for the whole build, so the report is one moment of the view.
//
// `session_run_request` runs one decoded request with no expected revision and no request id, on a
// session nobody else shares. A shared session is changed through its submission
// (shared_submission.h) and read through its private read (private_read.h), never through this.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "visual-core/actions/session_action.h"
#include "visual-core/model/appearance.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/request.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/subset.h"
#include "visual-core/model/view_state.h"

namespace tarnel::visual {

class Session;

// The report of the live view; fails only with "shared state lock poisoned".
[[nodiscard]] std::expected<ViewStateReport, CoreError> session_view_state(const Session& session);

// Runs `request` without an expected revision or request id. A read-only kind is answered by the
// action handler and moves nothing. A view-changing kind is submitted, completed and committed
// here, outside any publication lock, and its commit is NOT published: callers that share the
// session with other clients publish their changes themselves and must not use this for them.
// It serves private sessions (a render's own session) and callers that publish nothing. The
// result is the committed change's outcome, or the refusal of the action, the completion or the
// commit.
[[nodiscard]] std::expected<ActionOutcome, CoreError> session_run_request(Session& session,
                                                                          const Request& request);

}  // namespace tarnel::visual
