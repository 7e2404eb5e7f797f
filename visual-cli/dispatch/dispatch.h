#pragma once
// Shared request dispatch: the one door through which every client (a browser's socket, the JSON
// API, the agent's tools) acts on the shared view. A view-changing request is prepared on a copy
// of the view on the blocking pool (several may be prepared at once), then committed and broadcast
// in order by the publication (publication.h); a read-only request takes the private-read road
// (private_read.h) and is answered from a copy of the current view to the caller alone, never
// taking the publication lock. The session refuses a request id over 128 bytes where the request
// enters it, before anything runs.
//
// The dispatcher takes no lock itself and never blocks its caller: `done` is called once, on a
// blocking-pool thread. A job handed to the pool runs to its end even when nobody awaits it any
// longer.

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/dispatch/publication.h"
#include "visual-cli/server/app_state.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

void dispatch_shared_request(AppState state, visual::SharedRequest request, DispatchDone done);

}  // namespace tarnel::server
