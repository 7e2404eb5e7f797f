/*
 * Answers typed edge counts and peer counts of a Mapped graph from an index kept per connection
 * type. A request for a type that is not cached scans the edge slots, groups the matching edges by
 * source and by target, and flattens both groupings into sorted arrays; later requests find a node
 * by binary search. Counts without a type go to the slot graph walk instead. Readers hold the
 * index through a shared pointer while they use its arrays.
 */
#include "engine/graph/storage/backend/mapped_graph.h"

#include <algorithm>

#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kDeadlineStride = std::uint64_t{1} << 20;

// Flattens the per-node lists into three arrays: {7: [2, 5], 3: [4]} becomes keys [3, 7], offsets
// [0, 1, 3], edges [4, 2, 5]. The leading 0 comes from the member's initializer, so offsets has
// one entry more than keys.
SortedAdjacency sorted_adjacency(U32Map<std::vector<std::uint32_t>> lists) {
  SortedAdjacency adj;
  adj.keys.reserve(lists.size());
  for (const auto& [node, _] : lists) adj.keys.push_back(node);
  std::sort(adj.keys.begin(), adj.keys.end());
  adj.offsets.reserve(adj.keys.size() + 1);
  for (const std::uint32_t node : adj.keys) {
    const auto& edges = lists[node];
    adj.edges.insert(adj.edges.end(), edges.begin(), edges.end());
    adj.offsets.push_back(static_cast<std::uint32_t>(adj.edges.size()));
  }
  return adj;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> SortedAdjacency::range_of(std::uint32_t node) const {
  const auto it = std::lower_bound(keys.begin(), keys.end(), node);
  // A node without edges gets {0, 0}, which callers recognise by begin == end. With the arrays
  // above, node 7 is key 1 and gives {1, 3}.
  if (it == keys.end() || *it != node) return {0, 0};
  const auto i = static_cast<std::size_t>(it - keys.begin());
  return {offsets[i], offsets[i + 1]};
}

std::shared_ptr<const ConnectionIndex> mapped_connection_index(const MappedGraph& g,
                                                               std::uint64_t t) {
  return g.connection_indexes
      .get_or_build(
          t,
          [&] {
            U32Map<std::vector<std::uint32_t>> out_lists;
            U32Map<std::vector<std::uint32_t>> in_lists;
            ConnectionIndex index;
            // Walking the slots upward keeps each node's edge list ascending without a sort.
            for (std::uint32_t e = 0; e < g.graph.edge_bound(); ++e) {
              const EdgeRecord* weight = g.graph.edge_weight(e);
              // A vacant slot has no weight and must be skipped before its type or links are read.
              if (weight == nullptr || weight->connection_type.value() != t) continue;
              const auto& slot = g.graph.edge_links(e);
              out_lists[slot.source].push_back(e);
              in_lists[slot.target].push_back(e);
              ++index.target_counts[slot.target];
              ++index.source_counts[slot.source];
            }
            index.outgoing = sorted_adjacency(std::move(out_lists));
            index.incoming = sorted_adjacency(std::move(in_lists));
            return std::optional(std::make_shared<const ConnectionIndex>(std::move(index)));
          })
      .value();
}

Result<std::uint64_t, std::string> mapped_count_node_edges(
    const MappedGraph& g, std::uint32_t n, Direction dir, std::optional<std::uint64_t> t,
    std::optional<std::uint64_t> p, bool exclude_self_loops, Deadline deadline) {
  if (!t) return slot_graph_count_node_edges(g.graph, n, dir, t, p, exclude_self_loops, deadline);
  const auto index = mapped_connection_index(g, *t);
  const SortedAdjacency& adj = dir == Direction::Outgoing ? index->outgoing : index->incoming;
  const auto [begin, end] = adj.range_of(n);
  if (begin == end) return 0;
  const bool filtered = p.has_value() || exclude_self_loops;
  // With nothing to filter and no deadline, the length of the range is the answer and no edge is
  // touched.
  if (!filtered && deadline.is_none()) return end - begin;
  std::uint64_t count = 0;
  for (std::uint32_t i = begin; i < end; ++i) {
    // The remainder is 0 at the first edge, so a deadline that has already passed is noticed even
    // for a short range.
    if (!deadline.is_none() && (i - begin) % kDeadlineStride == 0 && deadline.passed()) {
      return std::unexpected(std::string(kQueryTimedOut));
    }
    if (!filtered) {
      ++count;
      continue;
    }
    const std::uint32_t e = adj.edges[i];
    const auto endpoints = g.graph.edge_endpoints(e);
    if (!endpoints) continue;
    // The node itself is the fixed end of the edge, so the peer is the opposite one; a self-loop
    // has n at both ends.
    const std::uint32_t peer = dir == Direction::Outgoing ? endpoints->second : endpoints->first;
    if (exclude_self_loops && peer == n) continue;
    if (p) {
      const NodeRecord* record = g.graph.node_weight(peer);
      if (!record || record->node_type.value() != *p) continue;
    }
    ++count;
  }
  return count;
}

PeerCounts mapped_peer_counts_keyed(const MappedGraph& g, std::uint64_t t, bool by_source) {
  const auto index = mapped_connection_index(g, t);
  return by_source ? index->source_counts : index->target_counts;
}

PeerCounts mapped_peer_counts(const MappedGraph& g, std::uint64_t t) {
  return mapped_peer_counts_keyed(g, t, false);
}

}  // namespace tarnel::engine
