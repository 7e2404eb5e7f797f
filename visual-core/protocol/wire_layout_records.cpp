/*
 * Turns layout, presentation and statistics records into JSON through a streaming writer, so the
 * order of the calls is the order of the members on the wire. The metadata object is written by
 * one function, which serves both the standalone "layout" member and the "meta" part of a whole
 * server layout. Nothing is kept between calls except what the writer tracks, and a failed status
 * returns at once, leaving the JSON unfinished.
 */
#include "visual-core/protocol/wire_layout_records.h"

#include "visual-core/protocol/wire_members.h"

namespace tarnel::visual {
namespace json = engine::json;

json::WriteStatus wire_write_layout_meta(json::JsonWriter& out, const LayoutMeta& meta) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", meta.protocol_version));
  TARNEL_TRY_VOID(wire_write_field_layout_kernel(out, "kernel_requested", meta.kernel_requested));
  TARNEL_TRY_VOID(wire_write_field_layout_kernel(out, "kernel_chosen", meta.kernel_chosen));
  // Without a seed the member stays in the object as null; a seed in slot 0 is a real value and is
  // written as 0.
  TARNEL_TRY_VOID(out.field_optional_u64("seed_slot", meta.seed_slot));
  TARNEL_TRY_VOID(out.field_u32("slot_count", meta.slot_count));
  TARNEL_TRY_VOID(out.field_u32("live_count", meta.live_count));
  TARNEL_TRY_VOID(out.field_f64("layout_ms", meta.layout_ms));
  return out.end_object();
}

json::WriteStatus wire_write_field_layout(json::JsonWriter& out,
                                          const std::optional<LayoutMeta>& meta) {
  TARNEL_TRY_VOID(out.key("layout"));
  // The key is already out, so a value has to follow: an absent layout gives "layout":null.
  if (!meta) return out.null();
  return wire_write_layout_meta(out, *meta);
}

json::WriteStatus wire_write_server_layout(json::JsonWriter& out,
                                           const std::optional<ServerLayout>& layout) {
  // No key is written here, so the caller must be at a place where a bare value is allowed.
  if (!layout) return out.null();
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("meta"));
  TARNEL_TRY_VOID(wire_write_layout_meta(out, layout->meta));
  TARNEL_TRY_VOID(out.key("points"));
  TARNEL_TRY_VOID(out.begin_array());
  // The floats go out flat, in stored order and without grouping. One that is not finite still
  // takes its place as null, so the indexes after it do not shift.
  for (const float point : layout->points) TARNEL_TRY_VOID(out.f32(point));
  TARNEL_TRY_VOID(out.end_array());
  return out.end_object();
}

json::WriteStatus wire_write_presentation_settings(json::JsonWriter& out,
                                                   const PresentationSettings& settings) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_f32("label_density", settings.label_density));
  TARNEL_TRY_VOID(
      out.field_bool("prioritize_selected_labels", settings.prioritize_selected_labels));
  TARNEL_TRY_VOID(out.field_bool("prioritize_hovered_labels", settings.prioritize_hovered_labels));
  TARNEL_TRY_VOID(out.field_f32("edge_opacity", settings.edge_opacity));
  TARNEL_TRY_VOID(out.field_f32("node_size_min", settings.node_size_min));
  TARNEL_TRY_VOID(out.field_f32("node_size_max", settings.node_size_max));
  TARNEL_TRY_VOID(out.field_bool("legend_visible", settings.legend_visible));
  return out.end_object();
}

json::WriteStatus wire_write_field_detail_tier(json::JsonWriter& out, DetailTier tier) {
  return out.field_string("tier", detail_tier_name(tier));
}

// Opens and closes its own object after the key, so the caller's enclosing object must be open
// before the call and stays open after it.
json::WriteStatus wire_write_field_stats(json::JsonWriter& out, const MetaGraphStats& stats) {
  TARNEL_TRY_VOID(out.key("stats"));
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("node_count", stats.node_count));
  TARNEL_TRY_VOID(out.field_u32("edge_count", stats.edge_count));
  TARNEL_TRY_VOID(out.field_u32("node_type_count", stats.node_type_count));
  TARNEL_TRY_VOID(out.field_u32("relationship_type_count", stats.relationship_type_count));
  TARNEL_TRY_VOID(out.field_u32("core_type_count", stats.core_type_count));
  return out.end_object();
}

}  // namespace tarnel::visual
