#pragma once
// The wire forms of slices and their parts, one serialization each (wire_values.h): members in the
// order listed, absent optional values null, no member left out.
//
//   SliceNode       {handle, typed_key (cell), slot, node_id, node_type, title, key (JSON|null)}
//   ViewEdge        {edge_id (u32|null), source_slot, target_slot, name, meta}
//   BoundInfo       {returned, total, truncated}
//   GraphSliceMeta  {protocol_version, kind, first_slot, nodes, tombstones, edges, slot_count,
//                    tombstone_count, bound, link_bound}
//   LastSlice       {kind, bound, link_bound, banner (string|null)}
//   Focus           {protocol_version, slots}
//   FieldMapEntry   {key, cell}
//   Compaction      {protocol_version, old_to_new (new slot, or null where reclaimed), slot_count,
//                    reclaimed}

#include <optional>
#include <span>
#include <string_view>

#include "engine/base/json/writer.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_compaction.h"
#include "visual-core/model/slot_table.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::WriteStatus wire_write_slice_node(engine::json::JsonWriter& out,
                                                              const SliceNode& node);
[[nodiscard]] engine::json::WriteStatus wire_write_view_edge(engine::json::JsonWriter& out,
                                                             const ViewEdge& edge);
// An array of edges as one value (an element of an enclosing array, or after a key).
[[nodiscard]] engine::json::WriteStatus wire_write_view_edges(engine::json::JsonWriter& out,
                                                              std::span<const ViewEdge> edges);
// The member "edges".
[[nodiscard]] engine::json::WriteStatus wire_write_field_view_edges(
    engine::json::JsonWriter& out, std::span<const ViewEdge> edges);

[[nodiscard]] engine::json::WriteStatus wire_write_bound_info(engine::json::JsonWriter& out,
                                                              const BoundInfo& bound);
[[nodiscard]] engine::json::WriteStatus wire_write_field_bound_info(engine::json::JsonWriter& out,
                                                                    std::string_view key,
                                                                    const BoundInfo& bound);
// A member whose value is a bound, or null when absent.
[[nodiscard]] engine::json::WriteStatus wire_write_field_optional_bound_info(
    engine::json::JsonWriter& out, std::string_view key, const std::optional<BoundInfo>& bound);

// A mutation kind's name as a value.
[[nodiscard]] engine::json::WriteStatus wire_write_mutation_kind(engine::json::JsonWriter& out,
                                                                 MutationKind kind);
// A member whose value is a mutation kind, or null when absent ("kind" of a slice,
// "mutation_kind" of a shared update).
[[nodiscard]] engine::json::WriteStatus wire_write_field_mutation_kind(
    engine::json::JsonWriter& out, std::string_view key, std::optional<MutationKind> kind);

// The compact JSON of a slice's "nodes" and "edges" arrays written earlier, to be copied in place
// of writing them again; an empty text is written from the records.
struct SliceArrayTexts {
  std::string_view nodes;
  std::string_view edges;
};

// The array of slice nodes.
[[nodiscard]] engine::json::WriteStatus wire_write_slice_nodes(engine::json::JsonWriter& out,
                                                               std::span<const SliceNode> nodes);

[[nodiscard]] engine::json::WriteStatus wire_write_slice(engine::json::JsonWriter& out,
                                                         const GraphSliceMeta& slice,
                                                         const SliceArrayTexts& texts = {});
// The member "slice".
[[nodiscard]] engine::json::WriteStatus wire_write_field_slice(engine::json::JsonWriter& out,
                                                               const GraphSliceMeta& slice,
                                                               const SliceArrayTexts& texts = {});

// A last slice, or null.
[[nodiscard]] engine::json::WriteStatus wire_write_last_slice(
    engine::json::JsonWriter& out, const std::optional<LastSlice>& last_slice);
// The member "last_slice".
[[nodiscard]] engine::json::WriteStatus wire_write_field_last_slice(
    engine::json::JsonWriter& out, const std::optional<LastSlice>& last_slice);

// The member "focus": the focus command, or null.
[[nodiscard]] engine::json::WriteStatus wire_write_field_focus(engine::json::JsonWriter& out,
                                                               const std::optional<Focus>& focus);

[[nodiscard]] engine::json::WriteStatus wire_write_field_map_entry(engine::json::JsonWriter& out,
                                                                   const FieldMapEntry& entry);

// The remap of a compaction.
[[nodiscard]] engine::json::WriteStatus wire_write_compaction(engine::json::JsonWriter& out,
                                                              const Compaction& compaction);

}  // namespace tarnel::visual
