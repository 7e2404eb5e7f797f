/*
 * Counts what a pattern's last hop would yield without storing the resulting matches. Two of the
 * counts find the hop's results once per start node, against a blank match, and then subtract for
 * each partial match the results whose edge it already holds; they share a driver that runs
 * serially or on the query pool and cuts the sum at the last hop's limit. The count by target
 * visits the hop from each pair instead and groups by the node reached, with no limit. The first
 * two are correct only for a hop that passes the eligibility test here.
 */
#include "engine/graph/cypher/exec/match/counted_last_hops.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/graph/cypher/exec/match/hop_expansion.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {
namespace counted_last_hops {
namespace {

// Sticks at the largest value on overflow, because a wrapped sum could fall below the limit and be
// returned as a small count.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

std::uint64_t capped(std::uint64_t count, const HopPlan& last) {
  return last.limit ? std::min(count, *last.limit) : count;
}

// The last hop's results from one node: how many a match holding no edge takes, and the edges of
// those that hold one, sorted (a self-loop that both walks find, twice).
struct NodeResults {
  std::uint64_t count = 0;
  std::vector<std::uint32_t> edges;
};

Result<NodeResults, std::string> node_results(const PatternExecutor& executor, const HopPlan& last,
                                              std::uint32_t node) {
  // The blank match holds no edge, so no result is left out on its account and the list serves
  // each partial match through this node.
  static const PatternMatch kBlank;
  NodeResults out;
  TARNEL_TRY_VOID(visit_single_hop_results(executor, last, kBlank, node,
                                           [&](std::uint32_t, const BindingValue& value) {
                                             ++out.count;
                                             if (const auto* edge = std::get_if<BoundEdge>(&value))
                                               out.edges.push_back(edge->edge);
                                             // False keeps the visit going; true would end it.
                                             return false;
                                           }));
  // The binary search in taken needs this order.
  std::sort(out.edges.begin(), out.edges.end());
  return out;
}

// How many of `results` a match holding `used` (sorted, each once) takes.
std::uint64_t taken(const NodeResults& results, const std::vector<std::uint32_t>& used) {
  std::uint64_t count = results.count;
  if (results.edges.empty()) return count;
  for (const std::uint32_t edge : used) {
    // With count 5, edges {3, 7, 7} and used {7, 9}, edge 7 removes two results and edge 9 none,
    // leaving 3. A repeated entry in used would subtract the same results twice. The count cannot
    // drop below zero, as each listed edge was also counted.
    const auto [lo, hi] = std::equal_range(results.edges.begin(), results.edges.end(), edge);
    count -= static_cast<std::uint64_t>(hi - lo);
  }
  return count;
}

// The last hop's results per node, found on first use by one thread.
class ResultsTable {
 public:
  Result<const NodeResults*, std::string> get(const PatternExecutor& executor, const HopPlan& last,
                                              std::uint32_t node) {
    auto found = table_.find(node);
    if (found == table_.end()) {
      TARNEL_TRY(NodeResults results, node_results(executor, last, node));
      // Results are stored only after a successful visit, so a failed node leaves no entry behind.
      found = table_.emplace(node, std::move(results)).first;
    }
    // The pointer stays valid while later nodes are added, since an unordered_map does not move
    // its elements when it rehashes.
    return &found->second;
  }

 private:
  std::unordered_map<std::uint32_t, NodeResults> table_;
};

// The partial matches of a frontier that end at one node: [begin, end) of an order of the
// frontier by end node.
struct EndRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Sums count(item, frontier node) over the pairs, on the query pool from `pool_from` pairs; each
// call is given its worker's scratch (default made).
template <class Item, class Scratch, class Count>
Result<std::uint64_t, std::string> sum_pairs(const PatternExecutor& executor, const HopPlan& last,
                                             std::span<const Item> items,
                                             std::span<const std::uint32_t> nodes,
                                             std::size_t pool_from, Count&& count) {
  if (items.size() >= pool_from) {
    // Each worker fills its own scratch, so the count callbacks need no lock.
    tbb::enumerable_thread_specific<Scratch> scratch;
    HopRegionLimits limits{executor.deadline, executor.cancel, std::nullopt};
    TARNEL_TRY(const std::uint64_t sum,
               run_hop_count<Item>(limits, last.limit, items, nodes,
                                   [&](const Item& item, std::uint32_t node) {
                                     return count(item, node, scratch.local());
                                   }));
    // Cut as in the serial path below, so both give the same number once the limit is reached.
    return capped(sum, last);
  }
  Scratch scratch;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Tested before each item: with limit 10 and parts 6, 7 and 4, the third is not counted and
    // the sum of 13 is cut to 10. A limit of 0 counts nothing.
    if (last.limit && sum >= *last.limit) break;
    TARNEL_TRY(const std::uint64_t part, count(items[i], nodes[i], scratch));
    sum = saturating_add(sum, part);
  }
  return capped(sum, last);
}

std::optional<std::string> stop_error(const PatternExecutor& executor) {
  return stop_condition_error(executor.deadline, executor.cancel, kQueryTimedOut);
}

}  // namespace
}  // namespace counted_last_hops

