/*
 * Keeps a few built adjacency lists with a graph, so that a later call with an equal key can reuse
 * them. Finding and keeping both take the backend's shape first, then lock the graph's mutex and
 * work on one small vector of entries that is searched linearly. A counter that grows with each
 * hit and each insertion orders the entries by last use, and keeping evicts by that order until
 * the new entry fits.
 */
#include "engine/graph/algorithms/adjacency_memo.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/storage/backend/backend_counts.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"

namespace tarnel::engine::algorithms {
namespace {

// What the backend looked like when an entry was built.
struct BackendShape {
  std::uint64_t node_bound = 0;
  std::uint64_t edge_bound = 0;
  std::uint64_t edges = 0;

  friend bool operator==(const BackendShape&, const BackendShape&) = default;
};

struct MemoEntry {
  AdjacencyMemoKey key;
  BackendShape shape;
  std::shared_ptr<const void> lists;
  std::uint64_t bytes = 0;
  std::uint64_t used = 0;  // the memo's clock at the last find or keep
};

struct AdjacencyMemo {
  std::vector<MemoEntry> entries;
  std::uint64_t clock = 0;
};

BackendShape shape_of(const DirGraph& graph) {
  return BackendShape{backend_node_bound(graph.backend), backend_edge_walk_bound(graph.backend),
                      backend_edge_count(graph.backend)};
}

// The cheap comparisons come first, so the node lists, which can be long, are compared only when
// kind and connection types already agree.
bool same_key(const AdjacencyMemoKey& a, const AdjacencyMemoKey& b) {
  return a.kind == b.kind && a.keys == b.keys && a.nodes == b.nodes;
}

// The graph's memo; made when `make` is set, else null when there is none. Under the lock.
AdjacencyMemo* memo_of(const DirGraph& graph, bool make) {
  if (!graph.algorithm_memo && make) graph.algorithm_memo = std::make_shared<AdjacencyMemo>();
  return static_cast<AdjacencyMemo*>(graph.algorithm_memo.get());
}

}  // namespace

std::shared_ptr<const void> adjacency_memo_find_untyped(const DirGraph& graph,
                                                        const AdjacencyMemoKey& key) {
  const BackendShape shape = shape_of(graph);
  std::lock_guard lock(graph.algorithm_memo_mutex);
  AdjacencyMemo* memo = memo_of(graph, false);
  if (memo == nullptr) return nullptr;
  for (MemoEntry& entry : memo->entries) {
    if (entry.shape == shape && same_key(entry.key, key)) {
      // Refreshing the stamp on a hit is what turns eviction into least recently used, not oldest
      // inserted.
      entry.used = ++memo->clock;
      return entry.lists;
    }
  }
  return nullptr;
}

void adjacency_memo_keep(const DirGraph& graph, AdjacencyMemoKey key,
                         std::shared_ptr<const void> lists, std::uint64_t bytes) {
  if (bytes > kAdjacencyMemoEntryBytes) return;
  const BackendShape shape = shape_of(graph);
  std::lock_guard lock(graph.algorithm_memo_mutex);
  AdjacencyMemo& memo = *memo_of(graph, true);
  // Entries of another shape can never be found again.
  std::erase_if(memo.entries, [&](const MemoEntry& entry) {
    // An entry with the same key goes as well, so it neither leaves a duplicate nor counts against
    // the limits below.
    return entry.shape != shape || same_key(entry.key, key);
  });
  const auto held = [&memo] {
    std::uint64_t total = 0;
    for (const MemoEntry& entry : memo.entries) total += entry.bytes;
    return total;
  };
  // Ends at the latest with an empty memo, since one entry is at most half the total. With 200 and
  // 200 MiB held and 150 MiB arriving, 550 exceeds 512, so one entry goes and 350 fits.
  while (!memo.entries.empty() &&
         (memo.entries.size() >= kAdjacencyMemoEntries || held() + bytes > kAdjacencyMemoBytes)) {
    memo.entries.erase(std::ranges::min_element(memo.entries, {}, &MemoEntry::used));
  }
  // The key is moved only here, after the erasing above has compared against it.
  memo.entries.push_back(MemoEntry{std::move(key), shape, std::move(lists), bytes, ++memo.clock});
}

std::size_t adjacency_memo_size(const DirGraph& graph) {
  std::lock_guard lock(graph.algorithm_memo_mutex);
  const AdjacencyMemo* memo = memo_of(graph, false);
  return memo == nullptr ? 0 : memo->entries.size();
}

}  // namespace tarnel::engine::algorithms
