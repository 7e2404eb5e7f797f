#include "engine/graph/algorithms/pagerank.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <cmath>
#include <functional>
#include <utility>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"
#include "engine/graph/storage/backend/backend_edge_walk.h"
#include "engine/graph/values/shortest_paths.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::size_t kPagerankPoolGrain = 1024;

// The kept edges as in-lists: the sources of node v's incoming edges are
// `sources[offsets[v] .. offsets[v + 1])`, in edge-scan order.
struct InLists {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> sources;
  std::vector<std::uint64_t> out_degree;
};

InLists scan_in_lists(const DirGraph& graph, const std::vector<std::uint32_t>& nodes,
                      const PageRankParams& params) {
  const std::vector<std::uint32_t> local = local_index_map(graph, nodes);
  const std::optional<ConnectionTypeKeys> keys =
      connection_type_keys(params.scope.connection_types);
  const ConnectionTypeKeys* filter = keys ? &*keys : nullptr;
  // `nodes` holds exactly the live nodes of the scope's set, so the index map alone tells whether
  // an endpoint is in scope: no hash probe of the set per edge.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
  backend_live_edges(graph.backend,
                     [&](std::uint32_t source, std::uint32_t target, InternedKey type) {
                       if (!connection_type_in(filter, type)) return;
                       const std::uint32_t u = local_index_of(local, source);
                       const std::uint32_t v = local_index_of(local, target);
                       if (u == kOutOfScope || v == kOutOfScope) return;
                       kept.emplace_back(u, v);
                     });
  const std::size_t n = nodes.size();
  InLists lists;
  lists.out_degree.assign(n, 0);
  lists.offsets.assign(n + 1, 0);
  for (const auto& [u, v] : kept) {
    ++lists.out_degree[u];
    ++lists.offsets[v + 1];
  }
  for (std::size_t v = 0; v < n; ++v) lists.offsets[v + 1] += lists.offsets[v];
  lists.sources.resize(kept.size());
  std::vector<std::uint64_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (const auto& [u, v] : kept) lists.sources[fill[v]++] = u;
  return lists;
}

// The power iteration over fixed in-lists; `pooled` runs the sweeps on the pool.
class Iteration {
 public:
  Iteration(const InLists& lists, double damping, bool pooled)
      : lists_(lists), damping_(damping), pooled_(pooled) {
    const std::size_t n = lists.out_degree.size();
    inverse_n_ = 1.0 / static_cast<double>(n);
    base_ = (1.0 - damping) / static_cast<double>(n);
    weight_.resize(n);
    for (std::size_t u = 0; u < n; ++u) {
      if (lists.out_degree[u] == 0) {
        dangling_.push_back(static_cast<std::uint32_t>(u));
        weight_[u] = 0.0;
      } else {
        weight_[u] = damping / static_cast<double>(lists.out_degree[u]);
      }
    }
    rank_.assign(n, inverse_n_);
    next_.assign(n, 0.0);
    share_.assign(n, 0.0);
  }

  // One iteration; the L1 distance between the old and the adopted ranks.
  double step() {
    const double held =
        sum(dangling_.size(), [this](std::size_t i) { return rank_[dangling_[i]]; });
    const double c = held * damping_ * inverse_n_ + base_;
    sweep(rank_.size(), [this](std::size_t u) { share_[u] = weight_[u] * rank_[u]; });
    sweep(rank_.size(), [this, c](std::size_t v) {
      double r = c;
      for (std::uint64_t i = lists_.offsets[v]; i < lists_.offsets[v + 1]; ++i) {
        r += share_[lists_.sources[i]];
      }
      next_[v] = r;
    });
    const double diff =
        sum(rank_.size(), [this](std::size_t v) { return std::abs(rank_[v] - next_[v]); });
    std::swap(rank_, next_);
    return diff;
  }

  [[nodiscard]] const std::vector<double>& ranks() const { return rank_; }

 private:
  template <class Term>
  double sum(std::size_t count, Term term) const {
    if (!pooled_) {
      double total = 0.0;
      for (std::size_t i = 0; i < count; ++i) total += term(i);
      return total;
    }
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, count, kPagerankPoolGrain), 0.0,
        [&term](const tbb::blocked_range<std::size_t>& range, double partial) {
          for (std::size_t i = range.begin(); i < range.end(); ++i) partial += term(i);
          return partial;
        },
        std::plus<double>());
  }

  template <class Body>
  void sweep(std::size_t count, Body body) const {
    if (!pooled_) {
      for (std::size_t i = 0; i < count; ++i) body(i);
      return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kPagerankPoolGrain),
                      [&body](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i < range.end(); ++i) body(i);
                      });
  }

  const InLists& lists_;
  double damping_;
  bool pooled_;
  double inverse_n_ = 0.0;
  double base_ = 0.0;
  std::vector<double> weight_;
  std::vector<std::uint32_t> dangling_;
  std::vector<double> rank_;
  std::vector<double> next_;
  std::vector<double> share_;  // weight × rank of each node, per iteration
};

}  // namespace

Result<std::vector<NodeScore>, std::string> centrality_pagerank(const DirGraph& graph,
                                                                const PageRankParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  const NodeSet* set = params.scope.nodes ? &*params.scope.nodes : nullptr;
  const std::vector<std::uint32_t> nodes = collect_scoped_nodes(graph, set);
  if (nodes.empty()) return std::vector<NodeScore>{};
  const InLists lists = scan_in_lists(graph, nodes, params);
  const bool pooled = nodes.size() >= kPageRankPoolThreshold;
  Iteration iteration(lists, params.damping_factor, pooled);

  bool stopped = false;
  auto run = [&] {
    if (params.max_iterations == 0) return;
    for (std::uint64_t done = 0;;) {
      if (deadline_expired(params.deadline)) {
        stopped = true;
        return;
      }
      const double diff = iteration.step();
      if (diff < params.tolerance) return;
      if (++done >= params.max_iterations) return;
    }
  };
  if (pooled) {
    run_on_query_pool(run);
  } else {
    run();
  }
  if (stopped) return std::unexpected(call_timeout_error());

  std::vector<NodeScore> scores;
  scores.reserve(nodes.size());
  const std::vector<double>& ranks = iteration.ranks();
  for (std::size_t i = 0; i < nodes.size(); ++i) scores.push_back({nodes[i], ranks[i]});
  sort_node_scores(scores);
  return scores;
}

}  // namespace tarnel::engine::algorithms
