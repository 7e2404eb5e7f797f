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
#include "engine/graph/cypher/exec/match/edge_between.h"
#include "engine/graph/cypher/exec/match/hop_expansion.h"
#include "engine/graph/cypher/exec/match/hop_match.h"
#include "engine/graph/cypher/exec/match/index_predicates.h"
#include "engine/graph/cypher/exec/match/pair_edge_filter.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::uint64_t kResultCheckStride = 1024;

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

// What one hop of the chain asks for.
struct HopPlan {
  const PreparedHop* prepared = nullptr;
  const EdgePattern* edge = nullptr;
  const NodePattern* target = nullptr;
  MatchHop emit;
  bool last = false;
  std::optional<std::uint64_t> limit;
  bool may_stop = false;         // variable-length only: the core may stop at the hop limit
  bool distinct_target = false;  // last hop whose target is the distinct-node variable
  // The next hop when it is a single hop into a node bound before it (the row's, or one this hop
  // or an earlier one binds): a cycle closing, or a pattern running into a bound node. A result
  // of this hop that no edge of the next hop's types joins to that node extends into nothing, so
  // it is dropped here instead of being built and carried into the next frontier; the next hop
  // still matches the edges themselves (their count, conditions, variables and uniqueness).
  const std::string* closing_variable = nullptr;
  std::optional<EdgeTest> closing_test;
  // The executor's pair filters whose second node this hop binds (or that the first hop meets
  // with both nodes bound already).
  struct PairTest {
    const PairEdgeFilter* filter = nullptr;
    EdgeTest test;
  };
  std::vector<PairTest> pair_tests;
};

// The node `name` stands for once the hop's result `t` extends `partial`: the row's, else the
// partial match's, else `t` when the hop's target is named so; none when it is not bound.
std::optional<std::uint32_t> node_after_hop(const PatternExecutor& executor, const HopPlan& plan,
                                            const PatternMatch& partial, std::uint32_t t,
                                            const std::string& name) {
  if (auto node = executor.row_node(name)) return node;
  for (const MatchBinding& binding : partial.bindings) {
    if (binding.name != name) continue;
    if (auto node = binding_node(binding.value)) return node;
  }
  if (plan.target->variable && *plan.target->variable == name) return t;
  return std::nullopt;
}

// Whether the hop's result `t` passes the pair filters the hop answers.
bool pair_tests_pass(const PatternExecutor& executor, const HopPlan& plan,
                     const PatternMatch& partial, std::uint32_t t) {
  for (const HopPlan::PairTest& pair : plan.pair_tests) {
    const auto near = node_after_hop(executor, plan, partial, t, pair.filter->near);
    const auto far = node_after_hop(executor, plan, partial, t, pair.filter->far);
    if (!near || !far) continue;
    if (pair.test.joins(*near, *far) != pair.filter->joined) return false;
  }
  return true;
}

// Plans the pair filters that hop `e` (the edge's index in `elements`) answers.
void plan_pair_tests(const PatternExecutor& executor, const std::vector<PatternElement>& elements,
                     std::size_t e, HopPlan& plan) {
  if (executor.pair_filters == nullptr) return;
  const auto bound_up_to = [&](const std::string& name, std::size_t last) {
    if (executor.row_node(name)) return true;
    for (std::size_t i = 0; i <= last && i < elements.size(); i += 2) {
      const NodePattern* node = elements[i].node();
      if (node != nullptr && node->variable && *node->variable == name) return true;
    }
    return false;
  };
  for (const PairEdgeFilter& filter : *executor.pair_filters) {
    const bool now = bound_up_to(filter.near, e + 1) && bound_up_to(filter.far, e + 1);
    const bool before = e > 1 && bound_up_to(filter.near, e - 1) && bound_up_to(filter.far, e - 1);
    if (now && !before) {
      plan.pair_tests.push_back(
          {&filter, EdgeTest(resolve(executor.graph->backend), filter.direction, filter.types)});
    }
  }
}

// Whether the node `t` that a hop reached can be joined to the node the next hop must end at; true
// when the plan has no such hop or the node is not bound after all.
bool closing_edge_exists(const PatternExecutor& executor, const HopPlan& plan,
                         const PatternMatch& partial, std::uint32_t t) {
  if (!plan.closing_test) return true;
  const auto far = node_after_hop(executor, plan, partial, t, *plan.closing_variable);
  if (!far) return true;
  return plan.closing_test->joins(t, *far);
}

