/*
 * Computes betweenness scores by running one breadth-first search per source and passing path
 * shares back from the farthest nodes. Scoped nodes become local indices, which the neighbour
 * lists, the sources and the working arrays share until the scores are paired with node indices
 * again at the end. Small scopes run in one loop, larger ones on the query pool with one set of
 * working arrays per thread, summed afterwards. An expired deadline discards all partial scores
 * and returns the timeout error.
 */
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/centrality.h"
#include "engine/graph/algorithms/set_scope_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"

namespace tarnel::engine::algorithms {
namespace {

// The deadline is looked at once per this many sources, so a call can overrun it by the sources in
// between.
constexpr std::size_t kStride = 10;

using Lists = std::vector<std::vector<std::uint32_t>>;

// Brandes' single-source step with its working arrays; a step resets only what it touched, so
// the arrays serve every source of one thread.
class BrandesStep {
 public:
  explicit BrandesStep(std::size_t n)
      : sigma_(n, 0.0), distance_(n, -1), delta_(n, 0.0), predecessors_(n), score_(n, 0.0) {}

  // Expects the arrays as the constructor or the previous run left them: distance -1 for
  // unvisited, everything else zero or empty.
  void run(const Lists& lists, std::uint32_t s) {
    sigma_[s] = 1.0;
    distance_[s] = 0;
    queue_.assign(1, s);
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      const std::uint32_t v = queue_[head];
      stack_.push_back(v);
      for (const std::uint32_t w : lists[v]) {
        if (distance_[w] < 0) {
          distance_[w] = distance_[v] + 1;
          queue_.push_back(w);
        }
        // Also true for a node found earlier on the same level, so every shortest path counts. If
        // s reaches t through a and through b, sigma of t becomes 1 + 1 = 2.
        if (distance_[w] == distance_[v] + 1) {
          sigma_[w] += sigma_[v];
          predecessors_[w].push_back(v);
        }
      }
    }
    // Popping gives the reverse of the visiting order, so delta of w is complete before it is
    // shared out. In the example with a and b, t passes (0 + 1) * 1/2 = 0.5 to each.
    while (!stack_.empty()) {
      const std::uint32_t w = stack_.back();
      stack_.pop_back();
      for (const std::uint32_t v : predecessors_[w]) {
        delta_[v] = (delta_[w] + 1.0) * (sigma_[v] / sigma_[w]) + delta_[v];
      }
      if (w != s) score_[w] += delta_[w];
      // Every visited node passes through the stack once, so resetting here restores the arrays
      // without a sweep over all n entries.
      predecessors_[w].clear();
      sigma_[w] = 0.0;
      distance_[w] = -1;
      delta_[w] = 0.0;
    }
  }

  [[nodiscard]] const std::vector<double>& score() const { return score_; }

 private:
  std::vector<double> sigma_;
  std::vector<std::int64_t> distance_;
  std::vector<double> delta_;
  std::vector<std::vector<std::uint32_t>> predecessors_;
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint32_t> stack_;
  std::vector<double> score_;  // accumulated over this thread's sources
};

}  // namespace

Result<std::vector<NodeScore>, std::string> centrality_betweenness(const DirGraph& graph,
                                                                   const CentralityParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  const NodeSet* set = params.scope.nodes ? &*params.scope.nodes : nullptr;
  const std::vector<std::uint32_t> nodes = collect_scoped_nodes(graph, set);
  auto sampled = sample_sources(nodes.size(), params.sample_size);
  if (!sampled) return std::unexpected(std::move(sampled).error());
  const std::vector<std::uint64_t>& sources = *sampled;
  const std::size_t n = nodes.size();
  std::vector<NodeScore> scores;
  scores.reserve(n);
  // With two nodes or fewer none can lie between two others, and the normalizing divisor below
  // would be zero for n = 1 and n = 2.
  if (n <= 2) {
    for (const std::uint32_t node : nodes) scores.push_back({node, 0.0});
    return scores;
  }
  const Lists lists = scan_set_scope_lists(graph, nodes, params.scope, ListOrientation::Undirected);

  std::vector<double> total(n, 0.0);
  if (n < kBetweennessPoolThreshold) {
    BrandesStep step(n);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (i % kStride == 0 && deadline_expired(params.deadline)) {
        return std::unexpected(call_timeout_error());
      }
      step.run(lists, static_cast<std::uint32_t>(sources[i]));
    }
    total = step.score();
  } else {
    const std::size_t threads =
        std::max<std::size_t>(1, query_pool_size().value_or(current_pool_concurrency()));
    const std::size_t chunk = std::max<std::size_t>(1, sources.size() / threads);
    std::atomic<bool> stop = false;
    // The argument is kept for construction: each thread gets its own BrandesStep(n) at its first
    // local() call, so scores are added up without locks.
    tbb::enumerable_thread_specific<BrandesStep> steps(n);
    run_on_query_pool([&] {
      parallel_ranges(sources.size(), chunk, stop, [&](std::size_t begin, std::size_t end) {
        BrandesStep& step = steps.local();
        for (std::size_t i = begin; i < end; ++i) {
          if ((i - begin) % kStride == 0) {
            if (stop.load(std::memory_order_relaxed)) return;
            if (deadline_expired(params.deadline)) {
              // Relaxed order is enough, as the flag guards no other data; other ranges see it at
              // their next check and return early.
              stop.store(true, std::memory_order_relaxed);
              return;
            }
          }
          step.run(lists, static_cast<std::uint32_t>(sources[i]));
        }
      });
    });
    if (stop.load()) return std::unexpected(call_timeout_error());
    for (const BrandesStep& step : steps) {
      const std::vector<double>& partial = step.score();
      for (std::size_t v = 0; v < n; ++v) total[v] += partial[v];
    }
  }

  const double nd = static_cast<double>(n);
  for (double& value : total) {
    // Undirected pairs are met from both ends. On a path a-b-c, b collects 1 from a and 1 from c,
    // which halves to 1; normalizing multiplies by 2 / (1 * 2) and leaves 1.
    value *= 0.5;
    if (params.normalized) value *= 2.0 / ((nd - 2.0) * (nd - 1.0));
    if (params.sample_size && *params.sample_size < n) {
      // Scales a sample up to the whole scope: 25 sources out of 100 nodes multiply by 4.
      value *= nd / static_cast<double>(*params.sample_size);
    }
  }
  for (std::size_t v = 0; v < n; ++v) scores.push_back({nodes[v], total[v]});
  sort_node_scores(scores);
  return scores;
}

}  // namespace tarnel::engine::algorithms
