#pragma once
// The scene of a captured output: the picture a render of the capture draws. One circle per
// captured node in capture order (the view's caption or title, the type hue, the appearance
// mapping's colour and radius, the highlight colour over both), one line per captured relation in
// exported relation order, the caption lines that say what the picture shows (scope and counts,
// revision and subset, "Deterministic server image", the colour and size fields, the provenance of
// calculated fields) and, while the view shows its legend, the legend rows of the appearance
// mapping.
//
// Built by the capture on the view's private copy, under the capture's read scope of the graph,
// within the capture's deadline and stop flag. Fails with "output capture exceeded its 10 second
// work deadline", "Query cancelled", "captured node is not loaded" or "captured relation is
// absent".

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "visual-core/model/calculation.h"
#include "visual-core/model/field_ref.h"
#include "visual-core/model/revision_stamp.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/typed_value.h"
#include "visual-core/output/capture_budget.h"
#include "visual-core/output/output_scope.h"
#include "visual-core/render/scene.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// The colour of a highlighted node, over its type and appearance colours.
inline constexpr SceneColor kOutputHighlightColor = {1.0, 0.86, 0.2, 1.0};

// `nodes` are source node indices in capture order, `edge_ids` source relation indices in
// exported relation order; every relation's endpoints are among `nodes`.
[[nodiscard]] std::expected<Scene, std::string> output_scene(
    const engine::DirGraph& graph, const SharedView& view, std::span<const std::uint32_t> nodes,
    std::span<const std::uint32_t> edge_ids, OutputScope scope, const RevisionStamp& stamp,
    const CaptureStop& stop);

// The name a caption gives a field: a property's name; a calculated column's label, or
// "Unavailable calculation ({column})" when no calculation of the view has that column.
[[nodiscard]] std::string output_field_label(std::span<const CalculationMeta> calculations,
                                             const FieldRef& field);

// The name a legend gives a value: "integer {}" (unique ids and 64-bit integers), "number {}"
// (floats, shortest form), "string {}" (the first 80 characters); any other value its wire JSON
// text cut to 100 characters.
[[nodiscard]] std::string output_value_label(const TypedValue& value);

}  // namespace tarnel::visual
