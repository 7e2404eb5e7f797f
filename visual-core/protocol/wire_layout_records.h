#pragma once
// The wire forms of layout, presentation and meta-graph records, one serialization each
// (wire_values.h):
//
//   LayoutMeta            {protocol_version, kernel_requested, kernel_chosen, seed_slot (u32|null),
//                          slot_count, live_count, layout_ms (f64|null)}
//   ServerLayout          {meta, points (f32 each, null where not finite)} or null
//   PresentationSettings  {label_density, prioritize_selected_labels, prioritize_hovered_labels,
//                          edge_opacity, node_size_min, node_size_max, legend_visible}
//   "tier"                "full" | "compact" | "top-types" | "summary"
//   "stats"               {node_count, edge_count, node_type_count, relationship_type_count,
//                          core_type_count}

#include <optional>

#include "engine/base/json/writer.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/model/presentation_settings.h"
#include "visual-core/model/server_layout.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_layout_meta(engine::json::JsonWriter& out,
                                                               const LayoutMeta& meta);
// The member "layout": the metadata of the view's server layout, or null.
[[nodiscard]] engine::json::WriteStatus wire_write_field_layout(
    engine::json::JsonWriter& out, const std::optional<LayoutMeta>& meta);
// A whole server layout as a value, or null.
[[nodiscard]] engine::json::WriteStatus wire_write_server_layout(
    engine::json::JsonWriter& out, const std::optional<ServerLayout>& layout);

[[nodiscard]] engine::json::WriteStatus wire_write_presentation_settings(
    engine::json::JsonWriter& out, const PresentationSettings& settings);

// The member "tier".
[[nodiscard]] engine::json::WriteStatus wire_write_field_detail_tier(engine::json::JsonWriter& out,
                                                                     DetailTier tier);
// The member "stats".
[[nodiscard]] engine::json::WriteStatus wire_write_field_stats(engine::json::JsonWriter& out,
                                                               const MetaGraphStats& stats);

}  // namespace tarnel::visual
