#include "visual-cli/mcp/presentation_args.h"

#include "engine/base/json/content_source.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/presentation_settings_reader.h"

namespace tarnel::server {

const json::Record<PresentationArgs>& presentation_args_record() {
  constexpr auto kLeftOff = json::Presence::Defaulted;
  static const auto record =
      json::Record<PresentationArgs>("PresentationArgs")
          .custom("label_density", kLeftOff, &PresentationArgs::label_density, read_f32_number)
          .defaulted("prioritize_selected_labels", &PresentationArgs::prioritize_selected_labels)
          .defaulted("prioritize_hovered_labels", &PresentationArgs::prioritize_hovered_labels)
          .custom("edge_opacity", kLeftOff, &PresentationArgs::edge_opacity, read_f32_number)
          .custom("node_size_min", kLeftOff, &PresentationArgs::node_size_min, read_f32_number)
          .custom("node_size_max", kLeftOff, &PresentationArgs::node_size_max, read_f32_number)
          .defaulted("legend_visible", &PresentationArgs::legend_visible)
          .deny_unknown_fields();
  return record;
}

json::DecodeResult<PresentationArgs> read_presentation_args(json::Source& source) {
  return presentation_args_record().decode(source);
}

json::DecodeResult<PresentationArgs> deserialize_presentation_args_from_content(
    const json::Content& content) {
  json::ContentSource source(content, json::InputKind::Content);
  return read_presentation_args(source);
}

std::size_t visit_presentation_args_field(std::string_view name) {
  return field_index(presentation_args_record().core().names(), name);
}

std::size_t visit_presentation_args_field_bytes(std::string_view bytes) {
  return visit_presentation_args_field(bytes);
}

}  // namespace tarnel::server
