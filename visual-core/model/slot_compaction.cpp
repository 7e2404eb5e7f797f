/*
 * Renumbers a slot table in three stages: assign new slots to the surviving entries, test every
 * edge against that remap, then rebuild the entries, maps and edges. The table is first written in
 * the last stage, after the only error return. The remap built at the start drives the edge
 * renumbering and is also handed back to the caller.
 */
#include "visual-core/model/slot_compaction.h"

#include <utility>

namespace tarnel::visual {

std::expected<Compaction, CoreError> slots_compact(SlotTable& table,
                                                   std::uint32_t protocol_version) {
  Compaction compaction;
  compaction.protocol_version = protocol_version;
  compaction.old_to_new.reserve(table.entries.size());
  std::uint32_t next = 0;
  for (const SlotEntry& entry : table.entries) {
    if (entry.is_tombstone()) {
      compaction.old_to_new.emplace_back(std::nullopt);
    } else {
      // Entries [A, tombstone, B] give old_to_new [0, none, 1] and leave next at 2.
      compaction.old_to_new.emplace_back(next++);
    }
  }
  // Every endpoint is checked before anything changes, so a broken table is left as it was.
  const auto renumbered = [&](std::uint32_t slot) -> std::optional<std::uint32_t> {
    if (slot >= compaction.old_to_new.size()) return std::nullopt;
    return compaction.old_to_new[slot];
  };
  for (const ViewEdge& edge : table.edges) {
    if (!renumbered(edge.source_slot) || !renumbered(edge.target_slot)) {
      return std::unexpected(
          CoreError::request("an edge endpoint was tombstoned without dropping the edge"));
    }
  }

  std::vector<SlotEntry> entries;
  entries.reserve(next);
  table.node_slots.clear();
  table.type_slots.clear();
  for (SlotEntry& entry : table.entries) {
    if (entry.is_tombstone()) continue;
    // Survivors are visited in the same order as in the first loop, so this equals the slot
    // recorded in old_to_new.
    const auto slot = static_cast<std::uint32_t>(entries.size());
    if (const auto* type = entry.as<SlotEntry::Type>()) {
      table.type_slots.emplace(type->name, slot);
    } else if (const auto* node = entry.as<SlotEntry::Node>()) {
      table.node_slots.emplace(node->node, slot);
    }
    // The move comes last because type and node point into entry.
    entries.push_back(std::move(entry));
  }
  for (ViewEdge& edge : table.edges) {
    edge.source_slot = *renumbered(edge.source_slot);
    edge.target_slot = *renumbered(edge.target_slot);
  }
  table.entries = std::move(entries);
  // Must be read before the reset on the next line.
  compaction.reclaimed = table.tombstone_count;
  table.tombstone_count = 0;
  table.next_slot = next;
  compaction.slot_count = next;
  return compaction;
}

}  // namespace tarnel::visual
