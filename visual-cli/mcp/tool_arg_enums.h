#pragma once
// The enumerations of the agent tools' arguments. All but the render target are the core's own
// enumerations under the tools' names (an enumeration's name never shows in a text), and all but
// the picture format read with the request side's own name tables (request/request_enums.h); the
// names on the wire and their order (which the texts list) are:
//
//   DirectionArg        "out", "in", "both"                                 (EdgeDirection)
//   ConceptArg          "highlighted", "selected"                           (HighlightConcept)
//   KernelArg           "auto", "radial", "islands", "force", "geo", "simulation" (LayoutKernel)
//   CalculationKindArg  "degree", "weak-components"                         (CalculationKind)
//   StorageArg          "durable", "session"                                (SavedViewStorage)
//   FormatArg           "png", "svg"                                        (ImageFormat, whose
//                                                                            routes list svg first)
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

using DirectionArg = visual::EdgeDirection;
using ConceptArg = visual::HighlightConcept;
using KernelArg = visual::LayoutKernel;
using CalculationKindArg = visual::CalculationKind;
using FormatArg = visual::ImageFormat;
using ThemeArg = visual::RenderTheme;
using ExportFormatArg = visual::ExportFormat;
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

}  // namespace tarnel::server
