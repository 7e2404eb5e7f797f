/*
 * Scores each source with a level-by-level breadth-first walk over in-lists that are built once
 * for the scope and only read afterwards. Below the pool threshold one search object serves all
 * sources in turn. From the threshold on, index ranges go to the query pool, where each thread has
 * its own search object and writes only the slots of its ranges, so the scores need no lock. Both
 * branches fill the scores by source position and sort them after the last search.
 */
#include <tbb/enumerable_thread_specific.h>

#include <atomic>

#include "engine/graph/algorithms/call_timeout.h"
#include "engine/graph/algorithms/centrality.h"
#include "engine/graph/algorithms/set_scope_lists.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/core/query_pool.h"

namespace tarnel::engine::algorithms {
namespace {

constexpr std::uint64_t kSequentialStride = 10;
constexpr std::uint64_t kPooledStride = 100;
constexpr std::size_t kPoolGrain = 64;

using Lists = std::vector<std::vector<std::uint32_t>>;

// The working arrays of one search, reused across the searches of one thread: only the entries a
// search reached are reset after it.
class ReverseSearch {
 public:
  explicit ReverseSearch(std::size_t n) : distance_(n, -1) {}

  // The closeness of `source` over the in-lists.
  double score(const Lists& in_lists, std::uint32_t source, bool normalized) {
    const std::size_t n = in_lists.size();
    // A distance of -1 means not reached. Marking the source with 0 first keeps a cycle that leads
    // back to it from counting it again.
    distance_[source] = 0;
    reached_.push_back(source);
    frontier_.assign(1, source);
    std::int64_t level = 0;
    std::uint64_t total = 0;
    while (!frontier_.empty()) {
      next_.clear();
      for (const std::uint32_t v : frontier_) {
        for (const std::uint32_t w : in_lists[v]) {
          if (distance_[w] >= 0) continue;
          distance_[w] = level + 1;
          // With two nodes at distance 1 and one at distance 2, total is 4 and r is 4, giving 3/4
          // = 0.75. Normalised among n = 5 nodes this becomes 0.75 * 3/4 = 0.5625.
          total += static_cast<std::uint64_t>(level + 1);
          reached_.push_back(w);
          next_.push_back(w);
        }
      }
      frontier_.swap(next_);
      ++level;
    }
    const auto r = static_cast<double>(reached_.size());
    // The next call relies on every entry being -1 again. Walking the reached list costs only as
    // much as the search did, not n.
    for (const std::uint32_t v : reached_) distance_[v] = -1;
    reached_.clear();
    const auto sum = static_cast<double>(total);
    // A source nobody reaches leaves here, before a division by a total of 0 and, in a scope of
    // one node, by n - 1 = 0.
    if (r == 1.0 || sum < 1.0) return 0.0;
    double result = (r - 1.0) / sum;
    if (normalized) result = result * (r - 1.0) / static_cast<double>(n - 1);
    return result;
  }

 private:
  std::vector<std::int64_t> distance_;
  std::vector<std::uint32_t> frontier_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> reached_;
};

}  // namespace

Result<std::vector<NodeScore>, std::string> centrality_closeness(const DirGraph& graph,
                                                                 const CentralityParams& params) {
  const auto guard = arena_begin_read(graph.backend);
  const NodeSet* set = params.scope.nodes ? &*params.scope.nodes : nullptr;
  const std::vector<std::uint32_t> nodes = collect_scoped_nodes(graph, set);
  // Runs before the test for an empty scope, so a bad sample size is reported even when there is
  // nothing to score.
  auto sources = sample_sources(nodes.size(), params.sample_size);
  if (!sources) return std::unexpected(std::move(sources).error());
  if (nodes.empty()) return std::vector<NodeScore>{};
  const Lists in_lists =
      scan_set_scope_lists(graph, nodes, params.scope, ListOrientation::Incoming);

  std::vector<NodeScore> scores(sources->size());
  if (sources->size() < kClosenessPoolThreshold) {
    ReverseSearch search(nodes.size());
    for (std::size_t i = 0; i < sources->size(); ++i) {
      if (i % kSequentialStride == 0 && deadline_expired(params.deadline)) {
        return std::unexpected(call_timeout_error());
      }
      const auto source = static_cast<std::uint32_t>((*sources)[i]);
      scores[i] = {nodes[source], search.score(in_lists, source, params.normalized)};
    }
    sort_node_scores(scores);
    return scores;
  }

  std::atomic<bool> stop = false;
  // Each thread's search is built from this size on its first call of local().
  tbb::enumerable_thread_specific<ReverseSearch> searches(nodes.size());
  run_on_query_pool([&] {
    parallel_ranges(sources->size(), kPoolGrain, stop, [&](std::size_t begin, std::size_t end) {
      ReverseSearch& search = searches.local();
      for (std::size_t i = begin; i < end; ++i) {
        const auto source = static_cast<std::uint32_t>((*sources)[i]);
        if (i % kPooledStride == 0 &&
            (stop.load(std::memory_order_relaxed) || deadline_expired(params.deadline))) {
          stop.store(true, std::memory_order_relaxed);
          // This placeholder never reaches the caller, because a set stop flag turns the whole
          // result into an error below.
          scores[i] = {nodes[source], 0.0};
          continue;
        }
        scores[i] = {nodes[source], search.score(in_lists, source, params.normalized)};
      }
    });
  });
  if (stop.load()) return std::unexpected(call_timeout_error());
  sort_node_scores(scores);
  return scores;
}

}  // namespace tarnel::engine::algorithms
