#pragma once
// The region around a hop expansion: extends many partial matches by one hop at once, on the query
// pool, and gives the extended matches back in pair order.
//
// The pattern executor owns the per-pair work (finding the pre-bound node, running the matcher
// for the hop from the frontier node, dropping matches that reuse an edge or disagree with a bound
// variable, building the extended matches); it passes that work in as `expand`. This region runs
// it for every (partial match, frontier node) pair, the shorter list bounding the work:
//   - every pair first checks the region (deadline "Query timed out", then the cancel flag, and
//     whether another pair failed); a failing pair yields nothing;
//   - an error of `expand` is recorded in the region and the pair yields nothing;
//   - each worker tallies the matches it produced; once its tally exceeds 255 it adds it to the
//     region's shared work counter, and when a materialization ceiling is given and the new total
//     exceeds it, the ceiling text is recorded and the pair's list dropped. Without a ceiling (the
//     query set its own budget) the expansion never fails for size.
// After the region, a stopped region fails with its first message; otherwise the pairs' lists
// are concatenated in pair order.
//
// `run_hop_block` is the region for a hop whose caller takes the pairs' lists in order itself (a
// hop under a match limit): it runs a block of pairs and gives back the lists of the leading pairs
// that ran, never failing; the caller runs the others itself, on its own thread, where their
// failures arise as they would there.
//
// `run_hop_count` is the same region for a last hop whose results are only counted: each pair
// gives its number of results, nothing is held, so no ceiling applies and the sum is the answer.
// Once the sum reaches `enough` (when given) the pairs not yet counted are left: the sum is then
// at least `enough`, and exact only below it.
//
// Thread safety: `expand` runs concurrently on the pool's workers, one pair per call.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/deadline.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/parallel_region.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {

// What the matching context hands to a hop expansion.
struct HopRegionLimits {
  Deadline deadline;
  std::optional<CancelFlag> cancel;
  std::optional<MaterializationCeiling> ceiling;
};

// Matches a worker tallies before it touches the shared counter.
inline constexpr std::uint64_t kHopTallyFlush = 255;
inline constexpr std::size_t kHopRegionGrain = 64;

template <class Match>
using ExtendedMatches = std::vector<std::pair<Match, std::uint32_t>>;

// `expand(partial, frontier)` returns Result<ExtendedMatches<Match>, std::string>: the extended
// matches of that pair with their new frontier nodes, in the matcher's order.
template <class Match, class Expand>
[[nodiscard]] Result<ExtendedMatches<Match>, std::string> run_hop_expansion(
    const HopRegionLimits& limits, std::span<const Match> partials,
    std::span<const std::uint32_t> frontiers, Expand&& expand) {
  const std::size_t count = std::min(partials.size(), frontiers.size());
  ParallelRegion region(limits.deadline, limits.cancel, kQueryTimedOut);
  std::atomic<std::uint64_t> work{0};
  std::vector<ExtendedMatches<Match>> lists(count);
  region_run(region, count, kHopRegionGrain, [&](std::size_t begin, std::size_t end) {
    std::uint64_t tally = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (region.check(i, CheckRule::EveryItem)) continue;
      auto extended = expand(partials[i], frontiers[i]);
      if (!extended) {
        region.record_error(std::move(extended).error());
        continue;
      }
      tally += extended->size();
      if (tally > kHopTallyFlush) {
        const std::uint64_t total = work.fetch_add(tally, std::memory_order_relaxed) + tally;
        tally = 0;
        if (limits.ceiling && total > limits.ceiling->ceiling) {
          region.record_error(format_materialization_ceiling_error(*limits.ceiling, total));
          continue;
        }
      }
      lists[i] = std::move(*extended);
    }
  });
  if (region.stopped()) return std::unexpected(region.message());
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  ExtendedMatches<Match> out;
  out.reserve(total);
  for (auto& list : lists) {
    for (auto& entry : list) out.push_back(std::move(entry));
  }
  return out;
}

// `expand(i)` returns Result<List, std::string>: pair i's list; `made(list)` the matches it holds.
// Runs the pairs [begin, end) and gives back, in pair order, the lists of the pairs from `begin`
// up to the first that failed or did not run: the region stops at a failure, at the deadline or
// the cancel flag (which the caller then meets itself), and once the lists hold more than `room`
// matches, past which the caller needs none.
template <class List, class Expand, class Made>
[[nodiscard]] std::vector<List> run_hop_block(const HopRegionLimits& limits, std::size_t begin,
                                              std::size_t end, std::uint64_t room, Expand&& expand,
                                              Made&& made) {
  const std::size_t count = end > begin ? end - begin : 0;
  ParallelRegion region(limits.deadline, limits.cancel, kQueryTimedOut);
  std::atomic<std::uint64_t> work{0};
  std::vector<std::optional<List>> lists(count);
  region_run(region, count, kHopRegionGrain, [&](std::size_t first, std::size_t last) {
    std::uint64_t tally = 0;
    for (std::size_t i = first; i < last; ++i) {
      if (region.check(i, CheckRule::EveryItem)) continue;
      auto list = expand(begin + i);
      if (!list) {
        region.record_error(std::move(list).error());
        continue;
      }
      tally += made(*list);
      lists[i] = std::move(*list);
      if (tally > kHopTallyFlush) {
        const std::uint64_t total = work.fetch_add(tally, std::memory_order_relaxed) + tally;
        tally = 0;
        if (total > room) region.record_error(std::string(kRegionFailed));
      }
    }
  });
  std::vector<List> out;
  out.reserve(count);
  for (auto& list : lists) {
    if (!list) break;
    out.push_back(std::move(*list));
  }
  return out;
}

// `count(partial, frontier)` returns Result<std::uint64_t, std::string>: the number of results of
// that pair.
template <class Match, class Count>
[[nodiscard]] Result<std::uint64_t, std::string> run_hop_count(
    const HopRegionLimits& limits, std::optional<std::uint64_t> enough,
    std::span<const Match> partials, std::span<const std::uint32_t> frontiers, Count&& count) {
  const std::size_t pairs = std::min(partials.size(), frontiers.size());
  ParallelRegion region(limits.deadline, limits.cancel, kQueryTimedOut);
  std::atomic<std::uint64_t> total{0};
  region_run(region, pairs, kHopRegionGrain, [&](std::size_t begin, std::size_t end) {
    std::uint64_t tally = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (enough && total.load(std::memory_order_relaxed) + tally >= *enough) break;
      if (region.check(i, CheckRule::EveryItem)) continue;
      auto counted = count(partials[i], frontiers[i]);
      if (!counted) {
        region.record_error(std::move(counted).error());
        continue;
      }
      tally += *counted;
      if (enough && tally >= kHopTallyFlush) {
        total.fetch_add(tally, std::memory_order_relaxed);
        tally = 0;
      }
    }
    total.fetch_add(tally, std::memory_order_relaxed);
  });
  if (region.stopped()) return std::unexpected(region.message());
  return total.load(std::memory_order_relaxed);
}

}  // namespace tarnel::engine::cypher
