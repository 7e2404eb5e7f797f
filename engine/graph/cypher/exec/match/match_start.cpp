#include "engine/graph/cypher/exec/match/match_start.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/match_paths.h"
#include "engine/graph/cypher/exec/match/match_row_bindings.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/match/node_row_condition.h"
#include "engine/graph/cypher/exec/match/pair_edge_filter.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"
#include "engine/graph/cypher/exec/where/row_filter.h"

namespace tarnel::engine::cypher {
namespace {

constexpr std::size_t kSeenReserveCap = 10'000;

std::optional<std::uint32_t> hinted_node(const PatternMatch& match, const std::string& name) {
  for (const MatchBinding& binding : match.bindings) {
    if (binding.name == name) return binding_node(binding.value);
  }
  return std::nullopt;
}

// Whether every edge of the chain is a single hop: the matcher then refuses a run past the budget
// only at its last hop, with one match past it, as counting finds.
bool single_hops_only(const std::vector<PatternElement>& elements) {
  return std::none_of(elements.begin(), elements.end(), [](const PatternElement& element) {
    const EdgePattern* edge = element.edge();
    return edge != nullptr && edge->var_length;
  });
}

// A start under a caller that keeps only `kept.limit` of its rows: the matches are counted without
// being built, against the budget as the general path holds them; then, without a `filter`, only
// the first ones are matched again and built; with one, the matches are handed over one at a
// time and each is made a row and tested, only the kept rows staying. The rest are counted in
// `kept.unbuilt`, and a `limit_hint` ends the rows as it ends them there. Every count within the
// budget passes the row checks as the general path's rows would, and a row's test fails the run
// as it would there. None when the run holds more than the safety ceiling without a budget, for
// the general path to refuse as it does.
Result<std::optional<std::vector<ResultRow>>, EngineError> start_rows_counting_the_rest(
    const CypherExecutor& executor, const MatchClause& clause, std::size_t pattern_index,
    const ResultRow& anchors, const std::vector<PairEdgeFilter>* pair_filters,
    const Predicate* filter, std::optional<std::uint64_t> limit_hint, KeptRows& kept) {
  const std::vector<PatternElement>& elements = clause.patterns[pattern_index].elements;
  const WorkBudget& budget = *executor.work_budget;
  const std::uint64_t allowed = budget.max_work_units ? *budget.max_work_units : kSafetyCeiling;

  PatternExecutor counting;
  fill_pattern_executor(executor, counting, &anchors, "MATCH expansion");
  counting.pair_filters = pair_filters;
  if (allowed < std::numeric_limits<std::uint64_t>::max()) counting.count_limit = allowed + 1;
  if (filter == nullptr && limit_hint &&
      (!counting.count_limit || *limit_hint < *counting.count_limit)) {
    counting.count_limit = limit_hint;
  }
  auto counted = count_pattern_matches(counting, elements);
  if (!counted) return std::unexpected(EngineError::execution(std::move(counted).error()));
  // The count may pass its limit (a start without hops counts every candidate).
  if (filter == nullptr && limit_hint) *counted = std::min(*counted, *limit_hint);
  if (*counted > allowed) {
    // The general path stops one match past the budget and refuses with that figure.
    if (!budget.max_work_units) return std::optional<std::vector<ResultRow>>();
    return std::unexpected(
        EngineError::execution(*budget_check_work_units(budget, allowed + 1, "MATCH expansion")));
  }

  PatternExecutor record;
  fill_pattern_executor(executor, record, &anchors, "MATCH expansion");
  record.pair_filters = pair_filters;
  std::vector<ResultRow> rows;
  const auto make_row = [&](const PatternMatch& match) {
    ResultRow row;
    row_bind_match(row, match);
    bind_pattern_paths(executor.graph(), clause, pattern_index, &match, row);
    return row;
  };
  if (filter == nullptr) {
    const std::uint64_t built = std::min(*counted, kept.limit);
    if (built != 0) {
      record.max_matches = built;
      auto matches = execute_pattern_with_fallback(record, elements);
      if (!matches) return std::unexpected(EngineError::execution(std::move(matches).error()));
      rows.reserve(matches->size());
      for (std::size_t i = 0; i < matches->size(); ++i) {
        if (auto stop = check_deadline_or_cancel(executor, i)) {
          return std::unexpected(EngineError::execution(std::move(*stop)));
        }
        rows.push_back(make_row((*matches)[i]));
      }
    }
    kept.unbuilt = *counted - rows.size();
    return std::optional<std::vector<ResultRow>>(std::move(rows));
  }

  if (limit_hint && *limit_hint == 0) return std::optional<std::vector<ResultRow>>(std::move(rows));
  const RowFilter test(*filter);
  std::optional<EngineError> failure;
  std::uint64_t seen = 0;
  std::uint64_t unbuilt = 0;
  auto visited = visit_pattern_matches(record, elements, [&](PatternMatch&& match) {
    if (auto stop = check_deadline_or_cancel(executor, seen++)) {
      failure = EngineError::execution(std::move(*stop));
      return true;
    }
    ResultRow row = make_row(match);
    auto keep = test.keeps(executor, row);
    if (!keep) {
      failure = std::move(keep).error();
      return true;
    }
    if (!*keep) return false;
    if (rows.size() < kept.limit) {
      rows.push_back(std::move(row));
    } else {
      ++unbuilt;
    }
    return limit_hint && rows.size() + unbuilt >= *limit_hint;
  });
  if (!visited) return std::unexpected(EngineError::execution(std::move(visited).error()));
  if (failure) return std::unexpected(std::move(*failure));
  kept.unbuilt = unbuilt;
  return std::optional<std::vector<ResultRow>>(std::move(rows));
}

}  // namespace

namespace match_start_detail {
namespace {

// The share of the budget that a variable-length pattern's matches may reach before the run
// counts them instead: such a pattern often has many times the budget's matches, and a budget's
// worth of them held at once takes a gigabyte.
constexpr std::uint64_t kHeldShareOfBudget = 4;

// The held-match limit of a start run whose matches the budget refuses past `match_limit`: set
// when the limit is the budget's own, no hint drops matches and a hop is of variable length.
std::optional<std::uint64_t> held_match_limit(const WorkBudget& budget,
                                              std::optional<std::uint64_t> match_limit,
                                              const std::optional<std::string>& hinted,
                                              const std::vector<PatternElement>& elements) {
  const auto& max = budget.max_work_units;
  if (!max || *max == std::numeric_limits<std::uint64_t>::max() || hinted) return std::nullopt;
  if (!match_limit || *match_limit != *max + 1) return std::nullopt;
  if (single_hops_only(elements)) return std::nullopt;
  return *max / kHeldShareOfBudget;
}

// The pattern's matches, counted up to one past the budget `max`, as the run of `record` would
// make them.
Result<std::uint64_t, std::string> count_up_to_refusal(const CypherExecutor& executor,
                                                       const PatternExecutor& record,
                                                       const std::vector<PatternElement>& elements,
                                                       std::uint64_t max) {
  PatternExecutor counter;
  fill_pattern_executor(executor, counter, record.row, record.work_operation);
  counter.pair_filters = record.pair_filters;
  counter.count_limit = max + 1;
  return count_pattern_matches(counter, elements);
}

}  // namespace
}  // namespace match_start_detail

void fill_pattern_executor(const CypherExecutor& executor, PatternExecutor& record,
                           const ResultRow* row, std::string_view ceiling_label) {
  record.graph = &executor.graph();
  record.row = row;
  record.params = &executor.params();
  record.deadline = executor.deadline;
  record.cancel = executor.cancel;
  record.parallel = executor.parallel;
  record.node_refs_only = true;
  record.ceiling = materialization_ceiling_for(*executor.work_budget, ceiling_label);
  record.work_budget = executor.work_budget.get();
  record.work_operation = std::string(ceiling_label);
  record.refuses_matches_past_budget = true;
}

Result<std::optional<std::vector<ResultRow>>, EngineError> execute_match_start(
    const CypherExecutor& executor, const MatchClause& clause, std::size_t pattern_index,
    std::optional<std::uint64_t> match_limit, std::optional<std::uint64_t> limit_hint,
    const Predicate* predicate, const std::optional<std::string>& hinted, KeptRows* kept) {
  const Pattern& pattern = clause.patterns[pattern_index];
  const WorkBudget& budget = *executor.work_budget;

  ResultRow anchors;
  if (auto merged = merge_node_anchors(clause.node_anchors, anchors.node_bindings)) {
    anchors.node_bindings = std::move(*merged);
  }
  PatternExecutor record;
  fill_pattern_executor(executor, record, &anchors, "MATCH expansion");
  record.max_matches = match_limit;
  record.distinct_node_var = hinted;
  // The WHERE's edge tests between two of the pattern's nodes run in the matcher; the rest of it
  // filters the rows below.
  std::optional<PairEdgeSplit> split;
  if (predicate != nullptr) split = split_pair_edge_filters(*predicate, pattern.elements);
  if (split) {
    record.pair_filters = &split->filters;
    predicate = split->rest ? &*split->rest : nullptr;
  }
  if (kept != nullptr && !hinted && single_hops_only(pattern.elements)) {
    TARNEL_TRY(auto rows, start_rows_counting_the_rest(executor, clause, pattern_index, anchors,
                                                       split ? &split->filters : nullptr,
                                                       predicate, limit_hint, *kept));
    if (rows) return rows;
  }
  record.held_match_limit =
      match_start_detail::held_match_limit(budget, match_limit, hinted, pattern.elements);
  auto matches = execute_pattern_with_fallback(record, pattern.elements);
  if (!matches && record.held_match_limit && matches.error() == kHeldMatchLimitPassed) {
    // Counted first: past the budget the run is refused as it would be once it held them all.
    const std::uint64_t max = *budget.max_work_units;
    auto counted =
        match_start_detail::count_up_to_refusal(executor, record, pattern.elements, max);
    if (!counted) return std::unexpected(EngineError::execution(std::move(counted).error()));
    if (*counted > max) {
      return std::unexpected(
          EngineError::execution(*budget_check_work_units(budget, max + 1, "MATCH expansion")));
    }
    record.held_match_limit.reset();
    matches = execute_pattern_with_fallback(record, pattern.elements);
  }
  if (!matches) return std::unexpected(EngineError::execution(std::move(matches).error()));
  if (auto error = budget_check_work_units(budget, matches->size(), "MATCH expansion")) {
    return std::unexpected(EngineError::execution(std::move(*error)));
  }

  std::optional<RowFilter> filter;
  std::optional<NodeRowCondition> row_condition;
  if (predicate != nullptr) {
    filter.emplace(*predicate);
    row_condition.emplace(executor.graph(), pattern, *predicate);
  }
  std::unordered_set<std::uint32_t> seen;
  if (hinted) seen.reserve(std::min(matches->size(), kSeenReserveCap));
  std::vector<ResultRow> rows;
  if (kept != nullptr) kept->unbuilt = 0;
  if (hinted || predicate == nullptr) {
    std::size_t room = matches->size();
    if (limit_hint && *limit_hint < room) room = static_cast<std::size_t>(*limit_hint);
    if (kept != nullptr && kept->limit < room) room = static_cast<std::size_t>(kept->limit);
    rows.reserve(room);
  }
  // The rows made so far, built or only counted.
  auto produced = [&] { return rows.size() + (kept != nullptr ? kept->unbuilt : 0); };
  for (std::size_t i = 0; i < matches->size(); ++i) {
    if (limit_hint && produced() >= *limit_hint) break;
    if (auto stop = check_deadline_or_cancel(executor, i)) {
      return std::unexpected(EngineError::execution(std::move(*stop)));
    }
    const PatternMatch& match = (*matches)[i];
    std::optional<std::uint32_t> node;
    if (hinted) {
      node = hinted_node(match, *hinted);
      if (node && seen.contains(*node)) continue;
    }
    const std::optional<bool> decided = row_condition ? row_condition->decide(match) : std::nullopt;
    if (decided && !*decided) {
      if (hinted) return std::optional<std::vector<ResultRow>>();
      continue;
    }
    ResultRow row;
    row_bind_match(row, match);
    bind_pattern_paths(executor.graph(), clause, pattern_index, &match, row);
    if (filter && !decided) {
      TARNEL_TRY(const bool keep, filter->keeps(executor, row));
      if (!keep) {
        if (hinted) return std::optional<std::vector<ResultRow>>();
        continue;
      }
    }
    if (node) seen.insert(*node);
    if (auto error = budget_check_rows(budget, produced(), 1, "MATCH")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    if (kept != nullptr && rows.size() >= kept->limit) {
      ++kept->unbuilt;
    } else {
      rows.push_back(std::move(row));
    }
    if (limit_hint && produced() >= *limit_hint) break;
  }
  return std::optional<std::vector<ResultRow>>(std::move(rows));
}

}  // namespace tarnel::engine::cypher
