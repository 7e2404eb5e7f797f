/*
 * Runs one pattern chain over the graph by choosing start nodes and then widening a list of
 * partial matches hop by hop. The public calls differ only in how they call `run_chain`: they ask
 * for built matches, a total, totals by end node, or matches handed to a taker. Each hop gets its
 * own plan with limits and edge tests, and its results become the partial matches of the next hop.
 * Cuts that may lose matches raise the shared `retry_needed` flag, which
 * `execute_pattern_with_fallback` clears before its first run and reads after it to decide on a
 * second.
 */
#include "engine/graph/cypher/exec/match/matcher.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <limits>
#include <span>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/counted_last_hops.h"
#include "engine/graph/cypher/exec/match/edge_between.h"
#include "engine/graph/cypher/exec/match/edgeless_starts.h"
#include "engine/graph/cypher/exec/match/hop_expansion.h"
#include "engine/graph/cypher/exec/match/hop_match.h"
#include "engine/graph/cypher/exec/match/hop_plan.h"
#include "engine/graph/cypher/exec/match/index_predicates.h"
#include "engine/graph/cypher/exec/match/limited_parallel_hop.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {
namespace {

// Clamps to the largest 64-bit value on overflow, so a huge match limit becomes a huge cut and
// never wraps round to a small one that would drop matches.
std::uint64_t saturating_times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

std::optional<std::string> stop_error(const PatternExecutor& executor) {
  return stop_condition_error(executor.deadline, executor.cancel, kQueryTimedOut);
}

// The frontier: partial matches and the node each currently ends at, in order.
struct Frontier {
  // The two vectors run in parallel: `matches[i]` ends at node `ends[i]`, so both must grow and
  // shrink together. Nodes are kept apart so that a hop can take them as one contiguous span.
  std::vector<PatternMatch> matches;
  std::vector<std::uint32_t> ends;

  [[nodiscard]] std::size_t size() const { return ends.size(); }
  void push(PatternMatch match, std::uint32_t end) {
    matches.push_back(std::move(match));
    ends.push_back(end);
  }
  void truncate(std::size_t n) {
    if (ends.size() <= n) return;
    matches.resize(n);
    ends.resize(n);
  }
};

// Start candidates from the source lists of a typed outgoing first edge on mapped and disk graphs,
// those of them that carry the first node's labels when it has some: a node without such an edge
// starts no match, and the lists name fewer nodes than a label does when the type is rarer than
// the label. None when the shape or the backend does not allow it.
std::optional<std::vector<std::uint32_t>> edge_driven_candidates(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements,
    std::optional<std::uint64_t> start_limit) {
  // A chain of a single node has no edge to start from, and its matches are all nodes the scan
  // finds, with or without edges.
  if (elements.size() < 2) return std::nullopt;
  const NodePattern& first = *elements[0].node();
  // A start variable the row already binds allows one node only. The source lists know nothing of
  // the row, so this case goes to the scan.
  if (first.variable && executor.row_node(*first.variable)) return std::nullopt;
  // Only plain labels are tested further down. Property conditions and labels given through
  // parameters would go unchecked here, so such patterns are left to the scan.
  if (first.properties || !first.label_params.empty()) return std::nullopt;
  if (first.node_type && first.node_type->starts_with('$')) return std::nullopt;
  const EdgePattern* edge = elements[1].edge();
  if (edge == nullptr || edge->var_length || edge->direction != PatternDirection::Outgoing) {
    return std::nullopt;
  }
  const ConnectionTypeKeys keys = pattern_label_keys(*edge);
  // Without a named type there is no key whose source list could be read.
  if (keys.kind == ConnectionTypeKeys::Kind::Any) return std::nullopt;
  const GraphBackend& backend = resolve(executor.graph->backend);
  if (backend.kind() != BackendKind::Mapped && backend.kind() != BackendKind::Disk) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> all;
  for (const InternedKey key : keys.keys) {
    auto sources = connection_type_sources(*executor.graph, key, start_limit);
    // One type without a list gives up the whole attempt: a union of the other lists would miss
    // the starts that have only this type.
    if (!sources) return std::nullopt;
    // A list as long as the limit may have been cut there, and the label filter below can shrink
    // it further. The flag is raised even when the list happened to end exactly at the limit,
    // which costs at most a second run.
    if (start_limit && sources->size() >= *start_limit) executor.retry_needed = true;
    all.insert(all.end(), sources->begin(), sources->end());
  }
  // A node with edges of two of the types stands in both lists and would otherwise start its
  // matches twice. Lists {3, 7} and {7, 9} become 3, 7, 9. Sorting must come first because
  // `std::unique` removes only adjacent repeats.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (first.node_type || first.alt_labels || !first.extra_labels.empty()) {
    std::erase_if(all, [&](std::uint32_t node) {
      return !node_carries_pattern_labels(*executor.graph, node, first);
    });
  }
  return all;
}

