#include "visual-cli/mcp/tool_arg_enums.h"

#include "engine/base/json/content_source.h"
#include "visual-cli/request/enum_reader.h"

namespace tarnel::server {

const json::Enum<DirectionArg>& direction_arg_names() {
  static const json::Enum<DirectionArg> table(
      {{"out", DirectionArg::Out}, {"in", DirectionArg::In}, {"both", DirectionArg::Both}});
  return table;
}

const json::Enum<ConceptArg>& concept_arg_names() {
  static const json::Enum<ConceptArg> table(
      {{"highlighted", ConceptArg::Highlighted}, {"selected", ConceptArg::Selected}});
  return table;
}

const json::Enum<KernelArg>& kernel_arg_names() {
  static const json::Enum<KernelArg> table({{"auto", KernelArg::Auto},
                                            {"radial", KernelArg::Radial},
                                            {"islands", KernelArg::Islands},
                                            {"force", KernelArg::Force},
                                            {"geo", KernelArg::Geo},
                                            {"simulation", KernelArg::Simulation}});
  return table;
}

const json::Enum<CalculationKindArg>& calculation_kind_arg_names() {
  static const json::Enum<CalculationKindArg> table(
      {{"degree", CalculationKindArg::Degree},
       {"weak-components", CalculationKindArg::WeakComponents}});
  return table;
}

const json::Enum<StorageArg>& storage_arg_names() {
  static const json::Enum<StorageArg> table(
      {{"durable", StorageArg::Durable}, {"session", StorageArg::Session}});
  return table;
}

const json::Enum<FormatArg>& format_arg_names() {
  static const json::Enum<FormatArg> table({{"png", FormatArg::Png}, {"svg", FormatArg::Svg}});
  return table;
}

const json::Enum<ThemeArg>& theme_arg_names() {
  static const json::Enum<ThemeArg> table({{"dark", ThemeArg::Dark}, {"light", ThemeArg::Light}});
  return table;
}

const json::Enum<ExportFormatArg>& export_format_arg_names() {
  static const json::Enum<ExportFormatArg> table({{"graphml", ExportFormatArg::Graphml},
                                                  {"gexf", ExportFormatArg::Gexf},
                                                  {"csv", ExportFormatArg::Csv},
                                                  {"csv-edges", ExportFormatArg::CsvEdges},
                                                  {"json", ExportFormatArg::Json}});
  return table;
}

const json::Enum<RenderTargetArg>& render_target_arg_names() {
  static const json::Enum<RenderTargetArg> table({{"live-view", RenderTargetArg::LiveView},
                                                  {"meta", RenderTargetArg::Meta},
                                                  {"cypher", RenderTargetArg::Cypher}});
  return table;
}

json::DecodeResult<DirectionArg> read_direction_arg(json::Source& source) {
  return read_enum_value(source, direction_arg_names());
}
json::DecodeResult<ConceptArg> read_concept_arg(json::Source& source) {
  return read_enum_value(source, concept_arg_names());
}
json::DecodeResult<KernelArg> read_kernel_arg(json::Source& source) {
  return read_enum_value(source, kernel_arg_names());
}
json::DecodeResult<CalculationKindArg> read_calculation_kind_arg(json::Source& source) {
  return read_enum_value(source, calculation_kind_arg_names());
}
json::DecodeResult<StorageArg> read_storage_arg(json::Source& source) {
  return read_enum_value(source, storage_arg_names());
}
json::DecodeResult<FormatArg> read_format_arg(json::Source& source) {
  return read_enum_value(source, format_arg_names());
}
json::DecodeResult<ThemeArg> read_theme_arg(json::Source& source) {
  return read_enum_value(source, theme_arg_names());
}
json::DecodeResult<ExportFormatArg> read_export_format_arg(json::Source& source) {
  return read_enum_value(source, export_format_arg_names());
}
json::DecodeResult<RenderTargetArg> read_render_target_arg(json::Source& source) {
  return read_enum_value(source, render_target_arg_names());
}

namespace {

template <class E>
json::DecodeResult<E> tool_arg_enum_from_value(const json::Value& value,
                                               const json::Enum<E>& table) {
  const json::Content content = json::Content::from_value(value);
  json::ContentSource source(content, json::InputKind::ValueTree);
  return read_enum_value(source, table);
}

}  // namespace

json::DecodeResult<FormatArg> visit_format_arg_variant(const json::Value& value) {
  return tool_arg_enum_from_value(value, format_arg_names());
}
json::DecodeResult<ExportFormatArg> visit_export_format_arg_variant(const json::Value& value) {
  return tool_arg_enum_from_value(value, export_format_arg_names());
}
json::DecodeResult<ThemeArg> visit_theme_arg_variant(const json::Value& value) {
  return tool_arg_enum_from_value(value, theme_arg_names());
}
json::DecodeResult<RenderTargetArg> visit_render_target_arg_variant(const json::Value& value) {
  return tool_arg_enum_from_value(value, render_target_arg_names());
}
json::DecodeResult<KernelArg> visit_kernel_arg_variant(const json::Value& value) {
  return tool_arg_enum_from_value(value, kernel_arg_names());
}

visual::EdgeDirection edge_direction_from_arg(DirectionArg direction) {
  switch (direction) {
    case DirectionArg::Out:
      return visual::EdgeDirection::Out;
    case DirectionArg::In:
      return visual::EdgeDirection::In;
    case DirectionArg::Both:
      break;
  }
  return visual::EdgeDirection::Both;
}

visual::HighlightConcept highlight_concept_from_arg(ConceptArg concept_arg) {
  return concept_arg == ConceptArg::Selected ? visual::HighlightConcept::Selected
                                             : visual::HighlightConcept::Highlighted;
}

visual::LayoutKernel layout_kernel_from_arg(KernelArg kernel) {
  using visual::LayoutKernel;
  switch (kernel) {
    case KernelArg::Auto:
      break;
    case KernelArg::Radial:
      return LayoutKernel::Radial;
    case KernelArg::Islands:
      return LayoutKernel::Islands;
    case KernelArg::Force:
      return LayoutKernel::Force;
    case KernelArg::Geo:
      return LayoutKernel::Geo;
    case KernelArg::Simulation:
      return LayoutKernel::Simulation;
  }
  return LayoutKernel::Auto;
}

visual::CalculationKind calculation_kind_from_arg(CalculationKindArg kind) {
  return kind == CalculationKindArg::WeakComponents ? visual::CalculationKind::WeakComponents
                                                    : visual::CalculationKind::Degree;
}

visual::SavedViewStorage view_storage_from_arg(StorageArg storage) {
  return storage == StorageArg::Session ? visual::SavedViewStorage::Session
                                        : visual::SavedViewStorage::Durable;
}

visual::ImageFormat image_format_from_arg(FormatArg format) {
  return format == FormatArg::Svg ? visual::ImageFormat::Svg : visual::ImageFormat::Png;
}

visual::RenderTheme render_theme_from_arg(ThemeArg theme) {
  return theme == ThemeArg::Light ? visual::RenderTheme::Light : visual::RenderTheme::Dark;
}

visual::ExportFormat export_format_from_arg(ExportFormatArg format) {
  using visual::ExportFormat;
  switch (format) {
    case ExportFormatArg::Graphml:
      break;
    case ExportFormatArg::Gexf:
      return ExportFormat::Gexf;
    case ExportFormatArg::Csv:
      return ExportFormat::Csv;
    case ExportFormatArg::CsvEdges:
      return ExportFormat::CsvEdges;
    case ExportFormatArg::Json:
      return ExportFormat::Json;
  }
  return ExportFormat::Graphml;
}

}  // namespace tarnel::server
