#include "engine/graph/cypher/exec/match/limited_parallel_hop.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {
namespace limited_parallel_hop_detail {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// One pair's list from the pool, with how the limit met it there.
struct PairList {
  ExtendedMatches<PatternMatch> matches;
  PairLimitTrace trace;
};

std::optional<std::string> hop_stop_error(const PatternExecutor& executor) {
  return stop_condition_error(executor.deadline, executor.cancel, kQueryTimedOut);
}

// Takes a pair's list as the sequential hop takes the matches it makes: up to the limit, through
// the distinct-node filter, with its checks every 1,024 matches.
Result<void, std::string> take_list(const PatternExecutor& executor, const HopPlan& plan,
                                    std::uint64_t limit, ExtendedMatches<PatternMatch>& list,
                                    std::uint64_t& produced,
                                    std::unordered_set<std::uint32_t>& seen,
                                    ExtendedMatches<PatternMatch>& extended) {
  for (auto& [match, end] : list) {
    if (produced >= limit) break;
    if (plan.distinct_target) {
      if (executor.exclude_nodes != nullptr && executor.exclude_nodes->contains(end)) continue;
      if (!seen.insert(end).second) continue;
    }
    extended.emplace_back(std::move(match), end);
    ++produced;
    if (plan.last && executor.held_match_limit && produced > *executor.held_match_limit) {
      return std::unexpected(std::string(kHeldMatchLimitPassed));
    }
    if (produced % kHopCheckStride == 0) {
      if (auto error = hop_stop_error(executor)) return std::unexpected(std::move(*error));
      if (executor.ceiling && produced > executor.ceiling->ceiling) {
        return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, produced));
      }
    }
  }
  return {};
}

// Whether the sequential hop, with `produced` matches before the pair, could make another list.
bool limit_shaped(const PairLimitTrace& trace, std::uint64_t limit, std::uint64_t produced) {
  return trace.reached || (trace.core_limited && trace.core_results >= limit - produced);
}

}  // namespace
}  // namespace limited_parallel_hop_detail

Result<void, std::string> run_limited_parallel_hop(const PatternExecutor& executor,
                                                   const HopPlan& plan, const HopPairs& pairs,
                                                   VisitedSet& visited,
                                                   std::unordered_set<std::uint32_t>& seen,
                                                   ExtendedMatches<PatternMatch>& extended) {
  using namespace limited_parallel_hop_detail;
  const std::uint64_t limit = plan.limit.value_or(kUnlimited);
  // The ceiling is met while the lists are taken; the region only stops making matches past it.
  std::uint64_t ceiling =
      executor.ceiling ? executor.ceiling->ceiling + kHopCheckStride : kUnlimited;
  // Nor past the held-match limit, where the run gives up.
  if (plan.last && executor.held_match_limit) {
    ceiling = std::min(ceiling, *executor.held_match_limit + 1);
  }
  const HopRegionLimits limits{executor.deadline, executor.cancel, std::nullopt};
  tbb::enumerable_thread_specific<VisitedSet> worker_visited;
  const auto in_turn = [&](std::size_t i, std::uint64_t& produced) {
    return expand_hop_pair(executor, plan, pairs, i, visited, produced, &seen, &extended);
  };
  std::uint64_t produced = 0;
  std::size_t next = 0;
  std::size_t block = std::max<std::size_t>(executor.parallel_hop_frontier, 1);
  while (next < pairs.size() && produced < limit) {
    const std::size_t end = std::min(pairs.size(), next + block);
    const std::uint64_t before = produced;
    const std::uint64_t room = std::min(limit, ceiling) - std::min(produced, ceiling);
    std::vector<PairList> lists = run_hop_block<PairList>(
        limits, next, end, room,
        [&](std::size_t i) -> Result<PairList, std::string> {
          PairList list;
          std::uint64_t count = before;
          TARNEL_TRY(list.trace, expand_hop_pair(executor, plan, pairs, i, worker_visited.local(),
                                                 count, nullptr, &list.matches));
          return list;
        },
        [](const PairList& list) { return list.matches.size(); });
    std::size_t i = next;
    for (PairList& list : lists) {
      if (produced >= limit) break;
      if (limit_shaped(list.trace, limit, produced)) {
        // Made again in turn: the list made ahead is given back first, as it may be as long as
        // what the pair makes now.
        ExtendedMatches<PatternMatch>().swap(list.matches);
        TARNEL_TRY_VOID(in_turn(i, produced));
      } else {
        TARNEL_TRY_VOID(take_list(executor, plan, limit, list.matches, produced, seen, extended));
        ExtendedMatches<PatternMatch>().swap(list.matches);
      }
      ++i;
    }
    if (i < end && produced < limit) {
      if (auto error = hop_stop_error(executor)) return std::unexpected(std::move(*error));
      for (; i < end && produced < limit; ++i) TARNEL_TRY_VOID(in_turn(i, produced));
    }
    block = end;
    next = end;
  }
  return {};
}

}  // namespace tarnel::engine::cypher