// Keeps the first partial match per end node.
void reduce_by_end_node(Frontier& frontier) {
  // Walks the frontier in order, so the earliest partial match for a node survives and the order
  // of the rest is kept: ends 4, 9, 4 leave the first two entries.
  std::unordered_set<std::uint32_t> ends;
  Frontier kept;
  for (std::size_t i = 0; i < frontier.size(); ++i) {
    if (ends.insert(frontier.ends[i]).second) {
      kept.push(std::move(frontier.matches[i]), frontier.ends[i]);
    }
  }
  frontier = std::move(kept);
}

// A hop on the query pool: every pair's work, each worker with its own visited set. With `start`,
// the frontier's matches are blank and each worker builds the start node's match of that node
// pattern itself.
Result<ExtendedMatches<PatternMatch>, std::string> parallel_hop(const PatternExecutor& executor,
                                                                const HopPlan& plan,
                                                                const Frontier& frontier,
                                                                const NodePattern* start) {
  // Each pool thread gets its own set from `local()` and reuses it for the pairs it handles, so
  // workers never write to the same one.
  tbb::enumerable_thread_specific<VisitedSet> visited;
  HopRegionLimits limits{executor.deadline, executor.cancel, executor.ceiling};
  auto out = run_hop_expansion<PatternMatch>(
      limits, std::span<const PatternMatch>(frontier.matches),
      std::span<const std::uint32_t>(frontier.ends),
      [&](const PatternMatch& partial,
          std::uint32_t end) -> Result<ExtendedMatches<PatternMatch>, std::string> {
        ExtendedMatches<PatternMatch> pair_out;
        std::uint64_t produced = 0;
        PatternMatch initial;
        // The frontier's match is blank in this case, so the start match has to be built from the
        // end node before the pair is expanded.
        if (start != nullptr) initial = matcher_start_match(executor, *start, end);
        // The null argument is the set of end nodes already seen: workers cannot share one, so
        // repeats across pairs are removed after the region, in frontier order.
        auto done = expand_pair(executor, plan, start != nullptr ? initial : partial, end,
                                visited.local(), produced, nullptr, &pair_out);
        if (!done) return std::unexpected(std::move(done).error());
        return pair_out;
      });
  if (!out) return out;
  // The ceiling is held against the whole result before the distinct step, so results that step
  // would remove still count towards it.
  if (executor.ceiling && out->size() > executor.ceiling->ceiling) {
    return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, out->size()));
  }
  if (plan.distinct_target) {
    // As the sequential hop: nodes the caller already produced are skipped, then the first
    // result per end node is kept.
    std::unordered_set<std::uint32_t> seen;
    // With entries ending at 5, 8, 5 and node 8 excluded, only the first entry for 5 is kept. The
    // outcome does not depend on which worker finished first.
    ExtendedMatches<PatternMatch> kept;
    for (auto& entry : *out) {
      if (executor.exclude_nodes != nullptr && executor.exclude_nodes->contains(entry.second)) {
        continue;
      }
      if (seen.insert(entry.second).second) kept.push_back(std::move(entry));
    }
    *out = std::move(kept);
  }
  return out;
}

