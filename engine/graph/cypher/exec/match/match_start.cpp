#include "engine/graph/cypher/exec/match/match_start.h"

#include <algorithm>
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

}  // namespace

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
  auto matches = execute_pattern_with_fallback(record, pattern.elements);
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
