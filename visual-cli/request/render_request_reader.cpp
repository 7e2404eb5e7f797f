/*
 * Decodes the body of a render request from one JSON text. A single record lists the fields and
 * hands source, format and theme to the readers shared with the render settings, while kernel goes
 * through a reader defined here that also accepts null.
 */
#include "visual-cli/request/render_request_reader.h"

#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/render_settings_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Record<visual::RenderRequest>& render_request_record() {
  using visual::RenderRequest;
  constexpr auto kLeftOff = json::Presence::Defaulted;
  // Declaration order is also array order, so an array of a source, "png" and 800 sets format and
  // width and leaves the other four fields at their defaults.
  static const auto record =
      json::Record<RenderRequest>("RenderRequest")
          .custom("source", json::Presence::Required, &RenderRequest::source,
                  [](json::Source& s) { return deserialize_render_source_from_json(s); })
          .custom("format", kLeftOff, &RenderRequest::format,
                  [](json::Source& s) { return deserialize_image_format_from_json(s); })
          .defaulted("width", &RenderRequest::width)
          .defaulted("height", &RenderRequest::height)
          .defaulted("seed", &RenderRequest::seed)
          .custom("theme", kLeftOff, &RenderRequest::theme,
                  [](json::Source& s) { return deserialize_theme_from_json(s); })
          .custom("kernel", kLeftOff, &RenderRequest::kernel,
                  [](json::Source& s) { return deserialize_layout_kernel_from_json(s); });
  return record;
}

json::DecodeResult<visual::RenderRequest> deserialize_render_request_from_json(
    std::string_view text) {
  return read_text(text, [](json::Source& s) { return render_request_record().decode(s); });
}

json::DecodeResult<std::optional<visual::LayoutKernel>> deserialize_layout_kernel_from_json(
    json::Source& source) {
  // The optional wrapper turns null into an empty result before any name is looked up; the kernel
  // of the render output settings is read without it.
  return read_optional(source,
                       [](json::Source& s) { return read_enum_value(s, layout_kernel_names()); });
}

}  // namespace tarnel::server
