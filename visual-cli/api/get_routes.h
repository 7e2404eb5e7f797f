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

#include "visual-cli/api/graph_bodies.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {

[[nodiscard]] RouteHandler meta_graph_route();
[[nodiscard]] RouteHandler view_state_route();
[[nodiscard]] RouteHandler session_route();
[[nodiscard]] RouteHandler describe_route();

// The describe route's answer to its finished job: the document, or `task_failed_response` for a
// job that threw or was cancelled.
[[nodiscard]] HttpResponse describe_job_response(TaskResult<DescribeResponse> found);

}  // namespace tarnel::server
