/*
 * Counts the matches of a subquery's patterns for one input row and returns the number as an
 * integer value. A pattern that meets a null ends the work at zero before anything is matched. A
 * lone pattern without a condition goes to a direct counter; every other shape folds its patterns
 * one after another into working rows, which the condition then thins out. Each pattern is matched
 * against the input row, not against the rows joined so far, so combining the patterns is left to
 * the join.
 */
#include "engine/graph/cypher/exec/subquery/count_subquery.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/match/hop_counts.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/storage/backend/backend.h"

namespace tarnel::engine::cypher {
namespace {

using CountResult = Result<std::uint64_t, EngineError>;

constexpr char kPatternStage[] = "COUNT subquery pattern";

Status<EngineError> check_final_count(const WorkBudget& budget, std::uint64_t count) {
  if (auto error = budget_check_count_subquery(budget, count)) {
    return std::unexpected(EngineError::execution(std::move(*error)));
  }
  return {};
}

Result<std::vector<PatternMatch>, EngineError> count_subquery_matches(
    const CypherExecutor& executor, const Pattern& pattern, const ResultRow& row) {
  const WorkBudget& budget = *executor.work_budget;
  std::optional<std::uint64_t> limit;
  // Adding 1 to the largest 64-bit value would wrap to a limit of 0, so that budget runs without a
  // limit, as does an unset one.
  if (budget.max_work_units && *budget.max_work_units < std::numeric_limits<std::uint64_t>::max()) {
    limit = *budget.max_work_units + 1;
  }
  TARNEL_TRY(std::vector<PatternMatch> matches,
             match_subquery_pattern(executor, pattern, row, kPatternStage, limit));
  // The one match beyond the budget exists only to be noticed here. With a budget of 100 the limit
  // is 101: 100 matches pass, while 101 become an error, so a cut-off list is not counted as if it
  // were complete.
  if (auto error = budget_check_work_units(budget, matches.size(), kPatternStage)) {
    return std::unexpected(EngineError::execution(std::move(*error)));
  }
  return matches;
}

CountResult count_single_pattern(const CypherExecutor& executor, const Pattern& pattern,
                                 const ResultRow& row) {
  const WorkBudget& budget = *executor.work_budget;
  if (executor.graph().backend.kind() != BackendKind::Mapped &&
      pattern_is_simple_hop(pattern.elements, row)) {
    auto counted = expand_one_hop_targets(executor, pattern.elements, row.node_bindings, false);
    if (!counted) return std::unexpected(EngineError::execution(std::move(counted).error()));
    // This tests the inner optional, not the number in it: a count of 0 is a final answer, while
    // an empty optional means no direct count was made and the full matcher below takes over.
    if (*counted) {
      TARNEL_TRY_VOID(check_final_count(budget, **counted));
      return **counted;
    }
  }
  TARNEL_TRY(const std::vector<PatternMatch> matches,
             count_subquery_matches(executor, pattern, row));
  // No join runs on this path, so matches that disagree with the row's own bindings are dropped
  // here.
  const auto n = static_cast<std::uint64_t>(std::count_if(
      matches.begin(), matches.end(),
      [&](const PatternMatch& match) { return row_compatible_with_match(row, match.bindings); }));
  TARNEL_TRY_VOID(check_final_count(budget, n));
  return n;
}

// Tracking is on when two relationship-bearing patterns that follow each other (single nodes
// between them ignored) share a group.
bool tracks_edges(const Expression::CountSubquery& count) {
  std::optional<std::uint64_t> previous;
  for (std::size_t i = 0; i < count.patterns.size(); ++i) {
    // A single node leaves the remembered group as it is. Relationship patterns in groups 1, 1
    // give true; groups 1, 2, 1 give false, because each is compared with the previous one only.
    if (count.patterns[i].elements.size() < 2) continue;
    const std::uint64_t group = pattern_group(count.pattern_groups, i);
    if (previous && *previous == group) return true;
    previous = group;
  }
  return false;
}

Result<std::vector<WorkingRow>, EngineError> count_subquery_rows(
    const CypherExecutor& executor, const Expression::CountSubquery& count, const ResultRow& row) {
  const bool tracking = tracks_edges(count);
  // The seed is the input row with no used edges, and the first join extends it. With no patterns
  // at all it stays alone and counts as one row.
  std::vector<WorkingRow> rows{WorkingRow{row, {}}};
  // Once no row is left, nothing can be extended, so the remaining patterns are not matched.
  for (std::size_t i = 0; i < count.patterns.size() && !rows.empty(); ++i) {
    if (tracking && i > 0 &&
        pattern_group(count.pattern_groups, i) != pattern_group(count.pattern_groups, i - 1)) {
      // Edges used in one group may be used again in the next. With groups 0, 0, 1 the lists are
      // emptied before the third pattern only.
      for (WorkingRow& working : rows) working.used_edges.clear();
    }
    TARNEL_TRY(const std::vector<PatternMatch> matches,
               count_subquery_matches(executor, count.patterns[i], row));
    TARNEL_TRY(rows, join_subquery_matches(rows, matches, tracking, executor.work_budget.get()));
  }
  return rows;
}

CountResult count_rows_where(const CypherExecutor& executor, const std::vector<WorkingRow>& rows,
                             const Predicate& where) {
  std::uint64_t counted = 0;
  for (const WorkingRow& working : rows) {
    TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, where, working.row));
    if (holds != TriBool::True) continue;
    // The check runs before the increment, so it sees the rows counted so far plus this one.
    if (auto error = budget_check_rows(*executor.work_budget, counted, 1, "COUNT subquery WHERE")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    ++counted;
  }
  return counted;
}

CountResult count_of(const CypherExecutor& executor, const Expression::CountSubquery& count,
                     const ResultRow& row) {
  const auto meets_null = [&](const Pattern& p) { return pattern_meets_null(p, row); };
  if (std::any_of(count.patterns.begin(), count.patterns.end(), meets_null)) return 0;
  if (!count.where_clause && count.patterns.size() == 1) {
    // The single-pattern counter makes the final check itself, since this return passes by the one
    // below.
    return count_single_pattern(executor, count.patterns.front(), row);
  }
  TARNEL_TRY(const std::vector<WorkingRow> rows, count_subquery_rows(executor, count, row));
  std::uint64_t n = rows.size();
  if (count.where_clause) {
    TARNEL_TRY(n, count_rows_where(executor, rows, **count.where_clause));
  }
  TARNEL_TRY_VOID(check_final_count(*executor.work_budget, n));
  return n;
}

}  // namespace

EvalResult evaluate_count_subquery(const CypherExecutor& executor,
                                   const Expression::CountSubquery& count, const ResultRow& row) {
  TARNEL_TRY(const std::uint64_t n, count_of(executor, count, row));
  return Value::int64(static_cast<std::int64_t>(n));
}

}  // namespace tarnel::engine::cypher
