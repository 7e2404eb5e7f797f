/*
 * Turns a capture and its picture settings into a named picture in one pass: preview, drawing,
 * time check, size check, file name. A failing step returns its text straight away, so the caller
 * gets a complete output or one refusal. The capture is only read, and the settings checks live in
 * the preview step, which therefore has to come first.
 */
#include "visual-core/output/output_render.h"

#include <utility>

#include "engine/base/result.h"
#include "visual-core/output/capture_budget.h"
#include "visual-core/output/output_capture.h"
#include "visual-core/output/output_previews.h"

namespace tarnel::visual {

std::expected<void, std::string> rendered_image_size_check(std::uint64_t bytes) {
  if (bytes > kOutputDocumentLimit) {
    return std::unexpected(std::string("rendered image exceeds 16 MiB"));
  }
  return {};
}

std::expected<RenderedOutput, std::string> output_render_request(
    const CapturedOutput& capture, const RenderOutputSettings& settings) {
  TARNEL_TRY(OutputPreview preview, output_render_preview_meta(capture, settings));
  // The time allowance starts after the preview is built, and `stop` is not handed to the drawing,
  // so the deadline is tested once the picture exists.
  const CaptureStop stop = capture_stop_from_now(capture.stop);
  RenderRequest request;
  request.format = settings.format;
  request.width = settings.width;
  request.height = settings.height;
  request.seed = settings.seed;
  request.theme = settings.theme;
  if (settings.kernel != LayoutKernel::Auto) request.kernel = settings.kernel;
  const DrawLimits limits{true, capture.presentation.label_density,
                          capture.presentation.edge_opacity, DrawStop{capture.stop}};
  TARNEL_TRY(RenderedPicture picture,
             scene_draw(Scene(capture.scene), request, settings.width, settings.height, limits));
  TARNEL_TRY_VOID(capture_deadline_check(stop));
  TARNEL_TRY_VOID(rendered_image_size_check(picture.bytes.size()));
  RenderedOutput output;
  output.preview = std::move(preview);
  output.rendered = std::move(picture);
  output.file_name = output_file_name(capture, image_format_text(settings.format));
  return output;
}

}  // namespace tarnel::visual
