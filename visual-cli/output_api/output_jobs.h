#pragma once
// The two output jobs behind the preview and download routes and the MCP `render` and
// `export_view` tools: each captures the shared view on the blocking pool, describes the output
// (its `OutputPreview` with the `preview_digest`), and, for a download, refuses unless the digest
// it was sent is the one it computes now. Only then does it draw the picture or write the file.
//
//   output_api_render(state, request, download, done)
//     done(RenderOutputOutcome{output, {"preview","rendered"}})   picture drawn in both stages
//   output_api_export(state, request, download, done)
//     done(ExportOutputOutcome{preview text, artifact (downloads only), document})
//
// A download without a digest fails "preview_digest is required; refresh the preview before
// downloading" before any drawing or export; a malformed digest is a request error, another
// digest the conflict "preview-settings-conflict". A preview ignores any digest it carries.
// Failures are `ApiError`s: the stage's own refusals and those of its callees are `Core`; a job
// that threw or was dropped is `Internal` with the pool's description (`join_error_message`).
// Nothing is published and no lock but the session's read lock (inside the capture) is taken.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/json/value_tree.h"
#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-cli/output_api/output_documents.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/blocking_pool.h"
#include "visual-core/output/export.h"
#include "visual-core/output/output_previews.h"
#include "visual-core/output/output_render.h"

namespace tarnel::visual {
class Session;
}  // namespace tarnel::visual

namespace tarnel::server {

namespace json = engine::json;

inline constexpr std::string_view kPreviewDigestRequired =
    "preview_digest is required; refresh the preview before downloading";

struct RenderOutputOutcome {
  visual::RenderedOutput output;
  // {"preview","rendered"}.
  json::Value document;
};

struct ExportOutputOutcome {
  // The document as compact JSON, within 2,097,152 bytes.
  std::string preview_text;
  // Downloads only.
  std::optional<visual::ExportedOutput> artifact;
  json::Value document;
};

using RenderOutputResult = std::expected<RenderOutputOutcome, ApiError>;
using ExportOutputResult = std::expected<ExportOutputOutcome, ApiError>;

void output_api_render(AppState state, visual::RenderOutputRequest request, bool download,
                       std::function<void(RenderOutputResult)> done);
void output_api_export(AppState state, visual::ExportOutputRequest request, bool download,
                       std::function<void(ExportOutputResult)> done);

// The render preview record of a drawn capture: its preview and the drawing's report.
[[nodiscard]] RenderPreview render_preview_of(const visual::RenderedOutput& output);

// The blocking bodies of the two jobs.
[[nodiscard]] RenderOutputResult render_output_stage(const visual::Session& session,
                                                     const visual::RenderOutputRequest& request,
                                                     bool download);
[[nodiscard]] ExportOutputResult export_output_stage(const visual::Session& session,
                                                     const visual::ExportOutputRequest& request,
                                                     bool download);

}  // namespace tarnel::server
