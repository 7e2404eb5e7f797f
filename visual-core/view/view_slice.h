#pragma once
// Finishing a slice: after a change has given nodes slots (a load or an expansion) or tombstoned
// them (a collapse or a reset), the slice tells clients what happened. It compacts the slot table
// when enough of it is tombstones, gives the first positions of the slots a client has not placed
// yet, lists every link as a pair of slots, and records the bounds and their banner as the view's
// last slice.
//
// Numbering: the slice's nodes and tombstones carry the slot numbers from before a compaction;
// its edges, links and points those after it. A client applies the nodes, then the tombstones,
// then the compaction's remap.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "visual-core/model/core_error.h"
#include "visual-core/model/shared_view.h"
#include "visual-core/model/slice.h"
#include "visual-core/model/slot_compaction.h"

namespace tarnel::visual {

// A finished slice: the member "slice" of the publication and what travels beside it.
struct ViewSlice {
  GraphSliceMeta slice;
  // Present when this change compacted the slot table.
  std::optional<Compaction> compaction;
  // x, y of every slot from slice.first_slot to slice.slot_count - 1 (all slots after a
  // compaction).
  std::vector<float> points;
  // source slot, target slot of every edge, in edge order.
  std::vector<float> links;

  friend bool operator==(const ViewSlice&, const ViewSlice&) = default;
};

// Finishes the slice of a change already applied to `view`'s slot table (which it may compact)
// and replaces `view.last_slice`. `first_slot` is the table's next slot before the change's new
// slots; the banner's noun is "collapsed" for a collapse and "nodes" otherwise, and it counts the
// rows instead when `rows` (the bound of the query rows the nodes came from) was cut. Fails only
// with the compaction's internal error, leaving the table as it was.
[[nodiscard]] std::expected<ViewSlice, CoreError> view_finish_slice(
    SharedView& view, MutationKind kind, std::uint32_t first_slot, std::vector<SliceNode> nodes,
    std::vector<std::uint32_t> tombstones, BoundInfo bound, BoundInfo link_bound,
    std::optional<BoundInfo> rows = std::nullopt);

}  // namespace tarnel::visual
