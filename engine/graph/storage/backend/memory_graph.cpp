#include "engine/graph/storage/backend/memory_graph.h"

#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kDeadlineStride = std::uint64_t{1} << 20;

// One past the last occupied slot.
template <class Slots>
std::uint32_t occupied_bound(const Slots& slots) {
  std::uint32_t bound = static_cast<std::uint32_t>(slots.size());
  while (bound > 0 && !slots[bound - 1].weight.has_value()) --bound;
  return bound;
}

}  // namespace

MemoryGraph memory_graph_from_stable_graph(StableGraph graph) {
  MemoryGraph g;
  const std::uint32_t node_bound = occupied_bound(graph.node_slots());
  const std::uint32_t edge_bound = occupied_bound(graph.edge_slots());
  g.compact = graph.node_count() == node_bound && graph.edge_count() == edge_bound;
  g.graph = std::move(graph);
  return g;
}

Result<std::shared_ptr<const PeerCountPair>, std::string> memory_peer_counts(const MemoryGraph& g,
                                                                             std::uint64_t t,
                                                                             Deadline deadline) {
  return g.peer_counts.get_or_build(
      t, [&]() -> Result<std::shared_ptr<const PeerCountPair>, std::string> {
        PeerCounts in;
        PeerCounts out;
        std::uint64_t visited = 0;
        for (const auto& slot : g.graph.edge_slots()) {
          if (!slot.weight) continue;
          if (!deadline.is_none() && visited % kDeadlineStride == 0 && deadline.passed()) {
            return std::unexpected(std::string(kQueryTimedOut));
          }
          ++visited;
          if (slot.weight->connection_type.value() != t) continue;
          ++in[slot.target];
          ++out[slot.source];
        }
        return std::make_shared<const PeerCountPair>(
            PeerCountPair{std::make_shared<const PeerCounts>(std::move(in)),
                          std::make_shared<const PeerCounts>(std::move(out))});
      });
}

PeerCounts memory_peer_counts_side(const MemoryGraph& g, std::uint64_t t, bool by_source) {
  auto pair = memory_peer_counts(g, t, Deadline::none());
  // Without a deadline the build cannot time out.
  if (!pair) return {};
  return by_source ? *(*pair)->by_source : *(*pair)->by_target;
}

PeerCounts memory_peer_counts_target(const MemoryGraph& g, std::uint64_t t) {
  return memory_peer_counts_side(g, t, false);
}

void clear_peer_count_cache(PeerCountCache& cache) { cache.clear(); }

Result<std::uint64_t, std::string> slot_graph_count_node_edges(
    const StableGraph& g, std::uint32_t n, Direction dir, std::optional<std::uint64_t> t,
    std::optional<std::uint64_t> p, bool exclude_self_loops, Deadline deadline) {
  std::uint64_t count = 0;
  std::uint64_t walked = 0;
  for (auto e = g.first_edge(n, dir); e != kNoIndex; e = g.next_edge(e, dir)) {
    if (!deadline.is_none() && walked % kDeadlineStride == 0 && deadline.passed()) {
      return std::unexpected(std::string(kQueryTimedOut));
    }
    ++walked;
    const auto& slot = g.edge_slots()[e];
    const std::uint32_t peer = dir == Direction::Outgoing ? slot.target : slot.source;
    if (t && slot.weight->connection_type.value() != *t) continue;
    if (exclude_self_loops && peer == n) continue;
    if (p) {
      const NodeRecord* record = g.node_weight(peer);
      if (!record || record->node_type.value() != *p) continue;
    }
    ++count;
  }
  return count;
}

}  // namespace tarnel::engine