// Plans the closing test of hop `e` (the edge's index in `elements`) when the hop after it goes
// back to a bound node.
void plan_closing_edge(const PatternExecutor& executor, const std::vector<PatternElement>& elements,
                       std::size_t e, HopPlan& plan) {
  if (e + 3 >= elements.size()) return;
  const EdgePattern* next = elements[e + 2].edge();
  const NodePattern* end = elements[e + 3].node();
  if (next == nullptr || end == nullptr || next->var_length || !end->variable) return;
  const std::string& name = *end->variable;
  bool bound = executor.row_node(name).has_value();
  for (std::size_t i = 0; i <= e + 1 && !bound; i += 2) {
    const NodePattern* node = elements[i].node();
    bound = node != nullptr && node->variable && *node->variable == name;
  }
  if (!bound) return;
  plan.closing_variable = &name;
  plan.closing_test.emplace(resolve(executor.graph->backend), next->direction,
                            pattern_label_keys(*next));
}

// Whether an emitted result survives the variable filters of the hop.
bool target_agrees(const PatternExecutor& executor, const HopPlan& plan,
                   const PatternMatch& partial, std::uint32_t t) {
  if (!plan.target->variable) return true;
  const std::string& name = *plan.target->variable;
  if (auto bound = executor.row_node(name); bound && *bound != t) return false;
  for (const MatchBinding& binding : partial.bindings) {
    if (binding.name != name) continue;
    if (auto node = binding_node(binding.value)) return *node == t;
  }
  return true;
}

// The per-pair work of a hop: core expansion, edge reuse and variable filters, emission. With
// `seen` (the sequential hop), the distinct-node filter too. `produced` counts the hop's matches.
// Without `out` the matches are only counted: nothing is held, so the ceiling is the caller's.
Result<void, std::string> expand_pair(const PatternExecutor& executor, const HopPlan& plan,
                                      const PatternMatch& partial, std::uint32_t end,
                                      VisitedSet& visited, std::uint64_t& produced,
                                      std::unordered_set<std::uint32_t>* seen,
                                      ExtendedMatches<PatternMatch>* out) {
  const std::optional<std::uint32_t> prebound =
      matcher_prebound_node(executor, *plan.target, partial.bindings);
  const bool single = !plan.edge->var_length;
  const bool may_stop = single || (plan.may_stop && !prebound);
  // An edge test drops results after the core has made them: a core stopped at the hop's limit
  // would leave the results behind a dropped one unseen, and the hop would end short of the limit
  // with matches lost.
  const bool tested = plan.closing_test.has_value() || !plan.pair_tests.empty();
  const bool limited = plan.limit.has_value() && may_stop && !tested;
  const std::uint64_t remaining =
      plan.limit ? (*plan.limit > produced ? *plan.limit - produced : 0) : 0;
  auto results = match_prepared_hop(*plan.prepared, end, limited, remaining, prebound, visited);
  if (!results) return std::unexpected(std::move(results).error());
  for (const auto& [t, value] : *results) {
    if (match_reuses_edge(partial, value)) continue;
    if (plan.limit && produced >= *plan.limit) break;
    if (!target_agrees(executor, plan, partial, t)) continue;
    if (!closing_edge_exists(executor, plan, partial, t)) continue;
    if (!pair_tests_pass(executor, plan, partial, t)) continue;
    if (seen != nullptr && plan.distinct_target) {
      if (executor.exclude_nodes != nullptr && executor.exclude_nodes->contains(t)) continue;
      if (!seen->insert(t).second) continue;
    }
    if (out != nullptr)
      out->emplace_back(matcher_emit_match(executor, partial, plan.emit, value, t), t);
    ++produced;
    if (produced % kResultCheckStride == 0) {
      if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      if (out != nullptr && executor.ceiling && produced > executor.ceiling->ceiling) {
        return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, produced));
      }
    }
  }
  return {};
}

