/*
 * Selects the best groups by count, for single nodes and for property groups. Node groups pass
 * through a heap that holds at most k entries, fed either from a per-node count table or by
 * counting candidates one at a time, and rows are built for the survivors only. Property groups
 * are already merged, so they are sorted or cut in place. Two kinds of cut exist: a top-k keeps at
 * most k, while a candidate emit keeps everything tied with the k-th count and can return more.
 * Equal counts are ordered by node index, in a direction that depends on the path.
 */
#include "engine/graph/cypher/exec/fused/fused_match_rank.h"

#include <algorithm>
#include <tuple>

#include "engine/base/fnv.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using Entry = std::pair<std::uint32_t, std::int64_t>;  // (node, count)

// Whether `a` ranks before `b`.
struct Better {
  // A strict order, as the standard heap and sort functions require. With distinct nodes no two
  // entries are equal, so the result does not depend on the order of arrival.
  bool descending = true;
  bool peer_order = false;
  bool operator()(const Entry& a, const Entry& b) const {
    // The two modes differ only when ascending. For (3, 5) and (7, 5), peer order ranks node 7
    // first, because only the count is negated, and the other mode ranks node 3 first. Descending,
    // both put node 7 first. Negation needs a count above the signed minimum.
    if (peer_order) {
      const std::int64_t ka = descending ? a.second : -a.second;
      const std::int64_t kb = descending ? b.second : -b.second;
      return std::tie(ka, a.first) > std::tie(kb, b.first);
    }
    return descending ? std::tie(a.second, a.first) > std::tie(b.second, b.first)
                      : std::tie(a.second, a.first) < std::tie(b.second, b.first);
  }
};

// A heap whose top is its worst entry, never holding more than k after a push.
class BoundedHeap {
 public:
  // One spare place is reserved because push appends before it trims. The candidate number caps
  // the reservation, so a very large k costs no memory.
  BoundedHeap(Better better, std::uint64_t k, std::size_t candidates) : better_(better), k_(k) {
    entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(k, candidates)) + 1);
  }
  void push(const Entry& entry) {
    entries_.push_back(entry);
    // The standard heap puts its greatest element on top; with "ranks before" in the place of
    // "less than", that is the entry that ranks last.
    std::push_heap(entries_.begin(), entries_.end(), better_);
    // With k = 2, descending, counts 5, 9 and 7 leave 9 and 7, as the third push evicts 5. With k
    // = 0 each entry is evicted at once and the heap stays empty.
    if (entries_.size() > k_) {
      std::pop_heap(entries_.begin(), entries_.end(), better_);
      entries_.pop_back();
    }
  }
  // Best entry first. It hands over the storage, so the heap is finished after this call.
  [[nodiscard]] std::vector<Entry> sorted() && {
    std::sort(entries_.begin(), entries_.end(), better_);
    return std::move(entries_);
  }

 private:
  Better better_;
  std::uint64_t k_;
  std::vector<Entry> entries_;
};

