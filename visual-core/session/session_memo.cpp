/*
 * Keeps two single-entry caches keyed by slot contents: a lookup compares the caller's vectors
 * with stored copies by value, and a store replaces what was remembered before. Copying and
 * comparing the vectors happen outside the mutex, which guards the shared pointers and the
 * allowance.
 */
#include "visual-core/session/session_memo.h"

#include <utility>

namespace tarnel::visual {

bool SessionMemo::view_measure_passed(const SlotTable& table, std::uint64_t allowance) const {
  std::shared_ptr<const std::vector<SlotEntry>> entries;
  std::shared_ptr<const std::vector<ViewEdge>> edges;
  {
    const std::lock_guard lock(mutex_);
    // Testing the entries pointer alone is enough, because remember_view_measure sets it together
    // with the edges under one lock.
    if (!measured_entries_ || measured_allowance_ != allowance) return false;
    entries = measured_entries_;
    edges = measured_edges_;
  }
  // The local pointers keep both lists alive here even if another thread stores a newer measure
  // meanwhile.
  return *entries == table.entries && *edges == table.edges;
}

void SessionMemo::remember_view_measure(const SlotTable& table, std::uint64_t allowance) {
  auto entries = std::make_shared<const std::vector<SlotEntry>>(table.entries);
  auto edges = std::make_shared<const std::vector<ViewEdge>>(table.edges);
  const std::lock_guard lock(mutex_);
  measured_entries_ = std::move(entries);
  measured_edges_ = std::move(edges);
  measured_allowance_ = allowance;
}

std::shared_ptr<const std::vector<SliceNode>> SessionMemo::full_slice_nodes(
    const std::vector<SlotEntry>& entries) const {
  std::shared_ptr<const std::vector<SlotEntry>> built_from;
  std::shared_ptr<const std::vector<SliceNode>> nodes;
  {
    const std::lock_guard lock(mutex_);
    built_from = slice_entries_;
    nodes = slice_nodes_;
  }
  // The null test must come first, since a new memo has no entries to compare.
  if (!built_from || *built_from != entries) return nullptr;
  return nodes;
}

void SessionMemo::remember_full_slice_nodes(const std::vector<SlotEntry>& entries,
                                            std::shared_ptr<const std::vector<SliceNode>> nodes) {
  auto built_from = std::make_shared<const std::vector<SlotEntry>>(entries);
  const std::lock_guard lock(mutex_);
  slice_entries_ = std::move(built_from);
  slice_nodes_ = std::move(nodes);
}

std::shared_ptr<SessionMemo> session_memo_new() { return std::make_shared<SessionMemo>(); }

}  // namespace tarnel::visual