// Start candidates from the source lists of a typed outgoing first edge on mapped and disk graphs,
// those of them that carry the first node's labels when it has some: a node without such an edge
// starts no match, and the lists name fewer nodes than a label does when the type is rarer than
// the label. None when the shape or the backend does not allow it.
std::optional<std::vector<std::uint32_t>> edge_driven_candidates(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements,
    std::optional<std::uint64_t> start_limit) {
  if (elements.size() < 2) return std::nullopt;
  const NodePattern& first = *elements[0].node();
  if (first.variable && executor.row_node(*first.variable)) return std::nullopt;
  if (first.properties || !first.label_params.empty()) return std::nullopt;
  if (first.node_type && first.node_type->starts_with('$')) return std::nullopt;
  const EdgePattern* edge = elements[1].edge();
  if (edge == nullptr || edge->var_length || edge->direction != PatternDirection::Outgoing) {
    return std::nullopt;
  }
  const ConnectionTypeKeys keys = pattern_label_keys(*edge);
  if (keys.kind == ConnectionTypeKeys::Kind::Any) return std::nullopt;
  const GraphBackend& backend = resolve(executor.graph->backend);
  if (backend.kind() != BackendKind::Mapped && backend.kind() != BackendKind::Disk) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> all;
  for (const InternedKey key : keys.keys) {
    auto sources = connection_type_sources(*executor.graph, key, start_limit);
    if (!sources) return std::nullopt;
    if (start_limit && sources->size() >= *start_limit) executor.retry_needed = true;
    all.insert(all.end(), sources->begin(), sources->end());
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (first.node_type || first.alt_labels || !first.extra_labels.empty()) {
    std::erase_if(all, [&](std::uint32_t node) {
      return !node_carries_pattern_labels(*executor.graph, node, first);
    });
  }
  return all;
}

// Whether the hop binds an edge or a path that later hops must not reuse.
bool hop_binds_edge_or_path(const HopPlan& plan) {
  return plan.edge->variable || plan.emit.path_name != nullptr ||
         (!plan.edge->var_length && plan.edge->needs_path_info);
}

// Keeps the first partial match per end node.
void reduce_by_end_node(Frontier& frontier) {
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
        if (start != nullptr) initial = matcher_start_match(executor, *start, end);
        auto done = expand_pair(executor, plan, start != nullptr ? initial : partial, end,
                                visited.local(), produced, nullptr, &pair_out);
        if (!done) return std::unexpected(std::move(done).error());
        return pair_out;
      });
  if (!out) return out;
  if (executor.ceiling && out->size() > executor.ceiling->ceiling) {
    return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, out->size()));
  }
  if (plan.distinct_target) {
    // As the sequential hop: nodes the caller already produced are skipped, then the first
    // result per end node is kept.
    std::unordered_set<std::uint32_t> seen;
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
  HopRegionLimits limits{executor.deadline, executor.cancel, std::nullopt};
  return run_hop_count<PatternMatch>(
      limits, std::span<const PatternMatch>(frontier.matches),
      std::span<const std::uint32_t>(frontier.ends),
      [&](const PatternMatch& partial, std::uint32_t end) -> Result<std::uint64_t, std::string> {
        std::uint64_t produced = 0;
        PatternMatch initial;
        if (start != nullptr) initial = matcher_start_match(executor, *start, end);
        auto done = expand_pair(executor, plan, start != nullptr ? initial : partial, end,
                                visited.local(), produced, nullptr, nullptr);
        if (!done) return std::unexpected(std::move(done).error());
        return produced;
      });
}

// What a run gives back: its matches, or only their number when the last hop counted them.
struct ChainOutcome {
  PatternMatches matches;
  std::uint64_t counted = 0;
};

Result<ChainOutcome, std::string> run_chain(const PatternExecutor& executor,
                                            const std::vector<PatternElement>& elements,
                                            PatternRunMode mode, bool count_last);

}  // namespace

Result<PatternMatches, std::string> run_pattern(const PatternExecutor& executor,
                                                const std::vector<PatternElement>& elements,
                                                PatternRunMode mode) {
  TARNEL_TRY(ChainOutcome outcome, run_chain(executor, elements, mode, false));
  return std::move(outcome.matches);
}

Result<std::uint64_t, std::string> count_pattern_matches(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements) {
  TARNEL_TRY(const ChainOutcome outcome,
             run_chain(executor, elements, PatternRunMode::Complete, true));
  return outcome.counted;
}

namespace {

Result<ChainOutcome, std::string> run_chain(const PatternExecutor& executor,
                                            const std::vector<PatternElement>& elements,
                                            PatternRunMode mode, bool count_last) {
  const std::size_t n = elements.size();
  if (n == 0) return ChainOutcome{};
  const NodePattern* first = elements[0].node();
  if (first == nullptr) return std::unexpected(std::string(kPatternMustStartWithNode));
  const auto scope = arena_begin_read(executor.graph->backend);
  const std::optional<std::uint64_t> m = executor.max_matches;
  const bool limited_mode = mode == PatternRunMode::Limited;

  std::optional<std::uint64_t> start_limit;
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
    if (n > 1) executor.retry_needed = true;
    candidates.resize(static_cast<std::size_t>(*start_limit));
  }

  if (n == 1) {
    if (count_last) return ChainOutcome{{}, candidates.size()};
    PatternMatches out;
    out.reserve(candidates.size());
    for (const std::uint32_t node : candidates) {
      out.push_back(matcher_start_match(executor, *first, node));
    }
    return ChainOutcome{std::move(out), 0};
  }