Result<std::vector<ResultRow>, EngineError> rows_of(const CypherExecutor& executor,
                                                    const FusedGroupPlan& plan,
                                                    const std::vector<Entry>& ranked) {
  std::vector<ResultRow> rows;
  rows.reserve(ranked.size());
  for (const auto& [node, count] : ranked) {
    TARNEL_TRY(ResultRow row, fused_group_row(executor, plan, node, count));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Needs a plan that fused_node_peer_path has accepted, since the edge and its connection type are
// dereferenced without a test.
RowSetResult node_top_k_peer(const CypherExecutor& executor, const FusedGroupPlan& plan,
                             bool descending, std::uint64_t k) {
  if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
  const std::uint64_t type = fnv1a64(*plan.edge()->connection_type);
  TARNEL_TRY(auto table, fused_peer_table(executor, type, plan.out_of_group()));
  // The table is fetched by connection type and direction only, so the group end's type has to be
  // checked for each node here.
  const FusedTypeAdmission admission(executor, plan.group_node());
  BoundedHeap heap(Better{descending, true}, k, table->size());
  for (const auto& [node, count] : *table) {
    if (!admission.admits(node) || count == 0) continue;
    heap.push({node, static_cast<std::int64_t>(
                         std::min<std::uint64_t>(count, static_cast<std::uint64_t>(INT64_MAX)))});
  }
  TARNEL_TRY(auto rows, rows_of(executor, plan, std::move(heap).sorted()));
  return fused_rows(plan, std::move(rows));
}

// The group end's candidate nodes of the general path.
Result<std::vector<std::uint32_t>, EngineError> general_candidates(const CypherExecutor& executor,
                                                                   const FusedGroupPlan& plan) {
  const NodePattern& group = plan.group_node();
  const DirGraph& graph = executor.graph();
  // A type name that is also a secondary label is not plain, since the type's list may lack nodes
  // that carry it as an extra label.
  const bool plain =
      !group.properties && group.extra_labels.empty() && !group.alt_labels &&
      group.label_params.empty() &&
      !(group.node_type && graph.secondary_labels.contains(InternedKey::of(*group.node_type)));
  // Conditions and further labels are tested by the pattern executor.
  if (!plain) return fused_list_nodes(executor, group, plan.variable);
  if (!group.node_type) return collect_node_indices(backend_node_iter(graph.backend));
  const auto list = type_index_lookup(graph.type_index, *group.node_type);
  // A type without a node list means no candidates and so an empty result, not an error.
  if (!list) return std::vector<std::uint32_t>{};
  return node_list_to_vec(*list);
}

RowSetResult node_top_k_general(const CypherExecutor& executor, const FusedGroupPlan& plan,
                                bool descending, std::uint64_t k) {
  TARNEL_TRY(const std::vector<std::uint32_t> candidates, general_candidates(executor, plan));
  BoundedHeap heap(Better{descending, false}, k, candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Position 0 is polled too, so a query that has already been stopped fails before its first
    // count.
    if (i % kFusedRankStride == 0) {
      if (auto stop = fused_stop(executor)) return std::unexpected(fused_failure(std::move(*stop)));
    }
    TARNEL_TRY(const std::int64_t count, fused_group_match_count(executor, plan, candidates[i]));
    // Nodes without a match form no group. Without this line an ascending top-k would fill up with
    // zeros.
    if (count == 0) continue;
    heap.push({candidates[i], count});
  }
  TARNEL_TRY(auto rows, rows_of(executor, plan, std::move(heap).sorted()));
  return fused_finish(executor, plan, std::move(rows));
}

}  // namespace

// Returns fewer than k entries when there are fewer candidates. Zero counts are not removed here,
// so a caller that doesn't want them has to leave them out.
std::vector<Entry> fused_select_top_k(const std::vector<Entry>& candidates, bool descending,
                                      std::uint64_t k, bool peer_order) {
  BoundedHeap heap(Better{descending, peer_order}, k, candidates.size());
  for (const Entry& entry : candidates) heap.push(entry);
  return std::move(heap).sorted();
}

// Two passes: the first finds the k-th best count, the second keeps each entry at least that good,
// in input order. Descending counts 9, 7, 7, 3 with k = 2 give the threshold 7 and keep three
// entries.
std::vector<Entry> fused_candidate_emit(const std::vector<Entry>& entries, bool descending,
                                        std::uint64_t k) {
  // Both cases would leave the heap empty, and its front is read below.
  if (entries.empty() || k == 0) return {};
  // The k-th best count: the worst count kept by a heap of the best k counts.
  std::vector<std::int64_t> heap;
  heap.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(k, entries.size())) + 1);
  // For descending order this makes a min-heap, so the front is the smallest count kept and the
  // first to be evicted.
  const auto worse_on_top = [descending](std::int64_t a, std::int64_t b) {
    return descending ? a > b : a < b;
  };
  for (const Entry& entry : entries) {
    heap.push_back(entry.second);
    std::push_heap(heap.begin(), heap.end(), worse_on_top);
    if (heap.size() > k) {
      std::pop_heap(heap.begin(), heap.end(), worse_on_top);
      heap.pop_back();
    }
  }
  // With fewer than k entries this is the worst count of all, so everything is kept.
  const std::int64_t threshold = heap.front();
  std::vector<Entry> kept;
  for (const Entry& entry : entries) {
    if (descending ? entry.second >= threshold : entry.second <= threshold) kept.push_back(entry);
  }
  return kept;
}

RowSetResult fused_node_top_k(const CypherExecutor& executor, const FusedGroupPlan& plan,
                              const ItemTopK& top_k) {
  // The tuple is read by position: 1 is the direction and 2 is k.
  const bool descending = std::get<1>(top_k);
  const std::uint64_t k = std::get<2>(top_k);
  if (fused_node_peer_path(executor, plan, true)) {
    return node_top_k_peer(executor, plan, descending, k);
  }
  return node_top_k_general(executor, plan, descending, k);
}

// When both options are given, top_k wins and candidate_emit is ignored. Groups are moved or
// erased here, so positions remembered from before the call no longer hold.
void fused_rank_property_groups(std::vector<FusedPropertyGroup>& groups,
                                const std::optional<ItemTopK>& top_k,
                                const std::optional<ItemTopK>& candidate_emit) {
  if (top_k) {
    const bool descending = std::get<1>(*top_k);
    std::sort(groups.begin(), groups.end(), [descending](const auto& a, const auto& b) {
      if (a.count != b.count) return descending ? a.count > b.count : a.count < b.count;
      // The lower node index comes first in both directions, unlike the descending node heaps,
      // where the higher one does.
      return a.node < b.node;
    });
    if (groups.size() > std::get<2>(*top_k)) {
      groups.resize(static_cast<std::size_t>(std::get<2>(*top_k)));
    }
    return;
  }
  if (!candidate_emit) return;
  const bool descending = std::get<1>(*candidate_emit);
  const std::uint64_t k = std::get<2>(*candidate_emit);
  std::vector<std::int64_t> counts;
  counts.reserve(groups.size());
  for (const FusedPropertyGroup& group : groups) counts.push_back(group.count);
  std::sort(counts.begin(), counts.end());
  if (descending) std::reverse(counts.begin(), counts.end());
  // Zero is treated like one, so the groups tied for the best count remain. Descending counts 8,
  // 5, 5, 2 with k = 2 give j = 1 and the threshold 5, which leaves three groups.
  const std::uint64_t j = k == 0 ? 0 : k - 1;
  // With fewer than k groups there is no k-th count, and all of them stay.
  if (j >= counts.size()) return;
  const std::int64_t threshold = counts[static_cast<std::size_t>(j)];
  // Erases without reordering, so the remaining groups keep their first-seen order.
  std::erase_if(groups, [&](const FusedPropertyGroup& group) {
    return descending ? group.count < threshold : group.count > threshold;
  });
}

}  // namespace tarnel::engine::cypher
