#pragma once
// `SessionMemo`: what the session values of one opened graph remember between changes, so that a
// change does not redo work whose answer depends only on the graph (which never changes) and on a
// slot table it can compare cheaply:
//
// - the slot table (entries and edges) whose whole-view size last passed the loaded-view byte
//   ceiling, with the allowance it was measured against;
// - the slice nodes of the last full slice, with the slot entries they were built from.
//
// One memo is shared by the live session and every private value made from it (it lives in the
// session identity). Thread safety: every member function takes the memo's own mutex; the node
// list handed out is immutable.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "visual-core/model/slice.h"
#include "visual-core/model/slot_table.h"

namespace tarnel::visual {

class SessionMemo {
 public:
  // True when the last whole-view measure that passed was of a table with these entries and edges,
  // against this allowance.
  [[nodiscard]] bool view_measure_passed(const SlotTable& table, std::uint64_t allowance) const;
  void remember_view_measure(const SlotTable& table, std::uint64_t allowance);

  // The slice nodes last built for a full slice of exactly these entries, or null.
  [[nodiscard]] std::shared_ptr<const std::vector<SliceNode>> full_slice_nodes(
      const std::vector<SlotEntry>& entries) const;
  void remember_full_slice_nodes(const std::vector<SlotEntry>& entries,
                                 std::shared_ptr<const std::vector<SliceNode>> nodes);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::vector<SlotEntry>> measured_entries_;
  std::shared_ptr<const std::vector<ViewEdge>> measured_edges_;
  std::uint64_t measured_allowance_ = 0;
  std::shared_ptr<const std::vector<SlotEntry>> slice_entries_;
  std::shared_ptr<const std::vector<SliceNode>> slice_nodes_;
};

// A new, empty memo.
[[nodiscard]] std::shared_ptr<SessionMemo> session_memo_new();

}  // namespace tarnel::visual
