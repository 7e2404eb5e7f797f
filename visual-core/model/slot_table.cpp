/*
 * Hands out slots, links them with edges and retires them again, keeping the entries, the two
 * lookup maps, the edges and the counters of one table in step. Both allocators look in their map
 * first and append an entry only when the key is new, drawing the number from a shared counter.
 * The two collapse functions only select slots; tombstone_slots does the removal for both. Retired
 * entries stay in the vector and are counted, and that count is what compaction_due weighs.
 */
#include "visual-core/model/slot_table.h"

#include <algorithm>
#include <unordered_set>

namespace tarnel::visual {
namespace {

std::expected<std::uint32_t, CoreError> slot_table_next(const SlotTable& table) {
  // Slot 16777215 is still handed out; a next_slot of 16777216 is refused.
  if (table.next_slot > kMaxSlot) {
    return std::unexpected(CoreError::request(
        "slot space exhausted at 2^24: wire indices are f32 and would start aliasing"));
  }
  return table.next_slot;
}

}  // namespace

std::expected<SlotAllocation, CoreError> slot_for_node(SlotTable& table, std::uint32_t node,
                                                       std::string_view node_type,
                                                       std::string_view title) {
  if (const auto it = table.node_slots.find(node); it != table.node_slots.end()) {
    return SlotAllocation{it->second, false};
  }
  // The limit is tested before the first write, so a failure leaves the table unchanged.
  TARNEL_TRY(const std::uint32_t slot, slot_table_next(table));
  table.entries.push_back(
      SlotEntry{SlotEntry::Node{std::string(node_type), std::string(title), node}});
  table.node_slots.emplace(node, slot);
  table.next_slot = slot + 1;
  return SlotAllocation{slot, true};
}

std::expected<std::uint32_t, CoreError> slot_for_type(SlotTable& table, std::string_view name) {
  std::string key(name);
  if (const auto it = table.type_slots.find(key); it != table.type_slots.end()) {
    return it->second;
  }
  TARNEL_TRY(const std::uint32_t slot, slot_table_next(table));
  table.entries.push_back(SlotEntry{SlotEntry::Type{key}});
  table.type_slots.emplace(std::move(key), slot);
  table.next_slot = slot + 1;
  return slot;
}

bool view_edge_insert(SlotTable& table, ViewEdge edge) {
  const bool duplicate =
      std::any_of(table.edges.begin(), table.edges.end(), [&](const ViewEdge& existing) {
        // An edge with an id never duplicates one without, even when slots and name agree. Two
        // relations of the same name between the same nodes are both kept if their ids differ.
        if (edge.edge_id.has_value() || existing.edge_id.has_value()) {
          return edge.edge_id.has_value() && existing.edge_id.has_value() &&
                 *edge.edge_id == *existing.edge_id;
        }
        return existing.source_slot == edge.source_slot &&
               existing.target_slot == edge.target_slot && existing.meta == edge.meta &&
               existing.name == edge.name;
      });
  if (duplicate) return false;
  table.edges.push_back(std::move(edge));
  return true;
}

std::vector<std::uint32_t> tombstone_slots(SlotTable& table, std::span<const std::uint32_t> slots) {
  std::vector<std::uint32_t> tombstoned;
  for (const std::uint32_t slot : slots) {
    if (slot >= table.entries.size()) continue;
    SlotEntry& entry = table.entries[slot];
    const auto* node = entry.as<SlotEntry::Node>();
    // A slot listed twice is a tombstone by its second mention and is skipped here.
    if (node == nullptr) continue;
    // node points into entry.shows, so its index has to be read before the next line replaces the
    // Node and leaves the pointer dangling.
    table.node_slots.erase(node->node);
    entry.shows = SlotEntry::Tombstone{};
    ++table.tombstone_count;
    tombstoned.push_back(slot);
  }
  // Edges are filtered once for the whole batch, through a set, rather than rescanned for each
  // slot. Nothing tombstoned means no edge can have lost an endpoint.
  if (!tombstoned.empty()) {
    const std::unordered_set<std::uint32_t> gone(tombstoned.begin(), tombstoned.end());
    std::erase_if(table.edges, [&](const ViewEdge& edge) {
      return gone.contains(edge.source_slot) || gone.contains(edge.target_slot);
    });
  }
  return tombstoned;
}

std::vector<std::uint32_t> collapse_type_slots(SlotTable& table, std::string_view name) {
  std::vector<std::uint32_t> slots;
  for (std::uint32_t slot = 0; slot < table.entries.size(); ++slot) {
    const auto* node = table.entries[slot].as<SlotEntry::Node>();
    if (node != nullptr && node->node_type == name) slots.push_back(slot);
  }
  // Selection is finished before anything is tombstoned, and the ascending loop gives the result
  // its slot order.
  return tombstone_slots(table, slots);
}

std::vector<std::uint32_t> collapse_all_nodes(SlotTable& table) {
  std::vector<std::uint32_t> slots;
  for (std::uint32_t slot = 0; slot < table.entries.size(); ++slot) {
    if (table.entries[slot].as<SlotEntry::Node>() != nullptr) slots.push_back(slot);
  }
  return tombstone_slots(table, slots);
}

bool compaction_due(const SlotTable& table) {
  const std::size_t entries = table.entries.size();
  // Small tables are left alone however many tombstones they hold, and an empty one never reaches
  // the division. At 64 entries, 19 tombstones (0.297) are too few and 20 (0.3125) are enough.
  if (entries < 64) return false;
  // Single precision, as the trigger is defined: 0.3f itself is slightly above 0.3.
  const float share = static_cast<float>(table.tombstone_count) / static_cast<float>(entries);
  return share >= 0.3f;
}

}  // namespace tarnel::visual
