#pragma once
// The JSON API's POST routes that act through the session, and the lint route, each bound to its
// handler. Every handler reads its body with the JSON body extraction (json_body.h), builds the
// request of its kind from the decoded keys alone (the decoders fill the defaults; the session
// refuses what it refuses) and submits it (api_submit.h); it answers from the dispatcher's
// callback and never blocks the I/O thread.
//
//   loading        load-nodes, browse-type, load-entities, expand, collapse, reset, calculate
//   reads          node, preview, field-detail, property-stats, cypher, search, records
//   presentation   presentation, caption, layout, subset; focus, highlight and appearance answer
//                  {"clients","request_id","stamp"} (api_submit_broadcast)
//   lint           validate: the text's findings, parsed on the blocking pool, never through the
//                  session's request path
//
// Collapse, node and preview read the same slot body. The reset body is optional: without a
// Content-Type header no body is read, whatever bytes came, and the reset carries no options; with
// one it must be JSON and decode as the options alone ({} as none, an empty text refused).

#include <vector>

#include "visual-cli/server/app_state.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {

// The bindings of these routes, by their places in the route table.
[[nodiscard]] std::vector<RouteBinding> api_route_bindings();

}  // namespace tarnel::server