  // With a match limit the first hop builds a start node's initial match only when its turn comes.
  const bool lazy_first_hop = m.has_value();
  // A first hop that runs on the query pool leaves the start matches to its workers: the frontier
  // then holds blank matches beside the start nodes.
  const bool blank_first_hop = !m && candidates.size() >= kParallelHopFrontier;
  Frontier frontier;
  if (blank_first_hop) {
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
  bool bound_edge_or_path = false;
  VisitedSet visited;

  for (std::size_t e = 1; e < n; e += 2) {
    if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
    const EdgePattern* edge = elements[e].edge();
    if (edge == nullptr) return std::unexpected(std::string(kExpectedEdgeAfterNode));
    if (e + 1 == n) return std::unexpected(std::string(kEdgeNeedsTargetNode));
    const NodePattern* target = elements[e + 1].node();
    if (target == nullptr) return std::unexpected(std::string(kExpectedNodeAfterEdge));

    const PreparedHop prepared(executor, *edge, *target);
    HopPlan plan;
    plan.prepared = &prepared;
    plan.edge = edge;
    plan.target = target;
    plan.last = e + 2 >= n;
    std::string path_name;
    if (edge->var_length && !edge->variable && edge->needs_path_info) {
      path_name = fmt::format("__anon_vlpath_{}", e + 1);
    }
    plan.emit = MatchHop{edge, target, path_name.empty() ? nullptr : &path_name,
                         !edge->var_length && edge->needs_path_info};
    if (plan.last) {
      plan.limit = m;
    } else if (limited_mode && m) {
      plan.limit = std::max<std::uint64_t>(1'000, saturating_times(50, *m));
    }
    plan.may_stop = !bound_edge_or_path && !(target->variable && executor.distinct_node_var &&
                                             *target->variable == *executor.distinct_node_var);
    plan.distinct_target = plan.last && target->variable && executor.distinct_node_var &&
                           *target->variable == *executor.distinct_node_var;
    plan_closing_edge(executor, elements, e, plan);
    plan_pair_tests(executor, elements, e, plan);

    const std::size_t pairs = lazy_first_hop && e == 1 ? candidates.size() : frontier.size();
    if (count_last && plan.last) {
      // Only the number of the last hop's results is asked for: none of them is built.
      std::uint64_t counted = 0;
      if (pairs >= kParallelHopFrontier) {
        TARNEL_TRY(counted, parallel_hop_count(executor, plan, frontier,
                                               blank_first_hop && e == 1 ? first : nullptr));
      } else {
        for (std::size_t i = 0; i < pairs; ++i) {
          TARNEL_TRY_VOID(expand_pair(executor, plan, frontier.matches[i], frontier.ends[i],
                                      visited, counted, nullptr, nullptr));
        }
      }
      if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      return ChainOutcome{{}, counted};
    }
    ExtendedMatches<PatternMatch> extended;
    if (!m && pairs >= kParallelHopFrontier) {
      auto out =
          parallel_hop(executor, plan, frontier, blank_first_hop && e == 1 ? first : nullptr);
      if (!out) return std::unexpected(std::move(out).error());
      extended = std::move(*out);
    } else {
      std::uint64_t produced = 0;
      for (std::size_t i = 0; i < pairs; ++i) {
        if (plan.limit && produced >= *plan.limit) break;
        const bool lazy = lazy_first_hop && e == 1;
        const std::uint32_t end = lazy ? candidates[i] : frontier.ends[i];
        PatternMatch initial;
        if (lazy) initial = matcher_start_match(executor, *first, end);
        const PatternMatch& partial = lazy ? initial : frontier.matches[i];
        auto done =
            expand_pair(executor, plan, partial, end, visited, produced, &distinct_seen, &extended);
        if (!done) return std::unexpected(std::move(done).error());
      }
    }

    const std::uint64_t produced = extended.size();
    if (plan.limit && !plan.last && produced >= *plan.limit) executor.retry_needed = true;
    if (executor.ceiling && produced > executor.ceiling->ceiling) {
      return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, produced));
    }
    if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
    if (plan.limit && produced > *plan.limit)
      extended.resize(static_cast<std::size_t>(*plan.limit));

    bound_edge_or_path = bound_edge_or_path || hop_binds_edge_or_path(plan);
    Frontier next;
    next.matches.reserve(extended.size());
    next.ends.reserve(extended.size());
    for (auto& [match, end] : extended) next.push(std::move(match), end);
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
  executor.retry_needed = false;
  auto first = run_pattern(executor, elements, PatternRunMode::Limited);
  if (!first) return first;
  if (executor.max_matches && first->size() < *executor.max_matches &&
      executor.retry_needed.exchange(false)) {
    return run_pattern(executor, elements, PatternRunMode::Complete);
  }
  return first;
}

}  // namespace tarnel::engine::cypher
