#pragma once
// The enumerations of the agent tools' arguments. Each is a local mirror of a core enumeration,
// so that the schema an agent reads is a plain list of names; the names on the wire and their
// order (which the texts list) are:
//
//   DirectionArg        "out", "in", "both"                                 (EdgeDirection)
//   ConceptArg          "highlighted", "selected"                           (HighlightConcept)
//   KernelArg           "auto", "radial", "islands", "force", "geo", "simulation" (LayoutKernel)
//   CalculationKindArg  "degree", "weak-components"                         (CalculationKind)
//   StorageArg          "durable", "session"                                (SavedViewStorage)
//   FormatArg           "png", "svg"                                        (ImageFormat, which
//                                                                            lists svg first)
//   ThemeArg            "dark", "light"                                     (RenderTheme)
//   ExportFormatArg     "graphml", "gexf", "csv", "csv-edges", "json"       (ExportFormat)
//   RenderTargetArg     "live-view", "meta", "cypher"                       (the render sources
//                                                                            but "expand")
//
// A value is read by the enumeration rules of request/enum_reader.h: the name as a string, or an
// object whose single key is the name and whose value is null (buffered content also takes {}).
// An unknown name is "unknown variant `x`, expected `png` or `svg`" (two names) or "... expected
// one of `live-view`, `meta`, `cypher`" (three or more).

#include <cstdint>
#include <string_view>

#include "engine/base/json/record_decoder.h"
#include "visual-cli/mcp/named_view_args.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/edge_direction.h"
#include "visual-core/model/highlight_concept.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/saved_view_marker.h"
#include "visual-core/output/export.h"
#include "visual-core/render/render_request.h"

namespace tarnel::server {

namespace json = engine::json;

enum class DirectionArg : std::uint8_t { Out, In, Both };
enum class ConceptArg : std::uint8_t { Highlighted, Selected };
enum class KernelArg : std::uint8_t { Auto, Radial, Islands, Force, Geo, Simulation };
enum class CalculationKindArg : std::uint8_t { Degree, WeakComponents };
enum class FormatArg : std::uint8_t { Png, Svg };
enum class ThemeArg : std::uint8_t { Dark, Light };
enum class ExportFormatArg : std::uint8_t { Graphml, Gexf, Csv, CsvEdges, Json };
enum class RenderTargetArg : std::uint8_t { LiveView, Meta, Cypher };

[[nodiscard]] const json::Enum<DirectionArg>& direction_arg_names();
[[nodiscard]] const json::Enum<ConceptArg>& concept_arg_names();
[[nodiscard]] const json::Enum<KernelArg>& kernel_arg_names();
[[nodiscard]] const json::Enum<CalculationKindArg>& calculation_kind_arg_names();
[[nodiscard]] const json::Enum<StorageArg>& storage_arg_names();
[[nodiscard]] const json::Enum<FormatArg>& format_arg_names();
[[nodiscard]] const json::Enum<ThemeArg>& theme_arg_names();
[[nodiscard]] const json::Enum<ExportFormatArg>& export_format_arg_names();
[[nodiscard]] const json::Enum<RenderTargetArg>& render_target_arg_names();

// The next value of any input kind.
[[nodiscard]] json::DecodeResult<DirectionArg> read_direction_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<ConceptArg> read_concept_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<KernelArg> read_kernel_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<CalculationKindArg> read_calculation_kind_arg(
    json::Source& source);
[[nodiscard]] json::DecodeResult<StorageArg> read_storage_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<FormatArg> read_format_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<ThemeArg> read_theme_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<ExportFormatArg> read_export_format_arg(json::Source& source);
[[nodiscard]] json::DecodeResult<RenderTargetArg> read_render_target_arg(json::Source& source);

// The render and export tools' enumerations from the value tree of one argument: under a name
// only null is taken ("invalid type: map, expected unit" for {}).
[[nodiscard]] json::DecodeResult<FormatArg> visit_format_arg_variant(const json::Value& value);
[[nodiscard]] json::DecodeResult<ExportFormatArg> visit_export_format_arg_variant(
    const json::Value& value);
[[nodiscard]] json::DecodeResult<ThemeArg> visit_theme_arg_variant(const json::Value& value);
[[nodiscard]] json::DecodeResult<RenderTargetArg> visit_render_target_arg_variant(
    const json::Value& value);
[[nodiscard]] json::DecodeResult<KernelArg> visit_kernel_arg_variant(const json::Value& value);

// The core values the arguments stand for.
[[nodiscard]] visual::EdgeDirection edge_direction_from_arg(DirectionArg direction);
[[nodiscard]] visual::HighlightConcept highlight_concept_from_arg(ConceptArg concept_arg);
[[nodiscard]] visual::LayoutKernel layout_kernel_from_arg(KernelArg kernel);
[[nodiscard]] visual::CalculationKind calculation_kind_from_arg(CalculationKindArg kind);
[[nodiscard]] visual::SavedViewStorage view_storage_from_arg(StorageArg storage);
[[nodiscard]] visual::ImageFormat image_format_from_arg(FormatArg format);
[[nodiscard]] visual::RenderTheme render_theme_from_arg(ThemeArg theme);
[[nodiscard]] visual::ExportFormat export_format_from_arg(ExportFormatArg format);

}  // namespace tarnel::server
