/*
 * Builds Memory graphs from slot graphs and counts edges by walking their topology. Peer counts
 * for a connection type come from one pass over the edge slots that fills both sides together, and
 * the result is cached in the graph; the one-sided functions copy from that pair. Per-node counts
 * use no cache and follow the node's own edge chain.
 */
#include "engine/graph/storage/backend/memory_graph.h"

#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine {
namespace {

constexpr std::uint64_t kMemoryGraphDeadlineStride = std::uint64_t{1} << 20;

}  // namespace

MemoryGraph memory_graph_from_stable_graph(StableGraph graph) {
  MemoryGraph g;
  const std::uint32_t node_bound = graph.occupied_node_bound();
  const std::uint32_t edge_bound = graph.occupied_edge_bound();
  // A bound equal to the count means there is no hole: nodes in slots 0, 1 and 3 have bound 4 but
  // count 3, so the graph is not compact. The bounds are read before the graph is moved away.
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
        for (std::uint32_t e = 0; e < g.graph.edge_bound(); ++e) {
          const EdgeRecord* weight = g.graph.edge_weight(e);
          if (weight == nullptr) continue;
          // Live edges of other types count as visited too, so the clock is read regularly even
          // when type t is rare.
          if (!deadline.is_none() && visited % kMemoryGraphDeadlineStride == 0 &&
              deadline.passed()) {
            return std::unexpected(std::string(kQueryTimedOut));
          }
          ++visited;
          if (weight->connection_type.value() != t) continue;
          const auto& links = g.graph.edge_links(e);
          // An edge 4 → 9 adds one to in[9] and one to out[4].
          ++in[links.target];
          ++out[links.source];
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
    if (!deadline.is_none() && walked % kMemoryGraphDeadlineStride == 0 && deadline.passed()) {
      return std::unexpected(std::string(kQueryTimedOut));
    }
    // Counted before the filters, so a long run of rejected edges still reaches the next clock
    // check.
    ++walked;
    const auto& slot = g.edge_links(e);
    const std::uint32_t peer = dir == Direction::Outgoing ? slot.target : slot.source;
    if (t && g.live_edge_weight(e).connection_type.value() != *t) continue;
    if (exclude_self_loops && peer == n) continue;
    if (p) {
      const NodeRecord* record = g.node_weight(peer);
      // With a peer type requested, a peer without a record cannot match and is left out.
      if (!record || record->node_type.value() != *p) continue;
    }
    ++count;
  }
  return count;
}

}  // namespace tarnel::engine
