/*
 * Turns an already changed slot table into the slice that clients receive. Compaction comes first
 * because it may renumber the slots: points, links, edges and counts are read from the table after
 * it, while nodes and tombstones pass through as given. Its failure is the one early exit and
 * precedes the write to the view's last slice, which then stays as it was.
 */
#include "visual-core/view/view_slice.h"

#include <utility>

#include "visual-core/render/truncation_banner.h"
#include "visual-core/slots/spiral_positions.h"

namespace tarnel::visual {

std::expected<ViewSlice, CoreError> view_finish_slice(SharedView& view, MutationKind kind,
                                                      std::uint32_t first_slot,
                                                      std::vector<SliceNode> nodes,
                                                      std::vector<std::uint32_t> tombstones,
                                                      BoundInfo bound, BoundInfo link_bound,
                                                      std::optional<BoundInfo> rows) {
  SlotTable& table = view.slots;
  ViewSlice out;
  if (compaction_due(table)) {
    TARNEL_TRY(Compaction compaction, slots_compact(table, 10));
    out.compaction = std::move(compaction);
    first_slot = 0;
    out.points = spiral_slot_positions(0, table.next_slot);
  } else {
    // A change that added no slots gives 0, and the test keeps the unsigned subtraction from
    // wrapping. With first_slot 8 and next_slot 11, three positions are made, from slot 8 on.
    const std::uint32_t count = table.next_slot > first_slot ? table.next_slot - first_slot : 0;
    out.points = spiral_slot_positions(first_slot, count);
  }

  // Flat pairs: edges 0 to 2 and 1 to 2 become 0, 2, 1, 2.
  out.links.reserve(table.edges.size() * 2);
  for (const ViewEdge& edge : table.edges) {
    out.links.push_back(static_cast<float>(edge.source_slot));
    out.links.push_back(static_cast<float>(edge.target_slot));
  }

  const std::string_view noun = kind == MutationKind::Collapse ? "collapsed" : "nodes";
  view.last_slice =
      LastSlice{kind, bound, link_bound, slice_truncation_banner(bound, noun, rows, link_bound)};

  GraphSliceMeta& slice = out.slice;
  slice.protocol_version = 10;
  slice.kind = kind;
  slice.first_slot = first_slot;
  slice.nodes = std::move(nodes);
  slice.tombstones = std::move(tombstones);
  slice.edges = table.edges;
  slice.slot_count = table.next_slot;
  slice.tombstone_count = static_cast<std::uint32_t>(table.tombstone_count);
  slice.bound = bound;
  slice.link_bound = link_bound;
  return out;
}

}  // namespace tarnel::visual
