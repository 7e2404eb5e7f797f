#pragma once
// Submitting one session request from a JSON route and answering it. Both operations hand the
// request to the dispatcher (dispatch.h) and answer through the responder from the dispatcher's
// callback, so the calling I/O thread never waits; a failure answers `api_error_response` with the
// request id when it has at most 128 bytes (a longer one is refused by the session and not
// echoed).
//
//   api_submit            200 with the reply body of the outcome (`api_request_reply`)
//   api_submit_broadcast  200 {"clients": the sockets subscribed to the broadcast channel now,
//                         "request_id": the id or null, "stamp": the new stamp or null}; the
//                         session's reply is not sent (focus, highlight, appearance)
//
// Reply bodies by reply kind (api_reply.h builds each): the record's own tree for field detail,
// query table, records, expansion preview, node detail, search and property statistics; a graph
// slice for the loading kinds; a layout for a layout; and for the settings kinds and a calculation
// the shared snapshot {"meta","points","links"} of the committed publication, whose stamp is the
// change's (the session's own snapshot was taken before the change was completed). Then "stamp"
// (when the outcome has one: never for a read) and "request_id" (when given).

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/http_message.h"
#include "visual-cli/server/router.h"
#include "visual-core/model/mutation_options.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

[[nodiscard]] HttpResponse api_request_reply(const DispatchOutcome& outcome);

void api_submit(const AppState& state, visual::Request request, visual::MutationOptions options,
                Responder respond);

void api_submit_broadcast(const AppState& state, visual::Request request,
                          visual::MutationOptions options, Responder respond);

}  // namespace tarnel::server
