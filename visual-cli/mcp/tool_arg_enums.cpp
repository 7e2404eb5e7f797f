/*
 * Ties each argument enumeration to one name table and reads values through it, from a
 * `json::Source` or, for five of the enumerations, from a finished `json::Value`. Seven tables are
 * borrowed from the request side, so a name added or moved there also changes what the tools
 * accept and the order their error texts list. The picture format and the render target have
 * tables built here.
 */
#include "visual-cli/mcp/tool_arg_enums.h"

#include "visual-cli/request/enum_reader.h"
#include "visual-cli/request/render_settings_reader.h"
#include "visual-cli/request/request_enums.h"
#include "visual-cli/request/source_readers.h"

namespace tarnel::server {

const json::Enum<DirectionArg>& direction_arg_names() { return edge_direction_names(); }
const json::Enum<ConceptArg>& concept_arg_names() { return highlight_concept_names(); }
const json::Enum<KernelArg>& kernel_arg_names() { return layout_kernel_names(); }
const json::Enum<CalculationKindArg>& calculation_kind_arg_names() {
  return calculation_kind_names();
}
const json::Enum<StorageArg>& storage_arg_names() { return view_storage_names(); }

// A second table over the same enumeration as the routes' one, needed because row order reaches
// the caller: "jpg" is answered with "expected `png` or `svg`", png first.
const json::Enum<FormatArg>& format_arg_names() {
  // The tools name png first; the routes' table (image_format_names) names svg first.
  static const json::Enum<FormatArg> table({{"png", FormatArg::Png}, {"svg", FormatArg::Svg}});
  return table;
}

const json::Enum<ThemeArg>& theme_arg_names() { return render_theme_names(); }
const json::Enum<ExportFormatArg>& export_format_arg_names() { return export_format_names(); }

// `RenderTargetArg` is declared for the tools alone, so no core table can serve it. A new
// enumerator needs a row here as well, or no input can name it.
const json::Enum<RenderTargetArg>& render_target_arg_names() {
  static const json::Enum<RenderTargetArg> table({{"live-view", RenderTargetArg::LiveView},
                                                  {"meta", RenderTargetArg::Meta},
                                                  {"cypher", RenderTargetArg::Cypher}});
  return table;
}

// Each `read_` function passes the same table its `_names` function returns, so the accepted names
// and the names listed in errors cannot drift apart.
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

// Uses the table of `read_format_arg` but follows the stricter tree rule: {"png": null} gives
// `Png` in both, while {"png": {}} is refused here and accepted there from buffered content.
json::DecodeResult<FormatArg> visit_format_arg_variant(const json::Value& value) {
  return enum_from_tree(value, format_arg_names());
}
json::DecodeResult<ExportFormatArg> visit_export_format_arg_variant(const json::Value& value) {
  return enum_from_tree(value, export_format_arg_names());
}
json::DecodeResult<ThemeArg> visit_theme_arg_variant(const json::Value& value) {
  return enum_from_tree(value, theme_arg_names());
}
json::DecodeResult<RenderTargetArg> visit_render_target_arg_variant(const json::Value& value) {
  return enum_from_tree(value, render_target_arg_names());
}
json::DecodeResult<KernelArg> visit_kernel_arg_variant(const json::Value& value) {
  return enum_from_tree(value, kernel_arg_names());
}

}  // namespace tarnel::server