bool last_hop_counts_by_end(const PatternExecutor& executor, const HopPlan& plan,
                            const std::vector<PatternElement>& elements, std::size_t e) {
  // Each of these makes a result depend on more than the start node, or makes results of different
  // matches count as one, so a per-node count could not simply be added up.
  if (plan.edge->var_length || plan.closing_test || !plan.pair_tests.empty() ||
      plan.distinct_target) {
    return false;
  }
  const auto& name = plan.target->variable;
  if (!name) return true;
  // A node bound by the row pins the target, which the per-node results, found from a blank match,
  // would not take into account.
  if (executor.row_node(*name)) return false;
  // Nodes sit at even indexes and edges at odd ones, so for the edge at index 3 this checks nodes
  // 0 and 2. The hop's own start node is included, which rules out a pattern such as (a)-->(a).
  for (std::size_t i = 0; i < e && i < elements.size(); i += 2) {
    const NodePattern* node = elements[i].node();
    if (node != nullptr && node->variable && *node->variable == *name) return false;
  }
  return true;
}

Result<std::uint64_t, std::string> count_last_hop_by_end(const PatternExecutor& executor,
                                                         const HopPlan& last,
                                                         std::span<const PatternMatch> partials,
                                                         std::span<const std::uint32_t> ends) {
  using namespace counted_last_hops;
  std::vector<std::uint32_t> order(ends.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  // Sorts indexes and leaves the frontier in place. Ends {7, 2, 7} give the order {1, 0, 2}, with
  // run [0, 1) for node 2 and run [1, 3) for node 7.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return ends[a] < ends[b]; });
  std::vector<EndRun> runs;
  std::vector<std::uint32_t> nodes;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j < order.size() && ends[order[j]] == ends[order[i]]) ++j;
    runs.push_back({i, j});
    nodes.push_back(ends[order[i]]);
    i = j;
  }
  // The items are runs, so the pool threshold is compared with the number of distinct end nodes,
  // not with the number of partial matches.
  return sum_pairs<EndRun, std::vector<std::uint32_t>>(
      executor, last, std::span<const EndRun>(runs), std::span<const std::uint32_t>(nodes),
      executor.parallel_hop_frontier,
      [&](const EndRun& run, std::uint32_t node,
          std::vector<std::uint32_t>& used) -> Result<std::uint64_t, std::string> {
        // Each node has exactly one run, so its results can be dropped afterwards and no table is
        // needed.
        TARNEL_TRY(const NodeResults results, node_results(executor, last, node));
        std::uint64_t total = 0;
        for (std::size_t k = run.begin; k < run.end; ++k) {
          // One hub's run can be very long, so the stop conditions are also tested inside it. The
          // stride counts positions in the whole order, so a short run may pass without a test.
          if (k % kHopCheckStride == 0) {
            if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
          }
          // With no edges to exclude, each match takes the full count and its own edges need not
          // be collected.
          if (!results.edges.empty()) match_used_edges(partials[order[k]], used);
          total =
              saturating_add(total, results.edges.empty() ? results.count : taken(results, used));
          if (last.limit && total >= *last.limit) break;
        }
        return capped(total, last);
      });
}

