/*
 * Writes the render command's report as one JSON object and turns it into a printable line. The
 * line function runs the object writer inside json::write_compact, and the object writer emits its
 * members in statement order, so reordering its calls changes the output format. Each step returns
 * a WriteStatus that the next step depends on.
 */
#include "visual-cli/output_api/render_command_output.h"

#include <cmath>

#include "visual-core/protocol/wire_members.h"

namespace tarnel::server {

namespace {

// An absent count returns a default status, which counts as success, so the caller simply goes on.
// With types_shown at 5 and the other two unset, "types_shown":5 is followed directly by
// "truncated".
json::WriteStatus render_line_optional_count(json::JsonWriter& out, std::string_view key,
                                             std::optional<std::uint32_t> count) {
  if (!count) return {};
  return out.field_u32(key, *count);
}

}  // namespace

// Scaling by 100 puts the second decimal in the units place for std::round: 12.346 becomes 1234.6,
// then 1235, then 12.35.
double render_layout_ms_rounded(double ms) { return std::round(ms * 100.0) / 100.0; }

json::WriteStatus write_layout_kernel_field_json(json::JsonWriter& out,
                                                 visual::LayoutKernel kernel) {
  return visual::wire_write_field_layout_kernel(out, "layout_kernel", kernel);
}

json::WriteStatus write_banners_field_json(json::JsonWriter& out,
                                           std::span<const std::string> banners) {
  return out.field_strings("banners", banners);
}

json::WriteStatus write_render_command_output_json(json::JsonWriter& out,
                                                   const RenderCommandOutput& output) {
  // The macro leaves the function with the failing status, so the object is closed only after
  // every member was written.
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("out", output.out));
  TARNEL_TRY_VOID(out.field_string("format", output.format));
  TARNEL_TRY_VOID(out.field_u32("width", output.width));
  TARNEL_TRY_VOID(out.field_u32("height", output.height));
  TARNEL_TRY_VOID(out.field_u32("nodes", output.nodes));
  TARNEL_TRY_VOID(out.field_u32("links", output.links));
  TARNEL_TRY_VOID(out.field_u32("folded", output.folded));
  TARNEL_TRY_VOID(out.field_f64("layout_ms", render_layout_ms_rounded(output.layout_ms)));
  TARNEL_TRY_VOID(write_layout_kernel_field_json(out, output.layout_kernel));
  TARNEL_TRY_VOID(render_line_optional_count(out, "types_shown", output.types_shown));
  TARNEL_TRY_VOID(render_line_optional_count(out, "types_total", output.types_total));
  TARNEL_TRY_VOID(render_line_optional_count(out, "names_shown", output.names_shown));
  TARNEL_TRY_VOID(out.field_bool("truncated", output.truncated));
  TARNEL_TRY_VOID(write_banners_field_json(out, output.banners));
  TARNEL_TRY_VOID(out.field_u64("bytes", output.bytes));
  return out.end_object();
}

std::string render_command_output_line(const RenderCommandOutput& output) {
  std::string line = json::write_compact(
      [&](json::JsonWriter& w) { return write_render_command_output_json(w, output); });
  line += '\n';
  return line;
}

}  // namespace tarnel::server
