/*
 * Writes slices and their parts as JSON, one call to the shared JsonWriter per token or member.
 * Plain writers emit one complete value, while the `field` writers, `wire_write_field_map_entry`
 * apart, emit a key first and then that value, so they belong inside an open object. Larger
 * records are built from the smaller writers: a slice runs the mutation kind, node, edge and bound
 * writers in turn. Statuses pass through TARNEL_TRY_VOID up to the last call, whose status is
 * returned as the result. The writer is the state they share, so the order of calls is the order
 * of the text.
 */
#include "visual-core/protocol/wire_slice_records.h"

#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::visual {
namespace json = engine::json;

json::WriteStatus wire_write_slice_node(json::JsonWriter& out, const SliceNode& node) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.key("handle"));
  TARNEL_TRY_VOID(wire_write_node_handle(out, node.handle));
  TARNEL_TRY_VOID(out.key("typed_key"));
  TARNEL_TRY_VOID(wire_write_record_cell(out, node.typed_key));
  TARNEL_TRY_VOID(out.field_u32("slot", node.slot));
  TARNEL_TRY_VOID(out.field_u32("node_id", node.node_id));
  TARNEL_TRY_VOID(out.field_string("node_type", node.node_type));
  TARNEL_TRY_VOID(out.field_string("title", node.title));
  // No `out.key` call comes before this one, because this helper writes the member's key together
  // with its value, unlike the handle and cell writers above.
  TARNEL_TRY_VOID(wire_write_field_key_value(out, node.key));
  return out.end_object();
}

json::WriteStatus wire_write_view_edge(json::JsonWriter& out, const ViewEdge& edge) {
  TARNEL_TRY_VOID(out.begin_object());
  // An edge without an id still gets this member, with null as its value, so readers find the same
  // five members on each edge.
  TARNEL_TRY_VOID(out.field_optional_u64("edge_id", edge.edge_id));
  TARNEL_TRY_VOID(out.field_u32("source_slot", edge.source_slot));
  TARNEL_TRY_VOID(out.field_u32("target_slot", edge.target_slot));
  TARNEL_TRY_VOID(out.field_string("name", edge.name));
  TARNEL_TRY_VOID(out.field_bool("meta", edge.meta));
  return out.end_object();
}

json::WriteStatus wire_write_view_edges(json::JsonWriter& out, std::span<const ViewEdge> edges) {
  TARNEL_TRY_VOID(out.begin_array());
  // An empty span skips the loop and leaves `[]`, which is still a complete value for the key
  // before it.
  for (const ViewEdge& edge : edges) TARNEL_TRY_VOID(wire_write_view_edge(out, edge));
  return out.end_array();
}

json::WriteStatus wire_write_field_view_edges(json::JsonWriter& out,
                                              std::span<const ViewEdge> edges) {
  TARNEL_TRY_VOID(out.key("edges"));
  return wire_write_view_edges(out, edges);
}

json::WriteStatus wire_write_bound_info(json::JsonWriter& out, const BoundInfo& bound) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("returned", bound.returned));
  TARNEL_TRY_VOID(out.field_u32("total", bound.total));
  TARNEL_TRY_VOID(out.field_bool("truncated", bound.truncated));
  return out.end_object();
}

json::WriteStatus wire_write_field_bound_info(json::JsonWriter& out, std::string_view key,
                                              const BoundInfo& bound) {
  TARNEL_TRY_VOID(out.key(key));
  return wire_write_bound_info(out, bound);
}

json::WriteStatus wire_write_field_optional_bound_info(json::JsonWriter& out, std::string_view key,
                                                       const std::optional<BoundInfo>& bound) {
  // The key goes out before the test, so an absent bound becomes `"key":null` and the member stays
  // in place. Testing first and returning early would drop it.
  TARNEL_TRY_VOID(out.key(key));
  if (!bound) return out.null();
  return wire_write_bound_info(out, *bound);
}

json::WriteStatus wire_write_mutation_kind(json::JsonWriter& out, MutationKind kind) {
  return out.string(mutation_kind_name(kind));
}

json::WriteStatus wire_write_field_mutation_kind(json::JsonWriter& out, std::string_view key,
                                                 std::optional<MutationKind> kind) {
  TARNEL_TRY_VOID(out.key(key));
  // Same order as for the optional bound: the key is already written, so a value has to follow on
  // both paths, either null here or the kind's name below.
  if (!kind) return out.null();
  return wire_write_mutation_kind(out, *kind);
}

json::WriteStatus wire_write_field_slice(json::JsonWriter& out, const GraphSliceMeta& slice,
                                         const SliceArrayTexts& texts) {
  TARNEL_TRY_VOID(out.key("slice"));
  return wire_write_slice(out, slice, texts);
}

