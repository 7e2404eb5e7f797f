#pragma once
// A picture of a captured view: the settings it is drawn with, the body of the render preview and
// download routes (which carries the capture beside them), and the drawing of a capture. The
// defaults are the picture the browser's render dialog asks for.
//
// `output_render_request` draws the capture's scene with a server layout kernel and the settings'
// seed, never the browser's camera or simulation: it builds the render preview (whose refusals it
// returns), draws a copy of the scene bounded, with the view's label density and edge opacity,
// within 10 seconds of its own and until the captured session's stop flag is set ("Query
// cancelled"), and refuses a picture over 16 MiB ("rendered image exceeds 16 MiB"). The file is
// named "{scope}-r{revision}.{svg|png}". The capture is left as it was and can be drawn again.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "visual-core/model/layout_kernel.h"
#include "visual-core/output/capture_output_request.h"
#include "visual-core/output/output_preview.h"
#include "visual-core/render/draw.h"
#include "visual-core/render/render_request.h"

namespace tarnel::visual {

struct CapturedOutput;

struct RenderOutputSettings {
  ImageFormat format = ImageFormat::Svg;
  // Pixels; the output code bounds them.
  std::uint32_t width = 2000;
  std::uint32_t height = 1250;
  std::uint32_t seed = 0;
  RenderTheme theme = RenderTheme::Dark;
  // Auto lets the drawing choose; the live simulation is refused by the output code.
  LayoutKernel kernel = LayoutKernel::Auto;

  friend bool operator==(const RenderOutputSettings&, const RenderOutputSettings&) = default;
};

struct RenderOutputRequest {
  CaptureOutputRequest capture;
  // The digest a preview returned; a download must send it back.
  std::optional<std::string> preview_digest;
  RenderOutputSettings settings;

  friend bool operator==(const RenderOutputRequest&, const RenderOutputRequest&) = default;
};

// A drawn capture: its preview, the picture with the drawing's report, and its file name.
struct RenderedOutput {
  OutputPreview preview;
  RenderedPicture rendered;
  std::string file_name;
};

[[nodiscard]] std::expected<RenderedOutput, std::string> output_render_request(
    const CapturedOutput& capture, const RenderOutputSettings& settings);

// Refuses a picture of more than 16,777,216 bytes: "rendered image exceeds 16 MiB".
[[nodiscard]] std::expected<void, std::string> rendered_image_size_check(std::uint64_t bytes);

}  // namespace tarnel::visual
