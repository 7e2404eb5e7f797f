#pragma once
// Shared request dispatch: the one door through which every client (a browser's socket, the JSON
// API, the agent's tools) acts on the shared view. A request id over 128 bytes is refused before
// anything runs. A view-changing request is prepared on a copy of the view on the blocking pool
// (several may be prepared at once), then committed and broadcast in order by the publication
// (publication.h); a read-only request is answered from the current view to the caller alone and
// never takes the publication lock.
//
// The dispatcher takes no lock itself and never blocks its caller: `done` is called once, on a
// blocking-pool thread (or at once, on the calling thread, for a refused request id). A job handed
// to the pool runs to its end even when nobody awaits it any longer.

#include <expected>
#include <memory>

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/dispatch/publication.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/actions/session_action.h"
#include "visual-core/change/shared_submission.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

void dispatch_shared_request(AppState state, visual::SharedRequest request, DispatchDone done);

// The agent's private read, run on its caller's pool thread: the session's answer to a read-only
// request exactly as the session gives it, publishing nothing. A view-changing request is refused
// with "private reads do not enter the shared mutation path": answering it here would change the
// shared view without telling any browser.
[[nodiscard]] std::expected<SessionReply, visual::CoreError> mcp_private_read_job(
    const std::shared_ptr<visual::Session>& session, const visual::Request& request);

}  // namespace tarnel::server