json::WriteStatus wire_write_slice_nodes(json::JsonWriter& out, std::span<const SliceNode> nodes) {
  TARNEL_TRY_VOID(out.begin_array());
  for (const SliceNode& node : nodes) TARNEL_TRY_VOID(wire_write_slice_node(out, node));
  return out.end_array();
}

// Writes one slice object in the member order listed in the header. The counts, tombstones and
// bounds come from `slice` on each call, whereas the two large arrays may come from `texts`.
// Nothing here compares the two sources, so a caller that passes texts must pass those written
// from this same slice.
json::WriteStatus wire_write_slice(json::JsonWriter& out, const GraphSliceMeta& slice,
                                   const SliceArrayTexts& texts) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", slice.protocol_version));
  TARNEL_TRY_VOID(wire_write_field_mutation_kind(out, "kind", slice.kind));
  TARNEL_TRY_VOID(out.field_u32("first_slot", slice.first_slot));
  TARNEL_TRY_VOID(out.key("nodes"));
  // Chosen by the length of the text, not by the number of nodes. A stored `[]` has two characters
  // and is copied as it is, while an empty view sends `slice.nodes` through the loop. The copied
  // text must be one whole array, brackets included, since it stands as the value of the key just
  // written.
  TARNEL_TRY_VOID(texts.nodes.empty() ? wire_write_slice_nodes(out, slice.nodes)
                                      : out.raw(texts.nodes));
  TARNEL_TRY_VOID(out.field_u32s("tombstones", slice.tombstones));
  TARNEL_TRY_VOID(out.key("edges"));
  // Decided apart from the nodes, so a caller may supply one text and leave the other empty. The
  // key is written here instead of through `wire_write_field_view_edges`, because that helper has
  // no way to take a finished text.
  TARNEL_TRY_VOID(texts.edges.empty() ? wire_write_view_edges(out, slice.edges)
                                      : out.raw(texts.edges));
  // Both counts are copied from the record, not worked out from the arrays above, so whoever fills
  // the slice has to keep them in step.
  TARNEL_TRY_VOID(out.field_u32("slot_count", slice.slot_count));
  TARNEL_TRY_VOID(out.field_u32("tombstone_count", slice.tombstone_count));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "bound", slice.bound));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "link_bound", slice.link_bound));
  return out.end_object();
}

json::WriteStatus wire_write_last_slice(json::JsonWriter& out,
                                        const std::optional<LastSlice>& last_slice) {
  // Null is written as a bare value, which is why `wire_write_field_last_slice` can write its key
  // without looking at the optional.
  if (!last_slice) return out.null();
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(wire_write_field_mutation_kind(out, "kind", last_slice->kind));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "bound", last_slice->bound));
  TARNEL_TRY_VOID(wire_write_field_bound_info(out, "link_bound", last_slice->link_bound));
  TARNEL_TRY_VOID(out.field_optional_string("banner", last_slice->banner));
  return out.end_object();
}

json::WriteStatus wire_write_field_last_slice(json::JsonWriter& out,
                                              const std::optional<LastSlice>& last_slice) {
  TARNEL_TRY_VOID(out.key("last_slice"));
  return wire_write_last_slice(out, last_slice);
}

json::WriteStatus wire_write_field_focus(json::JsonWriter& out, const std::optional<Focus>& focus) {
  TARNEL_TRY_VOID(out.key("focus"));
  if (!focus) return out.null();
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", focus->protocol_version));
  TARNEL_TRY_VOID(out.field_u32s("slots", focus->slots));
  return out.end_object();
}

json::WriteStatus wire_write_field_map_entry(json::JsonWriter& out, const FieldMapEntry& entry) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("key", entry.key));
  TARNEL_TRY_VOID(wire_write_field_cell(out, entry.cell));
  return out.end_object();
}

json::WriteStatus wire_write_compaction(json::JsonWriter& out, const Compaction& compaction) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_u32("protocol_version", compaction.protocol_version));
  TARNEL_TRY_VOID(out.key("old_to_new"));
  TARNEL_TRY_VOID(out.begin_array());
  // The position in this array is the old slot, and the element is the new one. With {0, none, 1}
  // the text is `[0,null,1]`: slot 0 stays, slot 1 is reclaimed and slot 2 becomes slot 1. A
  // reclaimed slot must therefore write its null, as skipping it would shift the later entries
  // onto wrong old slots.
  for (const std::optional<std::uint32_t>& slot : compaction.old_to_new) {
    TARNEL_TRY_VOID(slot ? out.u64(*slot) : out.null());
  }
  TARNEL_TRY_VOID(out.end_array());
  TARNEL_TRY_VOID(out.field_u32("slot_count", compaction.slot_count));
  TARNEL_TRY_VOID(out.field_u64("reclaimed", compaction.reclaimed));
  return out.end_object();
}

}  // namespace tarnel::visual
