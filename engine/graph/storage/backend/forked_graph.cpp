/*
 * Creates forks, answers node reads on them and merges them back into a Memory graph. Reads look
 * in the overlay first and then in the base, and overlay_clone_node copies a base record into the
 * overlay before it may be edited. Folding checks the appended range, reserves room and only then
 * moves records, so an error leaves the fork's overlay whole.
 */
#include "engine/graph/storage/backend/forked_graph.h"

#include <memory>
#include <utility>

#include "engine/graph/storage/growth_guard.h"

namespace tarnel::engine {

ForkedGraph fork_memory_graph(MemoryGraphHandle base) {
  ForkedGraph fork;
  if (!base) base = std::make_shared<MemoryGraph>();
  fork.node_index_list = base->node_index_list;
  fork.edge_index_list = base->edge_index_list;
  fork.compact = base->compact;
  fork.column_stores = base->column_stores;
  // The base is moved last because the lines above still read through it.
  fork.base = std::move(base);
  return fork;
}

std::uint32_t fork_base_bound(const ForkedGraph& fork) {
  return fork.base ? fork.base->graph.occupied_node_bound() : 0;
}

// The sum is widened first so that it cannot wrap: a bound of 4294967290 with 10 appended gives
// 4294967300, not 4.
std::uint64_t fork_node_bound(const ForkedGraph& fork) {
  return std::uint64_t{fork_base_bound(fork)} + fork.appended_count;
}

const NodeRecord* fork_node_record(const ForkedGraph& fork, std::uint32_t node) {
  if (const auto it = fork.overlay.find(node); it != fork.overlay.end()) return &it->second;
  return fork.base ? fork.base->graph.node_weight(node) : nullptr;
}

Result<NodeRecord*, IoError> overlay_clone_node(ForkedGraph& fork, std::uint32_t node) {
  return guard_growth([&]() -> Result<NodeRecord*, IoError> {
    if (const auto it = fork.overlay.find(node); it != fork.overlay.end()) return &it->second;
    const NodeRecord* base = fork.base ? fork.base->graph.node_weight(node) : nullptr;
    // A dead node is a successful result that holds nullptr, so callers must check the pointer as
    // well as the error.
    if (!base) return nullptr;
    return &fork.overlay.insert_or_assign(node, *base).first->second;
  });
}

Result<MemoryGraph, IoError> fold_fork_into(ForkedGraph& fork, MemoryGraph target) {
  // The bound comes from the target, since flatten_fork may already have released the fork's base.
  // With a bound of 5 and 2 appended nodes, the overlay must hold 5 and 6.
  const std::uint32_t bound = target.graph.occupied_node_bound();
  const std::uint64_t end = std::uint64_t{bound} + fork.appended_count;
  for (std::uint64_t w = bound; w < end; ++w) {
    if (w >= kNoIndex || !fork.overlay.contains(static_cast<std::uint32_t>(w))) {
      return std::unexpected(
          IoError::other("internal error: an appended overlay index must carry its node weight"));
    }
  }
  // Every allocation the fold needs happens here, before the target changes.
  auto reserved = guard_growth([&]() -> Result<void, IoError> {
    target.graph.reserve_nodes(end);
    if (ChangeJournal* journal = target.journal.get()) {
      journal->events.reserve(journal->events.size() + fork.appended_count);
      journal->touched_nodes.reserve(journal->touched_nodes.size() + fork.appended_count);
    }
    return {};
  });
  if (!reserved) return std::unexpected(std::move(reserved).error());

  for (std::uint64_t w = bound; w < end; ++w) {
    const auto wanted = static_cast<std::uint32_t>(w);
    // Taking the entry out leaves the overlay with changed base nodes alone, which the loop after
    // this one writes over their old records.
    auto entry = fork.overlay.extract(wanted);
    const InternedKey node_type = entry.mapped().node_type;
    // Slots from the bound on are vacant, so the node lands exactly at its overlay index even
    // when vacant slots below the bound head the free list.
    target.graph.add_node_at(wanted, std::move(entry.mapped()));
    if (target.compact && !target.node_index_list.empty()) target.node_index_list.pop_back();
    if (ChangeJournal* journal = target.journal.get())
      journal_node_added(*journal, wanted, node_type);
  }
  for (auto& [node, record] : fork.overlay) {
    if (NodeRecord* slot = target.graph.node_weight_mut(node)) *slot = std::move(record);
  }
  fork.overlay.clear();
  target.column_stores = std::move(fork.column_stores);
  fork.column_stores.clear();
  target.journal = std::move(fork.journal);
  fork.appended_count = 0;
  return target;
}

}  // namespace tarnel::engine
