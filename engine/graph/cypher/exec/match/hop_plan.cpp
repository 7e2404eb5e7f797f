#include "engine/graph/cypher/exec/match/hop_plan.h"

#include <algorithm>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/match/connection_types.h"
#include "engine/graph/cypher/exec/match/hop_walk.h"
#include "engine/graph/cypher/exec/match/pair_edge_filter.h"
#include "engine/graph/cypher/exec/match/pattern_labels.h"
#include "engine/graph/cypher/exec/query_stop.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/query_timeout.h"

namespace tarnel::engine::cypher {
namespace hop_plan_detail {
namespace {

// Matches a pair makes under a held-match limit between two additions to the run's tally.
constexpr std::uint64_t kHeldMadeFlush = 256;

std::optional<std::string> stop_error(const PatternExecutor& executor) {
  return stop_condition_error(executor.deadline, executor.cancel, kQueryTimedOut);
}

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

// Whether the node `t` that a hop reached can be joined to the node the next hop must end at; true
// when the plan has no such hop or the node is not bound after all.
bool closing_edge_exists(const PatternExecutor& executor, const HopPlan& plan,
                         const PatternMatch& partial, std::uint32_t t) {
  if (!plan.closing_test) return true;
  const auto far = node_after_hop(executor, plan, partial, t, *plan.closing_variable);
  if (!far) return true;
  return plan.closing_test->joins(t, *far);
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

// Whether a result that reached `t` is one of the hop's matches: the target's variable agrees, the
// closing edge exists, the pair's tests pass, and under a distinct target `t` is new (and kept).
bool result_admitted(const PatternExecutor& executor, const HopPlan& plan,
                     const PatternMatch& partial, std::uint32_t t,
                     std::unordered_set<std::uint32_t>* seen) {
  if (!target_agrees(executor, plan, partial, t)) return false;
  if (!closing_edge_exists(executor, plan, partial, t)) return false;
  if (!pair_tests_pass(executor, plan, partial, t)) return false;
  if (seen != nullptr && plan.distinct_target) {
    if (executor.exclude_nodes != nullptr && executor.exclude_nodes->contains(t)) return false;
    if (!seen->insert(t).second) return false;
  }
  return true;
}

// `expand_pair` of a single hop whose matches are only counted: each result is tested as the
// hop finds it, and none is listed.
Result<PairLimitTrace, std::string> count_single_hop(const PatternExecutor& executor,
                                                     const HopPlan& plan,
                                                     const PatternMatch& partial, std::uint32_t end,
                                                     std::optional<std::uint32_t> prebound,
                                                     std::uint64_t& produced,
                                                     std::unordered_set<std::uint32_t>* seen) {
  PairLimitTrace trace;
  if (plan.prepared->matches_nothing) return trace;
  std::optional<std::string> failure;
  TARNEL_TRY_VOID(hop_detail::visit_single_hop(
      *plan.prepared->context, end, prebound, [&](std::uint32_t t, BindingValue&& value) {
        ++trace.core_results;
        if (match_reuses_edge(partial, value)) return false;
        if (plan.limit && produced >= *plan.limit) return true;
        if (!result_admitted(executor, plan, partial, t, seen)) return false;
        ++produced;
        if (produced % kHopCheckStride == 0) {
          if (auto error = stop_error(executor)) {
            failure = std::move(*error);
            return true;
          }
        }
        return false;
      }));
  if (failure) return std::unexpected(std::move(*failure));
  trace.reached = plan.limit && produced >= *plan.limit;
  return trace;
}

}  // namespace
}  // namespace hop_plan_detail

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

bool hop_binds_edge_or_path(const HopPlan& plan) {
  return plan.edge->variable || plan.emit.path_name != nullptr ||
         (!plan.edge->var_length && plan.edge->needs_path_info);
}

Result<PairLimitTrace, std::string> expand_pair(const PatternExecutor& executor,
                                                const HopPlan& plan, const PatternMatch& partial,
                                                std::uint32_t end, VisitedSet& visited,
                                                std::uint64_t& produced,
                                                std::unordered_set<std::uint32_t>* seen,
                                                ExtendedMatches<PatternMatch>* out) {
  using namespace hop_plan_detail;
  const std::optional<std::uint32_t> prebound =
      matcher_prebound_node(executor, *plan.target, partial.bindings);
  const bool single = !plan.edge->var_length;
  const bool may_stop = single || (plan.may_stop && !prebound);
  // An edge test drops results after the core has made them: a core stopped at the hop's limit
  // would leave the results behind a dropped one unseen, and the hop would end short of the limit
  // with matches lost.
  const bool tested = plan.closing_test.has_value() || !plan.pair_tests.empty();
  PairLimitTrace trace;
  if (out == nullptr && single) {
    return count_single_hop(executor, plan, partial, end, prebound, produced, seen);
  }
  trace.core_limited = plan.limit.has_value() && may_stop && !tested;
  const std::uint64_t remaining =
      plan.limit ? (*plan.limit > produced ? *plan.limit - produced : 0) : 0;
  if (out == nullptr && plan.prepared->enumerates_paths && !match_holds_edges(partial)) {
    // Only counted walks, from a match no result can share an edge with: the results' ends are
    // all that the tests below read.
    TARNEL_TRY(const std::vector<std::uint32_t> ends,
               match_prepared_hop_ends(*plan.prepared, end, trace.core_limited, remaining, prebound,
                                       visited));
    trace.core_results = ends.size();
    for (const std::uint32_t t : ends) {
      if (plan.limit && produced >= *plan.limit) break;
      if (!result_admitted(executor, plan, partial, t, seen)) continue;
      ++produced;
      if (produced % kHopCheckStride == 0) {
        if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      }
    }
    trace.reached = plan.limit && produced >= *plan.limit;
    return trace;
  }
  // Under a held-match limit the core makes no more results than the limit leaves room for: as
  // many as that, and the run gives up (some might be dropped below, but it only counts instead).
  std::uint64_t core_limit = remaining;
  bool held_cut = false;
  if (out != nullptr && plan.last && executor.held_match_limit && trace.core_limited) {
    const std::uint64_t held = *executor.held_match_limit;
    const std::uint64_t room = held >= produced ? held - produced + 1 : 1;
    if (room < core_limit) {
      core_limit = room;
      held_cut = true;
    }
  }
  auto results =
      match_prepared_hop(*plan.prepared, end, trace.core_limited, core_limit, prebound, visited);
  if (!results) return std::unexpected(std::move(results).error());
  if (held_cut && results->size() >= core_limit) {
    return std::unexpected(std::string(kHeldMatchLimitPassed));
  }
  trace.core_results = results->size();
  // A list of the pair's own takes every result unless a test or a bound node drops some: made
  // to size, it leaves no spare room behind while the matches are held.
  if (out != nullptr && out->empty() && !prebound && !tested && !plan.distinct_target) {
    out->reserve(plan.limit ? std::min<std::uint64_t>(results->size(), remaining)
                            : results->size());
  }
  std::uint64_t made = 0;
  for (auto& [t, value] : *results) {
    if (match_reuses_edge(partial, value)) continue;
    if (plan.limit && produced >= *plan.limit) break;
    if (!result_admitted(executor, plan, partial, t, seen)) continue;
    if (out != nullptr)
      out->emplace_back(matcher_emit_match(executor, partial, plan.emit, std::move(value), t), t);
    ++produced;
    if (out != nullptr && plan.last && executor.held_match_limit) {
      const std::uint64_t held = *executor.held_match_limit;
      if (produced > held) return std::unexpected(std::string(kHeldMatchLimitPassed));
      if (++made % kHeldMadeFlush == 0 &&
          executor.held_matches_made.fetch_add(kHeldMadeFlush, std::memory_order_relaxed) +
                  kHeldMadeFlush >
              2 * held) {
        return std::unexpected(std::string(kHeldMatchLimitPassed));
      }
    }
    if (produced % kHopCheckStride == 0) {
      if (auto error = stop_error(executor)) return std::unexpected(std::move(*error));
      if (out != nullptr && executor.ceiling && produced > executor.ceiling->ceiling) {
        return std::unexpected(format_materialization_ceiling_error(*executor.ceiling, produced));
      }
    }
  }
  trace.reached = plan.limit && produced >= *plan.limit;
  return trace;
}

Status<std::string> visit_single_hop_results(const PatternExecutor& executor, const HopPlan& plan,
                                             const PatternMatch& partial, std::uint32_t end,
                                             const SingleHopTake& take) {
  using namespace hop_plan_detail;
  if (plan.prepared->matches_nothing) return {};
  const std::optional<std::uint32_t> prebound =
      matcher_prebound_node(executor, *plan.target, partial.bindings);
  std::uint64_t results = 0;
  std::optional<std::string> failure;
  TARNEL_TRY_VOID(hop_detail::visit_single_hop(
      *plan.prepared->context, end, prebound, [&](std::uint32_t t, BindingValue&& value) {
        if (match_reuses_edge(partial, value)) return false;
        if (!result_admitted(executor, plan, partial, t, nullptr)) return false;
        if (++results % kHopCheckStride == 0) {
          if (auto error = stop_error(executor)) {
            failure = std::move(*error);
            return true;
          }
        }
        return take(t, value);
      }));
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

Result<PairLimitTrace, std::string> expand_hop_pair(const PatternExecutor& executor,
                                                    const HopPlan& plan, const HopPairs& pairs,
                                                    std::size_t i, VisitedSet& visited,
                                                    std::uint64_t& produced,
                                                    std::unordered_set<std::uint32_t>* seen,
                                                    ExtendedMatches<PatternMatch>* out) {
  const std::uint32_t end = pairs.ends[i];
  if (pairs.lazy_start == nullptr) {
    return expand_pair(executor, plan, pairs.matches[i], end, visited, produced, seen, out);
  }
  const PatternMatch initial = matcher_start_match(executor, *pairs.lazy_start, end);
  return expand_pair(executor, plan, initial, end, visited, produced, seen, out);
}

}  // namespace tarnel::engine::cypher
