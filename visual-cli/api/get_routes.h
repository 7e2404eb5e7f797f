#pragma once
// The JSON API's read-only GET routes: one-shot reads of the opened graph and of the shared view
// for scripts and agents (the browser receives the same facts over its socket).
//
//   GET /api/meta-graph   the session's type catalogue, written without a lock (it never changes)
//   GET /api/view-state   the shared view's report, taken under the read lock inside the session
//   GET /api/session      the session information, the SESSION_INFO record
//   GET /api/describe     the graph's schema document, built on the blocking pool
//
// They read no query string and no body, change nothing and publish nothing; every answer is 200
// "application/json" with its body written in field order. A poisoned view lock answers 500
// {"error": text}; a describe job that threw answers 500 {"error":"describe task failed"}.

#include "visual-cli/server/router.h"

namespace tarnel::server {

[[nodiscard]] RouteHandler meta_graph_route();
[[nodiscard]] RouteHandler view_state_route();
[[nodiscard]] RouteHandler session_route();
[[nodiscard]] RouteHandler describe_route();

}  // namespace tarnel::server