// As `parallel_hop` for a last hop whose results are only counted.
Result<std::uint64_t, std::string> parallel_hop_count(const PatternExecutor& executor,
                                                      const HopPlan& plan, const Frontier& frontier,
                                                      const NodePattern* start) {
  tbb::enumerable_thread_specific<VisitedSet> visited;
  // No ceiling is passed, because it bounds matches held in memory and this hop builds none. The
  // hop's own limit goes to `run_hop_count` instead.
  HopRegionLimits limits{executor.deadline, executor.cancel, std::nullopt};
  return run_hop_count<PatternMatch>(
      limits, plan.limit, std::span<const PatternMatch>(frontier.matches),
      std::span<const std::uint32_t>(frontier.ends),
      [&](const PatternMatch& partial, std::uint32_t end) -> Result<std::uint64_t, std::string> {
        std::uint64_t produced = 0;
        PatternMatch initial;
        if (start != nullptr) initial = matcher_start_match(executor, *start, end);
        // With no output list, `expand_pair` only raises `produced`. The counter starts at zero
        // for each pair, so the value returned is that pair's share of the total.
        auto done = expand_pair(executor, plan, start != nullptr ? initial : partial, end,
                                visited.local(), produced, nullptr, nullptr);
        if (!done) return std::unexpected(std::move(done).error());
        return produced;
      });
}

// What a run gives back: its matches, or only their number when the last hop counted them.
struct ChainOutcome {
  // Left empty by the counting runs, and also when a taker or a per-node count received the
  // results.
  PatternMatches matches;
  std::uint64_t counted = 0;
};

// With `by_end` (and `count_last`), the last hop's results are counted into it by the node they
// end at.
Result<ChainOutcome, std::string> run_chain(const PatternExecutor& executor,
                                            const std::vector<PatternElement>& elements,
                                            PatternRunMode mode, bool count_last,
                                            const MatchTaker* take = nullptr,
                                            EndCounts* by_end = nullptr);

}  // namespace

Result<PatternMatches, std::string> run_pattern(const PatternExecutor& executor,
                                                const std::vector<PatternElement>& elements,
                                                PatternRunMode mode) {
  // Not const, so that the matches can be moved out instead of copied.
  TARNEL_TRY(ChainOutcome outcome, run_chain(executor, elements, mode, false));
  return std::move(outcome.matches);
}

Result<std::uint64_t, std::string> count_pattern_matches(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements) {
  // Runs in Complete mode because a total taken after start nodes or middle results were cut would
  // be too small.
  TARNEL_TRY(const ChainOutcome outcome,
             run_chain(executor, elements, PatternRunMode::Complete, true));
  return outcome.counted;
}

Result<std::unordered_map<std::uint32_t, std::uint64_t>, std::string> count_pattern_matches_by_end(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements) {
  EndCounts counts;
  // The outcome itself is dropped: the numbers arrive in `counts` through the pointer, and its
  // `counted` stays zero on this path.
  TARNEL_TRY_VOID(run_chain(executor, elements, PatternRunMode::Complete, true, nullptr, &counts));
  return counts;
}

Status<std::string> visit_pattern_matches(const PatternExecutor& executor,
                                          const std::vector<PatternElement>& elements,
                                          const MatchTaker& take) {
  // A taker that stops the run early is no failure: the chain returns normally and the caller gets
  // success.
  TARNEL_TRY_VOID(run_chain(executor, elements, PatternRunMode::Complete, false, &take));
  return {};
}

