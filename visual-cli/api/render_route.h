#pragma once
// POST `/api/render`: one picture, SVG or PNG, of the meta-graph, a read-only query's graph, an
// expansion of one node type or the live view, drawn on the blocking pool without a browser and
// without changing the shared view (every source but the live view is drawn from a private
// session over the same graph).
//
// The body is a render request (render_request_reader.h) with its defaults; the renderer bounds
// the size (200 to 8000 pixels a side). The answer is the image with "image/svg+xml" or
// "image/png" and, in this order, "x-trnv-nodes", "x-trnv-links", "x-trnv-truncated",
// "x-trnv-layout" (the kernel that ran) and "x-trnv-banner" (the banner lines joined by "; ",
// sent even when empty), each under the header value rule (output_headers.h). A refusal of the
// renderer answers 400 {"error": text}; a render job that threw answers 500
// {"error":"render task failed"}.

#include "visual-cli/server/router.h"

namespace tarnel::server {

[[nodiscard]] RouteHandler render_route();

}  // namespace tarnel::server