Result<std::uint64_t, std::string> count_last_two_hops(const PatternExecutor& executor,
                                                       const HopPlan& hop, const HopPlan& last,
                                                       std::span<const PatternMatch> partials,
                                                       std::span<const std::uint32_t> ends) {
  using namespace counted_last_hops;
  // Whether a match the first hop extends holds the edge it crossed.
  const bool holds_hop_edge = hop.emit.records_edge || hop.edge->variable.has_value();
  // Kept across partial matches: the table lets a node reached from many of them be walked once
  // per worker, and the two vectors reuse their storage.
  struct Scratch {
    ResultsTable table;
    std::vector<std::uint32_t> used;
    std::vector<std::uint32_t> extended;
  };
  return sum_pairs<PatternMatch, Scratch>(
      executor, last, partials, ends, executor.parallel_hop_frontier,
      [&](const PatternMatch& partial, std::uint32_t end,
          Scratch& scratch) -> Result<std::uint64_t, std::string> {
        match_used_edges(partial, scratch.used);
        std::uint64_t total = 0;
        std::optional<std::string> failure;
        TARNEL_TRY_VOID(visit_single_hop_results(
            executor, hop, partial, end, [&](std::uint32_t node, const BindingValue& value) {
              auto results = scratch.table.get(executor, last, node);
              if (!results) {
                // The callback can only return a bool, so the error is set aside here and true
                // ends the visit.
                failure = std::move(results).error();
                return true;
              }
              const std::vector<std::uint32_t>* used = &scratch.used;
              const auto* edge = std::get_if<BoundEdge>(&value);
              // The crossed edge matters only if the extended match would hold it and the last hop
              // has edges it could clash with; otherwise the copy is skipped.
              if (holds_hop_edge && edge != nullptr && !(*results)->edges.empty()) {
                // Works on a copy because the next result of this hop starts again from the
                // partial match's own edges. Used {2, 9} and edge 5 give {2, 5, 9}, still sorted.
                scratch.extended = scratch.used;
                scratch.extended.insert(
                    std::upper_bound(scratch.extended.begin(), scratch.extended.end(), edge->edge),
                    edge->edge);
                used = &scratch.extended;
              }
              total = saturating_add(total, taken(**results, *used));
              return last.limit.has_value() && total >= *last.limit;
            }));
        // A visit ended by the callback is not itself an error, so the saved failure must be
        // checked before the total is used.
        if (failure) return std::unexpected(std::move(*failure));
        return capped(total, last);
      });
}

Status<std::string> count_last_hop_by_target(const PatternExecutor& executor, const HopPlan& last,
                                             const HopPairs& pairs, EndCounts& counts) {
  using namespace counted_last_hops;
  const auto count_pair = [&](std::size_t i, EndCounts& into) -> Status<std::string> {
    const auto add = [&](std::uint32_t node, const BindingValue&) {
      ++into[node];
      return false;
    };
    if (pairs.lazy_start == nullptr) {
      return visit_single_hop_results(executor, last, pairs.matches[i], pairs.ends[i], add);
    }
    // Lazy pairs carry no matches, so the starting match is built from the start and the end node
    // just for this visit.
    const PatternMatch initial = matcher_start_match(executor, *pairs.lazy_start, pairs.ends[i]);
    return visit_single_hop_results(executor, last, initial, pairs.ends[i], add);
  };
  // Small inputs add straight into the caller's map, so a failure can leave the counts of earlier
  // pairs in it. The pooled path below touches that map only after all pairs succeed.
  if (pairs.size() < executor.parallel_hop_frontier) {
    for (std::size_t i = 0; i < pairs.size(); ++i) TARNEL_TRY_VOID(count_pair(i, counts));
    return {};
  }
  // The callback receives an item and its node but not its position, so the positions themselves
  // are passed as items.
  std::vector<std::uint32_t> indices(pairs.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
  tbb::enumerable_thread_specific<EndCounts> partial_counts;
  HopRegionLimits limits{executor.deadline, executor.cancel, std::nullopt};
  TARNEL_TRY_VOID(run_hop_count<std::uint32_t>(
      limits, std::nullopt, std::span<const std::uint32_t>(indices), pairs.ends,
      [&](std::uint32_t i, std::uint32_t) -> Result<std::uint64_t, std::string> {
        TARNEL_TRY_VOID(count_pair(i, partial_counts.local()));
        // The summed value is not used; the counts are in the per-worker maps.
        return 0;
      }));
  // Merging runs on the calling thread after the pool is done. Two workers may have reached the
  // same node, so counts are added, not assigned.
  for (const EndCounts& part : partial_counts) {
    for (const auto& [node, count] : part) counts[node] += count;
  }
  return {};
}

}  // namespace tarnel::engine::cypher
