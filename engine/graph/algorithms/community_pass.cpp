/*
 * Runs one local-moving loop over two sources of links: merged adjacency lists, or the storage
 * view read edge by edge. Each entry point settles the trivial cases, sums the strengths and
 * passes a scan callback that yields a node's links. The loop keeps the summed strength of each
 * community in step with the partition, so every node is judged against the moves made before it.
 */
#include "engine/graph/algorithms/community_pass.h"

#include <numeric>
#include <vector>

namespace tarnel::engine::algorithms {
namespace {

// The sweeps over n nodes whose links `scan(i, visit)` yields as visit(peer, weight).
template <class Scan>
Result<Partition, EngineError> local_moving(std::size_t n, double m, Partition partition,
                                            const std::vector<double>& strength, Scan&& scan,
                                            const CallDeadline& deadline, double resolution) {
  // Indexed by community number, as is link below, which is why every number in the partition must
  // be below n.
  std::vector<double> totals(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) totals[partition[i]] += strength[i];
  const double a = 1.0 / m;
  const double b = resolution / (2.0 * m * 2.0 * m);
  std::vector<double> link(n, 0.0);
  std::vector<std::uint64_t> touched;
  touched.reserve(64);
  for (std::uint64_t sweep = 0; sweep < kCommunityPassSweeps; ++sweep) {
    if (deadline_expired(deadline)) return std::unexpected(community_timeout());
    bool moved = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t own = partition[i];
      scan(i, [&](std::uint64_t peer, double weight) {
        if (peer == i) return;
        const std::uint64_t c = partition[peer];
        // A sum of 0 stands for a community not yet listed. Zero or cancelling weights can list
        // one twice, which changes nothing: the same gain is not strictly greater the second time,
        // and clearing twice is harmless.
        if (link[c] == 0.0) touched.push_back(c);
        link[c] += weight;
      });
      const double k = strength[i];
      // The node's own strength is taken out of its community, as if it had already left. Take two
      // nodes joined by weight 1, with m = 1 and resolution 1: a is 1, b is 0.25 and k is 1. For
      // node 0 stay is 0 and the gain of joining node 1 is 1 - 0.25 = 0.75, so it moves.
      const double stay = link[own] * a - b * k * (totals[own] - k);
      std::uint64_t best = own;
      double best_gain = 0.0;
      for (const std::uint64_t c : touched) {
        if (c == own) continue;
        const double gain = (link[c] * a - b * k * totals[c]) - stay;
        if (gain > best_gain) {
          best = c;
          best_gain = gain;
        }
      }
      // Clears only what this node touched, so the cost follows its links and not n. The next node
      // needs link to be all zero.
      for (const std::uint64_t c : touched) link[c] = 0.0;
      touched.clear();
      if (best != own) {
        totals[own] -= k;
        totals[best] += k;
        partition[i] = best;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return partition;
}

Partition singletons(std::size_t n) {
  Partition p(n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  return p;
}

}  // namespace

Result<Partition, EngineError> community_pass(const CommunityAdjacency& adjacency,
                                              double total_weight, const Partition* initial,
                                              const CallDeadline& deadline, double resolution) {
  const std::size_t n = adjacency.size();
  Partition partition = initial != nullptr ? *initial : singletons(n);
  // Must come before the loop, which divides by the total weight.
  if (n == 0 || total_weight == 0.0) return partition;
  std::vector<double> strength(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    // Links to the node itself count towards its strength, although the loop skips them when it
    // weighs a move.
    for (const CommunityLink& link : adjacency[i]) strength[i] += link.weight;
  }
  return local_moving(
      n, total_weight, std::move(partition), strength,
      [&adjacency](std::size_t i, auto&& visit) {
        for (const CommunityLink& link : adjacency[i]) visit(link.neighbour, link.weight);
      },
      deadline, resolution);
}

Result<Partition, EngineError> community_pass_storage(const CommunityStorageView& view,
                                                      const CallDeadline& deadline,
                                                      double resolution) {
  const std::size_t n = view.nodes.size();
  Partition partition = singletons(n);
  if (n == 0 || view.total_weight == 0.0) return partition;
  std::vector<double> strength(n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Strengths take a full pass over the incident edges, and each sweep then reads them again
    // instead of keeping lists in memory. Several edges to one peer may arrive separately; the
    // loop sums them per community.
    view_for_each_incident(view, i, [&](std::uint32_t, double weight) { strength[i] += weight; });
  }
  return local_moving(
      n, view.total_weight, std::move(partition), strength,
      [&view](std::size_t i, auto&& visit) {
        view_for_each_incident(view, static_cast<std::uint32_t>(i), visit);
      },
      deadline, resolution);
}

}  // namespace tarnel::engine::algorithms
