#pragma once
// The four routes of the two-stage output: a preview describes a picture or an export file of the
// captured view and returns its `preview_digest`; a download returns the bytes only when the same
// digest comes back (output_jobs.h). Each decodes its body (the capture keys, the settings or the
// format, "preview_digest", and for exports "include_identity", flattened into one object) and
// sets the stage from the route, never from the body.
//
//   POST /api/export/preview    200 "application/json", the export preview text
//   POST /api/render/preview    200 "application/json", {"image_base64","preview","rendered"}
//   POST /api/export/download   200 the file, typed by its format
//   POST /api/render/download   200 "image/png" or "image/svg+xml"
//
// A download answers with `content-disposition` and then "x-trnv-generation", "x-trnv-revision",
// "x-trnv-subset-revision", "x-trnv-scope", "x-trnv-nodes", "x-trnv-edges" and
// "x-trnv-preview-digest", each under the header value rule (output_headers.h). A refused body is
// the JSON extraction's answer; a job failure is `api_error_response` without a request id.
#include <string>
#include <string_view>

#include <vector>

#include "visual-cli/server/http_message.h"
#include "visual-cli/server/router.h"
#include "visual-core/output/output_preview.h"

namespace tarnel::server {

[[nodiscard]] RouteHandler handle_export_preview();
[[nodiscard]] RouteHandler handle_render_preview();
[[nodiscard]] RouteHandler handle_export_download();
[[nodiscard]] RouteHandler handle_render_download();

// The four routes bound to their handlers, by their places in the route table: a preview, then
// the download that sends its digest back.
[[nodiscard]] std::vector<RouteBinding> output_route_bindings();

// Status 200 with `content_type`, `body`, and the download headers of `preview`.
[[nodiscard]] HttpResponse output_response_headers(std::string body, std::string_view content_type,
                                                   std::string_view file_name,
                                                   const visual::OutputPreview& preview);

}  // namespace tarnel::server
