#pragma once
// The enumerations of the request side, their names on the wire in variant order, and their
// readers (rules in enum_reader.h):
//
//   EdgeDirection      "out", "in", "both"
//   HighlightConcept   "highlighted", "selected"
//   LayoutKernel       "auto", "radial", "islands", "force", "geo", "simulation"
//   CalculationKind    "degree", "weak-components"
//   SearchMode         "contains", "starts-with"
//   SavedViewStorage   "durable", "session"
//   OutputScope        "visible", "loaded-induced"
//
// Each table is the one list of names that every door and input kind matches against. The
// `_from_content` readers take one buffered value; the `read_` forms read the next value of a
// source, for the records that hold these values.

#include <string_view>

#include "engine/base/json/content.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/value_tree.h"
#include "visual-core/model/calculation.h"
#include "visual-core/model/edge_direction.h"
#include "visual-core/model/highlight_concept.h"
#include "visual-core/model/layout_kernel.h"
#include "visual-core/model/saved_view_marker.h"
#include "visual-core/model/search_mode.h"
#include "visual-core/output/output_scope.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] const json::Enum<visual::EdgeDirection>& edge_direction_names();
[[nodiscard]] const json::Enum<visual::HighlightConcept>& highlight_concept_names();
[[nodiscard]] const json::Enum<visual::LayoutKernel>& layout_kernel_names();
[[nodiscard]] const json::Enum<visual::CalculationKind>& calculation_kind_names();
[[nodiscard]] const json::Enum<visual::SearchMode>& search_mode_names();
[[nodiscard]] const json::Enum<visual::SavedViewStorage>& view_storage_names();
[[nodiscard]] const json::Enum<visual::OutputScope>& output_scope_names();

[[nodiscard]] json::DecodeResult<visual::EdgeDirection> deserialize_direction_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::HighlightConcept>
deserialize_highlight_concept_from_content(const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::LayoutKernel> deserialize_layout_kernel_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::CalculationKind> deserialize_calculation_kind_from_content(
    const json::Content& content);
[[nodiscard]] json::DecodeResult<visual::SearchMode> deserialize_search_mode_from_content(
    const json::Content& content);
// From a value tree: under the name only null is taken ("invalid type: map, expected unit").
[[nodiscard]] json::DecodeResult<visual::CalculationKind> deserialize_calculation_kind_from_value(
    const json::Value& value);

[[nodiscard]] json::DecodeResult<visual::LayoutKernel> visit_layout_kernel_variant(
    std::string_view name);
[[nodiscard]] json::DecodeResult<visual::EdgeDirection> visit_direction_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::HighlightConcept> visit_concept_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::LayoutKernel> visit_layout_kernel_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::CalculationKind> visit_calculation_kind_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::SearchMode> visit_search_mode_variant_bytes(
    std::string_view bytes);
[[nodiscard]] json::DecodeResult<visual::SavedViewStorage> visit_storage_variant_bytes(
    std::string_view bytes);

[[nodiscard]] json::DecodeResult<visual::SavedViewStorage> read_view_storage(json::Source& source);
[[nodiscard]] json::DecodeResult<visual::OutputScope> read_output_scope(json::Source& source);

}  // namespace tarnel::server
