#pragma once
// A picture of a captured view: the settings it is drawn with, and the body of the render preview
// and download routes, which carries the capture beside them. The defaults are the picture the
// browser's render dialog asks for.

#include <cstdint>
#include <optional>
#include <string>

#include "visual-core/model/layout_kernel.h"
#include "visual-core/output/capture_output_request.h"
#include "visual-core/render/render_request.h"

namespace tarnel::visual {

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

}  // namespace tarnel::visual
