#pragma once
// The slot table: the index space of the points the browser draws. Every node type shown as a
// meta-graph point and every loaded graph node has a slot, a small integer that is its index in the
// renderer's position array; links travel as pairs of slots. Type slots and node slots share one
// counter, so slots are dense from 0. Collapsing a node turns its slot into a tombstone (nothing
// else moves, so the renderer keeps every other position); only a compaction renumbers the table,
// and it says so with an explicit old-to-new remap (slot_compaction.h).
//
// Invariants: `next_slot == entries.size()`; `node_slots` holds exactly the `Node` entries and
// `type_slots` exactly the `Type` entries; every edge joins two non-tombstone slots below
// `next_slot`; slots stay below 2^24, because slot numbers travel as 32-bit floats.
//
// Plain data, cloned whole with the view; mutate only a table you hold exclusively.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "visual-core/model/core_error.h"

namespace tarnel::visual {

// The largest slot a table may hand out: every integer up to it is exact as a 32-bit float.
inline constexpr std::uint32_t kMaxSlot = 0xFFFFFF;

struct SlotEntry {
  // A node type shown as one point (a meta-graph node).
  struct Type {
    std::string name;
    friend bool operator==(const Type&, const Type&) = default;
  };
  // A loaded graph node: its type name, display title and engine node index.
  struct Node {
    std::string node_type;
    std::string title;
    std::uint32_t node = 0;
    friend bool operator==(const Node&, const Node&) = default;
  };
  // A collapsed node slot: reserved, shows nothing.
  struct Tombstone {
    friend bool operator==(const Tombstone&, const Tombstone&) = default;
  };

  std::variant<Type, Node, Tombstone> shows = Tombstone{};

  template <class V>
  [[nodiscard]] const V* as() const {
    return std::get_if<V>(&shows);
  }
  [[nodiscard]] bool is_tombstone() const { return std::holds_alternative<Tombstone>(shows); }

  friend bool operator==(const SlotEntry&, const SlotEntry&) = default;
};

// One link between two slots.
struct ViewEdge {
  // The engine edge index of an instance relation; absent for a meta edge.
  std::optional<std::uint32_t> edge_id;
  std::uint32_t source_slot = 0;
  std::uint32_t target_slot = 0;
  // The relationship type name.
  std::string name;
  // True for a type-level edge made by the type catalogue; never counted as a relation.
  bool meta = false;

  friend bool operator==(const ViewEdge&, const ViewEdge&) = default;
};

struct SlotTable {
  std::vector<SlotEntry> entries;                               // index = slot
  std::vector<ViewEdge> edges;                                  // insertion order
  std::unordered_map<std::uint32_t, std::uint32_t> node_slots;  // engine node index -> slot
  std::unordered_map<std::string, std::uint32_t> type_slots;    // type name -> slot
  std::uint64_t tombstone_count = 0;
  std::uint32_t next_slot = 0;

  friend bool operator==(const SlotTable&, const SlotTable&) = default;
};

struct SlotAllocation {
  std::uint32_t slot = 0;
  // False when the node already had a slot (its entry is left as it was).
  bool created = false;
};

// The node's slot, allocating a `Node` entry when it has none. Fails with the internal error "slot
// space exhausted at 2^24: wire indices are f32 and would start aliasing" once the next slot would
// pass `kMaxSlot`.
[[nodiscard]] std::expected<SlotAllocation, CoreError> slot_for_node(SlotTable& table,
                                                                     std::uint32_t node,
                                                                     std::string_view node_type,
                                                                     std::string_view title);

// The type's slot, allocating a `Type` entry when it has none; fails like `slot_for_node`. The type
// catalogue is its only caller.
[[nodiscard]] std::expected<std::uint32_t, CoreError> slot_for_type(SlotTable& table,
                                                                    std::string_view name);

// Appends `edge` unless it duplicates one already there: edges with ids are duplicates when the ids
// are equal; edges without ids when source, target, meta flag and name are all equal. Returns
// whether it was appended.
bool view_edge_insert(SlotTable& table, ViewEdge edge);

// Tombstones the given `Node` slots in the order given and drops every edge touching one of them.
// Slots out of range, not `Node` entries, or listed again are skipped. Returns the slots actually
// tombstoned.
std::vector<std::uint32_t> tombstone_slots(SlotTable& table, std::span<const std::uint32_t> slots);

// Tombstones every loaded node of one type (compared byte-wise), in slot order. The type's own
// slot stays.
std::vector<std::uint32_t> collapse_type_slots(SlotTable& table, std::string_view name);

// Tombstones every loaded node, in slot order. Type slots and meta edges stay.
std::vector<std::uint32_t> collapse_all_nodes(SlotTable& table);

// True when the table has at least 64 entries and at least 0.3 of them (in 32-bit floating point)
// are tombstones.
[[nodiscard]] bool compaction_due(const SlotTable& table);

}  // namespace tarnel::visual
