/*
 * Holds the name tables and records from which render and export requests are decoded, with thin
 * entry points over them. The tables turn strings into enum values, and the records use them for
 * their fields. The render source union picks one of four shapes by its "type" key, and the two
 * output requests flatten shared groups into their own object. Tables, records and the union are
 * function-local statics built on first use, so one can refer to another without depending on
 * initialization order across source files.
 */
#include "visual-cli/request/render_settings_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/json/content_source.h"
#include "engine/base/json/decode.h"
#include "visual-cli/request/capture_output_reader.h"
#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/flat_group.h"
#include "visual-cli/request/request_bodies.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/tag_names.h"

namespace tarnel::server {

// Both the record fields and the variant visitors further down use this table, so a name added
// here is accepted by both.
const json::Enum<visual::ImageFormat>& image_format_names() {
  static const json::Enum<visual::ImageFormat> table(
      {{"svg", visual::ImageFormat::Svg}, {"png", visual::ImageFormat::Png}});
  return table;
}

const json::Enum<visual::RenderTheme>& render_theme_names() {
  static const json::Enum<visual::RenderTheme> table(
      {{"dark", visual::RenderTheme::Dark}, {"light", visual::RenderTheme::Light}});
  return table;
}

const json::Enum<visual::ExportFormat>& export_format_names() {
  using visual::ExportFormat;
  // The names are the spelling used in JSON and need not match the enumerators: "csv-edges" maps
  // to CsvEdges, a format separate from "csv".
  static const json::Enum<ExportFormat> table({{"graphml", ExportFormat::Graphml},
                                               {"gexf", ExportFormat::Gexf},
                                               {"csv", ExportFormat::Csv},
                                               {"csv-edges", ExportFormat::CsvEdges},
                                               {"json", ExportFormat::Json}});
  return table;
}

const json::Record<visual::ExpandSource>& expand_source_record() {
  using visual::ExpandSource;
  constexpr auto kLeftOff = json::Presence::Defaulted;
  // Only node_type must be given. direction needs a custom reader because its value is a name
  // looked up in a table, while the other fields are read by their member type.
  static const auto record =
      json::Record<ExpandSource>("ExpandSource")
          .required("node_type", &ExpandSource::node_type)
          .defaulted("relationship", &ExpandSource::relationship)
          .custom("direction", kLeftOff, &ExpandSource::direction,
                  [](json::Source& s) { return read_enum_value(s, edge_direction_names()); })
          .defaulted("limit", &ExpandSource::limit);
  return record;
}

// Returns 0 to 3 in the order declared above, for example 2 for "direction", and 4 for any other
// name.
std::size_t visit_expand_source_field(std::string_view name) {
  return field_index(expand_source_record().core().names(), name);
}

const json::TaggedUnion<visual::RenderSource>& render_source_union() {
  using visual::RenderSource;
  // meta and live-view carry no fields, so they are declared with a ready-made value. cypher and
  // expand decode a record of their own, and the lambda moves the result into a RenderSource.
  // Reordering the variants would change their indices, which visit_render_source_type_variant
  // returns.
  static const auto tagged =
      json::TaggedUnion<RenderSource>("RenderSource", "type")
          .unit("meta", RenderSource{RenderSource::Meta{}})
          .variant("cypher", cypher_request_record(),
                   [](visual::CypherRequest&& query) { return RenderSource{std::move(query)}; })
          .variant("expand", expand_source_record(),
                   [](visual::ExpandSource&& expand) { return RenderSource{std::move(expand)}; })
          .unit("live-view", RenderSource{RenderSource::LiveView{}});
  return tagged;
}

const json::Record<visual::RenderOutputSettings>& render_output_settings_record() {
  using visual::RenderOutputSettings;
  constexpr auto kLeftOff = json::Presence::Defaulted;
  // No field is required, so an empty group decodes to the defaults. The flattened use below
  // relies on this, since a request may give none of these keys.
  static const auto record =
      json::Record<RenderOutputSettings>("RenderOutputSettings")
          .custom("format", kLeftOff, &RenderOutputSettings::format,
                  [](json::Source& s) { return read_enum_value(s, image_format_names()); })
          .defaulted("width", &RenderOutputSettings::width)
          .defaulted("height", &RenderOutputSettings::height)
          .defaulted("seed", &RenderOutputSettings::seed)
          .custom("theme", kLeftOff, &RenderOutputSettings::theme,
                  [](json::Source& s) { return read_enum_value(s, render_theme_names()); })
          .custom("kernel", kLeftOff, &RenderOutputSettings::kernel,
                  [](json::Source& s) { return read_enum_value(s, layout_kernel_names()); });
  return record;
}

// Indices run from 0 for "format" to 5 for "kernel"; 6 stands for any other key.
std::size_t visit_render_settings_field(std::string_view name) {
  return field_index(render_output_settings_record().core().names(), name);
}

std::size_t visit_render_settings_field_bytes(std::string_view bytes) {
  return visit_render_settings_field(bytes);
}

const json::Record<visual::RenderOutputRequest>& render_output_request_record() {
  using visual::RenderOutputRequest;
  // The keys of capture and settings stand beside preview_digest in one object, so a top-level
  // "width" ends up in settings.width. A key reaches one group only, so the names in the two
  // groups and the request's own keys must stay distinct.
  static const auto record =
      json::Record<RenderOutputRequest>("RenderOutputRequest")
          .flatten(&RenderOutputRequest::capture, capture_output_request_record())
          .optional("preview_digest", &RenderOutputRequest::preview_digest)
          .flatten(&RenderOutputRequest::settings, render_output_settings_record());
  return record;
}

const json::Record<visual::ExportOutputRequest>& export_output_request_record() {
  using visual::ExportOutputRequest;
  // Unlike in the render request, format is required here and is a field of the request itself;
  // only the capture keys are flattened.
  static const auto record =
      json::Record<ExportOutputRequest>("ExportOutputRequest")
          .flatten(&ExportOutputRequest::capture, capture_output_request_record())
          .optional("preview_digest", &ExportOutputRequest::preview_digest)
          .defaulted("include_identity", &ExportOutputRequest::include_identity)
          .custom("format", json::Presence::Required, &ExportOutputRequest::format,
                  [](json::Source& s) { return read_enum_value(s, export_format_names()); });
  return record;
}

json::DecodeResult<visual::ImageFormat> deserialize_image_format_from_json(json::Source& source) {
  return read_enum_value(source, image_format_names());
}

json::DecodeResult<visual::RenderTheme> deserialize_theme_from_json(json::Source& source) {
  return read_enum_value(source, render_theme_names());
}

json::DecodeResult<visual::RenderSource> deserialize_render_source_from_json(json::Source& source) {
  return render_source_union().decode(source);
}

// Removes the six settings keys from the collection before reading them and leaves the other
// entries for further groups. A second call on the same collection finds none of them and yields
// the defaults.
json::DecodeResult<visual::RenderOutputSettings> deserialize_render_output_settings_from_flat(
    json::Content::Entries& collection) {
  return read_flat_group(collection, render_output_settings_record());
}

json::DecodeResult<visual::RenderOutputRequest> deserialize_render_output_request_from_json(
    std::string_view text) {
  return read_text(text, [](json::Source& s) { return render_output_request_record().decode(s); });
}

json::DecodeResult<visual::ExportOutputRequest> deserialize_export_output_request_from_json(
    std::string_view text) {
  return read_text(text, [](json::Source& s) { return export_output_request_record().decode(s); });
}

json::DecodeResult<visual::ImageFormat> visit_image_format_variant(std::string_view name) {
  return visit_variant_bytes(image_format_names(), name);
}

json::DecodeResult<visual::ImageFormat> visit_image_format_variant_bytes(std::string_view bytes) {
  return visit_image_format_variant(bytes);
}

json::DecodeResult<visual::RenderTheme> visit_theme_variant(std::string_view name) {
  return visit_variant_bytes(render_theme_names(), name);
}

json::DecodeResult<visual::RenderTheme> visit_theme_variant_bytes(std::string_view bytes) {
  return visit_theme_variant(bytes);
}

json::DecodeResult<visual::ExportFormat> visit_export_format_variant(std::string_view name) {
  return visit_variant_bytes(export_format_names(), name);
}

// Gives the position of the name among the union's variants, for example 2 for "expand". The
// result can carry a refusal, unlike the field visitors above, which answer an unknown key with
// the number of names.
json::DecodeResult<std::size_t> visit_render_source_type_variant(std::string_view name) {
  return variant_index_from_bytes(render_source_union().names(), name);
}

}  // namespace tarnel::server