namespace {

Result<ChainOutcome, std::string> run_chain(const PatternExecutor& executor,
                                            const std::vector<PatternElement>& elements,
                                            PatternRunMode mode, bool count_last,
                                            const MatchTaker* take, EndCounts* by_end) {
  const std::size_t n = elements.size();
  // An empty pattern gives no matches and no error, while one that starts with an edge is refused
  // below.
  if (n == 0) return ChainOutcome{};
  const NodePattern* first = elements[0].node();
  if (first == nullptr) return std::unexpected(std::string(kPatternMustStartWithNode));
  const auto scope = arena_begin_read(executor.graph->backend);
  const std::optional<std::uint64_t> m = executor.max_matches;
  const bool limited_mode = mode == PatternRunMode::Limited;

  std::optional<std::uint64_t> start_limit;
  // For a single node each candidate is a match, so cutting at m is exact in both modes. Longer
  // chains are cut only in Limited mode: m = 3 allows 1,000 starts and m = 20 allows 2,000, since
  // many starts may lead to no match.
  if (n == 1) {
    start_limit = m;
  } else if (limited_mode && m) {
    start_limit = std::max<std::uint64_t>(1'000, saturating_times(100, *m));
  }

  std::vector<std::uint32_t> candidates;
  if (auto driven = edge_driven_candidates(executor, elements, start_limit)) {
    candidates = std::move(*driven);
  } else {
    auto scanned = scan_index_predicates(pattern_scan_context(executor), *first);
    if (!scanned) return std::unexpected(std::move(scanned).error());
    candidates = std::move(*scanned);
  }
  if (start_limit && candidates.size() > *start_limit) {
    // A single node pattern needs no second run: the cut there is the match limit itself, so
    // nothing that was asked for is lost.
    if (n > 1) executor.retry_needed = true;
    candidates.resize(static_cast<std::size_t>(*start_limit));
  }
  // Comes after the cut, so the start limit applies to the candidates as they were found, before
  // this step has looked at them.
  TARNEL_TRY_VOID(drop_edgeless_starts(executor, elements, candidates));

  if (n == 1) {
    // Each remaining candidate is exactly one match, so the size of the list is the answer and
    // nothing is built.
    if (count_last) return ChainOutcome{{}, candidates.size()};
    if (take != nullptr) {
      for (const std::uint32_t node : candidates) {
        if ((*take)(matcher_start_match(executor, *first, node))) break;
      }
      return ChainOutcome{};
    }
    PatternMatches out;
    out.reserve(candidates.size());
    for (const std::uint32_t node : candidates) {
      out.push_back(matcher_start_match(executor, *first, node));
    }
    return ChainOutcome{std::move(out), 0};
  }

  // With a match limit, or when a taker takes the matches of a first hop that is the last, the
  // first hop builds a start node's initial match only when its turn comes.
  const bool lazy_first_hop = m.has_value() || (take != nullptr && n == 3);
  // A first hop that runs on the query pool leaves the start matches to its workers: the frontier
  // then holds blank matches beside the start nodes.
  const std::size_t pool_from = executor.parallel_hop_frontier;
  // Never true together with `lazy_first_hop`. In the lazy case the frontier stays empty and the
  // first hop reads `candidates` in its place.
  const bool blank_first_hop = !lazy_first_hop && candidates.size() >= pool_from;
  Frontier frontier;
  if (blank_first_hop) {
    // Both vectors need the same length because the pool takes them as paired spans, so
    // placeholders stand beside the real nodes.
    frontier.matches.resize(candidates.size());
    frontier.ends = candidates;
  } else if (!lazy_first_hop) {
    frontier.matches.reserve(candidates.size());
    frontier.ends.reserve(candidates.size());
    for (const std::uint32_t node : candidates) {
      frontier.push(matcher_start_match(executor, *first, node), node);
    }
  }

  std::vector<std::string_view> node_variables;
  // True for a chain such as (a)-->(b)-->(a). Partial matches at the same node may then hold
  // different values for the variable that a later hop must meet, so they cannot be merged by end
  // node.
  bool repeated_variable = false;
  for (const PatternElement& element : elements) {
    const NodePattern* node = element.node();
    if (node == nullptr || !node->variable) continue;
    if (std::find(node_variables.begin(), node_variables.end(), *node->variable) !=
        node_variables.end()) {
      repeated_variable = true;
    }
    node_variables.push_back(*node->variable);
  }

  std::unordered_set<std::uint32_t> distinct_seen;
  if (executor.distinct_node_var) distinct_seen.reserve(candidates.size());
  // Describes the hops already finished. It is updated after each hop and captured by reference,
  // so `fill_plan` sees its value at the moment of the call.
  bool bound_edge_or_path = false;
  VisitedSet visited;

  // The plan of the hop whose edge stands at `e`, for `prepared`; `path_name` holds the name of
  // an anonymous path the hop binds.
  const auto fill_plan = [&](HopPlan& plan, const PreparedHop& prepared, std::size_t e,
                             std::string& path_name) {
    const EdgePattern* edge = elements[e].edge();
    const NodePattern* target = elements[e + 1].node();
    // The plan stores addresses, of `prepared` here and of `path_name` below, so both objects must
    // outlive it and stay where they are.
    plan.prepared = &prepared;
    plan.edge = edge;
    plan.target = target;
    // With five elements the edges stand at 1 and 3: 1 + 2 is less than 5, while 3 + 2 reaches it
    // and marks the last hop.
    plan.last = e + 2 >= n;
    if (edge->var_length && !edge->variable && edge->needs_path_info) {
      // Built from the position of the target node, so each such hop in a chain has its own name:
      // an edge at position 3 gives `__anon_vlpath_4`.
      path_name = fmt::format("__anon_vlpath_{}", e + 1);
    }
    plan.emit = MatchHop{edge, target, path_name.empty() ? nullptr : &path_name,
                         !edge->var_length && edge->needs_path_info};
    // The last hop may use the exact limit, as its results are the matches. A middle hop gets
    // slack in Limited mode, since later hops can reject results: m = 30 allows 1,500. In Complete
    // mode a middle hop has no limit.
    if (plan.last) {
      plan.limit = count_last && executor.count_limit ? executor.count_limit : m;
    } else if (limited_mode && m) {
      plan.limit = std::max<std::uint64_t>(1'000, saturating_times(50, *m));
    }
    plan.may_stop = !bound_edge_or_path && !(target->variable && executor.distinct_node_var &&
                                             *target->variable == *executor.distinct_node_var);
    // Set for the last hop only, and only when its target is the variable whose nodes are wanted
    // once.
    plan.distinct_target = plan.last && target->variable && executor.distinct_node_var &&
                           *target->variable == *executor.distinct_node_var;
    // These two steps add the edge tests to the plan, and run once its edge, target, limit and
    // flags are in place.
    plan_closing_edge(executor, elements, e, plan);
    plan_pair_tests(executor, elements, e, plan);
  };

  // Edges stand at odd positions and nodes at even ones. The shape is checked as the loop reaches
  // each hop, so a malformed tail is reported only after the hops before it have run.
  for (std::size_t e = 1; e < n; e += 2) {
    if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
    const EdgePattern* edge = elements[e].edge();
    if (edge == nullptr) return std::unexpected(std::string(kExpectedEdgeAfterNode));
    // Must come before the target is read, since a chain ending in an edge has no element at `e +
    // 1`.
    if (e + 1 == n) return std::unexpected(std::string(kEdgeNeedsTargetNode));
    const NodePattern* target = elements[e + 1].node();
    if (target == nullptr) return std::unexpected(std::string(kExpectedNodeAfterEdge));

    const PreparedHop prepared(executor, *edge, *target);
    HopPlan plan;
    std::string path_name;
    fill_plan(plan, prepared, e, path_name);

    if (by_end != nullptr && plan.last) {
      // On the first hop the frontier may be empty or hold blank matches. The start nodes are then
      // passed with the first node pattern in place of built matches.
      const bool lazy = (lazy_first_hop || blank_first_hop) && e == 1;
      const HopPairs hop_pairs{
          lazy ? std::span<const PatternMatch>() : std::span<const PatternMatch>(frontier.matches),
          lazy ? std::span<const std::uint32_t>(candidates)
               : std::span<const std::uint32_t>(frontier.ends),
          lazy ? first : nullptr};
      TARNEL_TRY_VOID(count_last_hop_by_target(executor, plan, hop_pairs, *by_end));
      // Checked once more after the work, so that a run stopped during the count reports the stop
      // and does not pass off a partial count as complete.
      if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      return ChainOutcome{};
    }
    // Being past the first hop means the frontier holds real matches. With seven elements this is
    // the hop at 3, followed by the last at 5. A limit on this hop rules the shortcut out.
    if (count_last && by_end == nullptr && e > 1 && e + 4 == n && !edge->var_length &&
        !plan.limit) {
      // The hop before the last, both counted: when the last hop's results follow from the node
      // it starts at, this hop's results are weighed by them instead of being built.
      const EdgePattern* last_edge = elements[e + 2].edge();
      const NodePattern* last_target = elements[e + 3].node();
      if (last_edge != nullptr && last_target != nullptr) {
        const PreparedHop last_prepared(executor, *last_edge, *last_target);
        HopPlan last;
        std::string last_path_name;
        fill_plan(last, last_prepared, e + 2, last_path_name);
        // If this hop ends at node 7 twice and at node 9 once, and the last hop gives 3 results
        // from 7 and 4 from 9, the total is 2 * 3 + 4 = 10. When the test fails, the hop is
        // expanded in the ordinary way below.
        if (last_hop_counts_by_end(executor, last, elements, e + 2)) {
          TARNEL_TRY(const std::uint64_t counted,
                     count_last_two_hops(executor, plan, last, frontier.matches, frontier.ends));
          if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
          return ChainOutcome{{}, counted};
        }
      }
    }

    const std::size_t pairs = lazy_first_hop && e == 1 ? candidates.size() : frontier.size();
    if (count_last && plan.last) {
      // Only the number of the last hop's results is asked for: none of them is built.
      std::uint64_t counted = 0;
      // The shortcut is not tried on the first hop, whose frontier may be blank. Otherwise the
      // size of the frontier decides between the pool and this thread.
      if (e > 1 && last_hop_counts_by_end(executor, plan, elements, e)) {
        TARNEL_TRY(counted, count_last_hop_by_end(executor, plan, frontier.matches, frontier.ends));
      } else if (pairs >= pool_from) {
        TARNEL_TRY(counted, parallel_hop_count(executor, plan, frontier,
                                               blank_first_hop && e == 1 ? first : nullptr));
      } else {
        for (std::size_t i = 0; i < pairs; ++i) {
          // `counted` carries on from pair to pair, so the limit applies to the total and pairs
          // after it are not visited.
          if (plan.limit && counted >= *plan.limit) break;
          TARNEL_TRY_VOID(expand_pair(executor, plan, frontier.matches[i], frontier.ends[i],
                                      visited, counted, nullptr, nullptr));
        }
      }
      if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      return ChainOutcome{{}, counted};
    }
    // A hop whose limit is below the pool's frontier size is likely to reach it within a block:
    // it stays on the calling thread.
    const bool pooled = pairs >= pool_from && (!plan.limit || *plan.limit >= pool_from);
    const bool lazy = lazy_first_hop && e == 1;
    const HopPairs hop_pairs{
        lazy ? std::span<const PatternMatch>() : std::span<const PatternMatch>(frontier.matches),
        lazy ? candidates : frontier.ends, lazy ? first : nullptr};
    if (take != nullptr && plan.last) {
      // Each pair's matches go to the taker as they are made, on this thread: none is listed.
      std::uint64_t produced = 0;
      ExtendedMatches<PatternMatch> made;
      for (std::size_t i = 0; i < pairs; ++i) {
        // Emptied for each pair, so the list never holds more than one pair's matches.
        made.clear();
        TARNEL_TRY_VOID(
            expand_hop_pair(executor, plan, hop_pairs, i, visited, produced, nullptr, &made));
        for (auto& entry : made) {
          // Ends the run at once, leaving the rest of this pair and the later pairs untouched.
          if ((*take)(std::move(entry.first))) return ChainOutcome{};
        }
      }
      if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      return ChainOutcome{};
    }
    ExtendedMatches<PatternMatch> extended;
    // `parallel_hop` reads the frontier directly, which a match limit leaves empty on the first
    // hop. Limited hops therefore take the other branches, where `hop_pairs` supplies the
    // candidates. A taker's lazy first hop has already returned above.
    if (!m && pooled) {
      auto out =
          parallel_hop(executor, plan, frontier, blank_first_hop && e == 1 ? first : nullptr);
      if (!out) return std::unexpected(std::move(out).error());
      extended = std::move(*out);
    } else if (pooled) {
      TARNEL_TRY_VOID(
          run_limited_parallel_hop(executor, plan, hop_pairs, visited, distinct_seen, extended));
    } else {
      std::uint64_t produced = 0;
      for (std::size_t i = 0; i < pairs; ++i) {
        // Tested between pairs, with `produced` running over the whole hop, so no new pair is
        // begun once the limit is reached.
        if (plan.limit && produced >= *plan.limit) break;
        TARNEL_TRY_VOID(expand_hop_pair(executor, plan, hop_pairs, i, visited, produced,
                                        &distinct_seen, &extended));
      }
    }

    const std::uint64_t produced = extended.size();
    // Reaching the limit in a middle hop may have hidden partial matches that would have led to
    // results. On the last hop it only means that enough matches were found.
    if (plan.limit && !plan.last && produced >= *plan.limit) executor.retry_needed = true;
    if (executor.ceiling && produced > executor.ceiling->ceiling) {
      return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, produced));
    }
    if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
    // Follows the ceiling check, which therefore sees the number before this cut. The cut keeps
    // the earliest results, in match order.
    if (plan.limit && produced > *plan.limit)
      extended.resize(static_cast<std::size_t>(*plan.limit));
    if (plan.last && executor.refuses_matches_past_budget && executor.work_budget != nullptr) {
      // The caller refuses these matches as they are: refused here, before they are copied once
      // more into its list.
      if (auto error = budget_check_work_units(*executor.work_budget, extended.size(),
                                               executor.work_operation)) {
        return std::unexpected(std::move(*error));
      }
    }

    // Has to precede the reduction below, which must know whether this hop itself bound an edge or
    // path.
    bound_edge_or_path = bound_edge_or_path || hop_binds_edge_or_path(plan);
    Frontier next;
    next.matches.reserve(extended.size());
    next.ends.reserve(extended.size());
    for (auto& [match, end] : extended) next.push(std::move(match), end);
    // Partial matches at one node are merged only under a distinct variable, at an unnamed node
    // before the last hop. A bound edge or path, or a repeated variable, makes them differ in more
    // than their route, so either one forbids it.
    if (!repeated_variable && !bound_edge_or_path && !plan.last && executor.distinct_node_var &&
        !target->variable) {
      reduce_by_end_node(next);
    }
    frontier = std::move(next);
  }
  return ChainOutcome{std::move(frontier.matches), 0};
}

}  // namespace

Result<PatternMatches, std::string> execute_pattern_with_fallback(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements) {
  // The flag lives in the executor record and may still be up from an earlier pattern, which would
  // cause a needless second run.
  executor.retry_needed = false;
  auto first = run_pattern(executor, elements, PatternRunMode::Limited);
  if (!first) return first;
  // With m = 10, four matches and a raised flag, the chain runs again in Complete mode. Ten
  // matches are enough even if something was cut, and without a limit nothing was. `exchange`
  // lowers the flag as it reads it.
  if (executor.max_matches && first->size() < *executor.max_matches &&
      executor.retry_needed.exchange(false)) {
    // Starts from the beginning and replaces the first result instead of adding to it, so no match
    // appears twice.
    return run_pattern(executor, elements, PatternRunMode::Complete);
  }
  return first;
}

}  // namespace tarnel::engine::cypher
