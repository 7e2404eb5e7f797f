#pragma once
// The records of a graph slice: what one change added to or removed from the loaded view, with the
// bounds of what it returned, and the summary of the last slice that the shared snapshot keeps.
// Their wire forms are protocol/wire_slice_records.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "visual-core/model/record_cell.h"
#include "visual-core/model/slot_table.h"
#include "visual-core/model/view_reference.h"

namespace tarnel::visual {

// How much of a bounded answer was returned.
struct BoundInfo {
  std::uint32_t returned = 0;
  std::uint32_t total = 0;
  bool truncated = false;

  friend bool operator==(const BoundInfo&, const BoundInfo&) = default;
};

// The kind of change that produced a slice.
enum class MutationKind : std::uint8_t { Expand, Collapse, Query, Search, Sync };

// "expand", "collapse", "query", "search", "sync".
[[nodiscard]] std::string_view mutation_kind_name(MutationKind kind);

// One loaded node of a slice.
struct SliceNode {
  NodeHandle handle;
  // The node's id value (what a query reads as its id) as a typed cell.
  RecordCell typed_key;
  std::uint32_t slot = 0;
  // The engine's node index (not the id value).
  std::uint32_t node_id = 0;
  std::string node_type;
  // Empty when the node has none; no title is invented.
  std::string title;
  // The id value as plain JSON; absent when the node has none.
  std::optional<engine::json::Value> key;

  friend bool operator==(const SliceNode&, const SliceNode&) = default;
};

// A graph slice (the member "slice" of a shared update).
struct GraphSliceMeta {
  std::uint32_t protocol_version = 10;
  MutationKind kind = MutationKind::Sync;
  // The first slot whose position the slice's point array carries.
  std::uint32_t first_slot = 0;
  std::vector<SliceNode> nodes;
  std::vector<std::uint32_t> tombstones;
  // The edges of the view after the change.
  std::vector<ViewEdge> edges;
  std::uint32_t slot_count = 0;
  std::uint32_t tombstone_count = 0;
  BoundInfo bound;
  BoundInfo link_bound;

  friend bool operator==(const GraphSliceMeta&, const GraphSliceMeta&) = default;
};

// The summary of the last slice sent: its kind, bounds and truncation banner.
struct LastSlice {
  MutationKind kind = MutationKind::Sync;
  BoundInfo bound;
  BoundInfo link_bound;
  std::optional<std::string> banner;

  friend bool operator==(const LastSlice&, const LastSlice&) = default;
};

// The focus command of a shared update: the slots to bring into view.
struct Focus {
  std::uint32_t protocol_version = 10;
  std::vector<std::uint32_t> slots;

  friend bool operator==(const Focus&, const Focus&) = default;
};

// One entry of a map page of a field-detail answer.
struct FieldMapEntry {
  std::string key;
  RecordCell cell;

  friend bool operator==(const FieldMapEntry&, const FieldMapEntry&) = default;
};

}  // namespace tarnel::visual
