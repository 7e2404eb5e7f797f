/*
 * Runs the render and export outputs as blocking jobs over a session. The two entry points wrap
 * their stage function in run_output_job, which hands the result to `done` whether the stage
 * succeeded, refused or failed in the pool. Both stages pass the same gates: capture the view,
 * describe it, check the digest for a download, and check sizes. The capture taken at the start
 * serves the later steps, so the description and the output come from one view.
 */
#include "visual-cli/output_api/output_jobs.h"

#include <memory>
#include <utility>

#include "visual-cli/output_api/output_documents.h"
#include "visual-core/model/core_error.h"
#include "visual-core/output/output_capture.h"
#include "visual-core/session/session.h"

namespace tarnel::server {

namespace {

ApiError output_request_error(std::string text) {
  return ApiError::core(visual::CoreError::request(std::move(text)));
}

// Download only: the digest must be present and equal to the one computed now.
std::expected<void, ApiError> output_digest_check(const visual::OutputPreview& preview,
                                                  const std::optional<std::string>& digest) {
  if (!digest) return std::unexpected(output_request_error(std::string(kPreviewDigestRequired)));
  // The CoreError is passed on as it is, so a conflict stays a conflict; output_request_error
  // would turn it into a plain request error.
  auto checked = visual::output_check_preview_digest(preview, *digest);
  if (!checked) return std::unexpected(ApiError::core(std::move(checked).error()));
  return {};
}

RenderedImageSummary rendered_summary_of(const visual::RenderedPicture& picture) {
  RenderedImageSummary summary;
  summary.format = std::string(visual::image_format_text(picture.format));
  summary.width = picture.width;
  summary.height = picture.height;
  summary.nodes = picture.nodes;
  summary.links = picture.links;
  summary.folded = picture.folded;
  summary.layout_ms = static_cast<double>(picture.layout_ms);
  summary.layout_kernel = picture.layout_kernel;
  summary.types_shown = picture.types_shown;
  summary.types_total = picture.types_total;
  summary.names_shown = picture.names_shown;
  summary.truncated = picture.truncated;
  summary.banners = picture.banners;
  return summary;
}

// Runs `stage` over the state's session on the blocking pool; a thrown or dropped job becomes
// `join_error_message` of its failure.
template <class Result, class Stage>
void run_output_job(std::string task, AppState state, Stage stage,
                    std::function<void(Result)> done) {
  // The job owns the moved session handle and the stage with its request, so it uses nothing from
  // the caller's stack.
  auto job = [session = std::move(state.session), stage = std::move(stage)]() -> Result {
    return stage(*session);
  };
  run_blocking(std::move(task), std::move(job),
               std::function<void(TaskResult<Result>)>(
                   [done = std::move(done)](TaskResult<Result> finished) {
                     // The outer failure comes from the pool. The inner Result is the stage's own
                     // answer, so a refusal inside the stage reaches `done` through the last line
                     // instead.
                     if (!finished)
                       return done(std::unexpected(join_error_message(finished.error())));
                     done(std::move(*finished));
                   }));
}

}  // namespace

RenderPreview render_preview_of(const visual::RenderedOutput& output) {
  return RenderPreview{output.preview, rendered_summary_of(output.rendered)};
}

RenderOutputResult render_output_stage(const visual::Session& session,
                                       const visual::RenderOutputRequest& request, bool download) {
  auto capture = visual::output_capture_view(session, request.capture);
  if (!capture) return std::unexpected(ApiError::core(std::move(capture).error()));
  auto preview = visual::output_render_preview_meta(*capture, request.settings);
  if (!preview) return std::unexpected(output_request_error(std::move(preview).error()));
  // The digest is checked before drawing, so a stale download costs a capture and a description
  // but no picture.
  if (download) {
    auto checked = output_digest_check(*preview, request.preview_digest);
    if (!checked) return std::unexpected(std::move(checked).error());
  }
  auto rendered = visual::output_render_request(*capture, request.settings);
  if (!rendered) return std::unexpected(output_request_error(std::move(rendered).error()));
  // The record copies what it needs from the drawing, so it stays valid when *rendered is moved
  // into the outcome below.
  const RenderPreview document = render_preview_of(*rendered);
  // This check has to follow the drawing, since the summary and the byte count both come from the
  // picture. It applies to previews and downloads alike.
  auto fits = render_output_check(document, rendered->rendered.bytes.size());
  if (!fits) return std::unexpected(output_request_error(std::move(fits).error()));
  return RenderOutputOutcome{std::move(*rendered), serialize_render_preview_to_value(document)};
}

ExportOutputResult export_output_stage(const visual::Session& session,
                                       const visual::ExportOutputRequest& request, bool download) {
  auto capture = visual::output_capture_view(session, request.capture);
  if (!capture) return std::unexpected(ApiError::core(std::move(capture).error()));
  auto preview = visual::output_export_preview_meta(*capture, request.format);
  if (!preview) return std::unexpected(output_request_error(std::move(preview).error()));
  if (download) {
    auto checked = output_digest_check(*preview, request.preview_digest);
    if (!checked) return std::unexpected(std::move(checked).error());
  }
  std::optional<ExportIdentity> identity;
  // The lists are copied, not moved, because the export below still reads the capture.
  if (request.include_identity) identity = ExportIdentity{capture->edge_ids, capture->nodes};
  json::Value document = serialize_output_preview_to_value(*preview);
  if (identity)
    document.as_object().insert("identity", serialize_export_identity_to_value(*identity));
  // The text is built from the same preview and identity as the document, and building it is also
  // the size check: an oversized identity fails here, before any export. A download goes through
  // it too.
  auto text = export_preview_text(*preview, identity);
  if (!text) return std::unexpected(output_request_error(std::move(text).error()));
  std::optional<visual::ExportedOutput> artifact;
  if (download) {
    auto exported = visual::output_export_preview(*capture, request.format);
    if (!exported) return std::unexpected(output_request_error(std::move(exported).error()));
    artifact = std::move(*exported);
  }
  // The text and the document carry the same members, one ready to send and one as a tree that can
  // still be added to.
  return ExportOutputOutcome{std::move(*text), std::move(artifact), std::move(document)};
}

void output_api_render(AppState state, visual::RenderOutputRequest request, bool download,
                       std::function<void(RenderOutputResult)> done) {
  run_output_job<RenderOutputResult>(
      "render output", std::move(state),
      [request = std::move(request), download](const visual::Session& session) {
        return render_output_stage(session, request, download);
      },
      std::move(done));
}

void output_api_export(AppState state, visual::ExportOutputRequest request, bool download,
                       std::function<void(ExportOutputResult)> done) {
  run_output_job<ExportOutputResult>(
      "export output", std::move(state),
      [request = std::move(request), download](const visual::Session& session) {
        return export_output_stage(session, request, download);
      },
      std::move(done));
}

}  // namespace tarnel::server
