#include "engine/graph/cypher/exec/fused/match_start_count.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/single_count_result.h"
#include "engine/graph/cypher/exec/match/match_row_bindings.h"
#include "engine/graph/cypher/exec/match/match_start.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/match/pair_edge_filter.h"
#include "engine/graph/cypher/exec/work_budget.h"
#include "engine/graph/cypher/optimizer/simplification/where_pushdown.h"
#include "engine/graph/cypher/parser/column_name.h"

namespace tarnel::engine::cypher {
namespace match_start_count {
namespace {

// Whether every match of the clause's one pattern becomes exactly one row.
bool one_row_per_match(const MatchClause& clause) {
  return clause.patterns.size() == 1 && !clause.patterns.front().elements.empty() &&
         clause.path_assignments.empty() && !clause.limit_hint && !clause.distinct_node_hint &&
         !clause.where_clause;
}

// Whether the projection is count(*) alone, so that its one row holds the number of input rows.
bool counts_rows(const ReturnClause& projection) {
  if (projection.items.size() != 1 || projection.distinct || projection.having ||
      projection.group_limit_hint) {
    return false;
  }
  const auto* call = projection.items.front().expression.as<Expression::FunctionCall>();
  return call != nullptr && call->name == "count" && !call->distinct && call->args.size() == 1 &&
         call->args.front().is<Expression::Star>();
}

// The most rows the general path holds without failing for size.
std::uint64_t rows_allowed(const WorkBudget& budget) {
  return budget.max_work_units ? *budget.max_work_units : kSafetyCeiling;
}

}  // namespace
}  // namespace match_start_count

std::optional<RowSetResult> count_match_start(const CypherExecutor& executor,
                                              std::span<const Clause> clauses,
                                              const Predicate* predicate) {
  using namespace match_start_count;
  if (clauses.size() < 2) return std::nullopt;
  const auto* match = clauses[0].as<Clause::Match>();
  const bool filtered = clauses[1].is<Clause::Where>();
  if (match == nullptr || filtered != (predicate != nullptr)) return std::nullopt;
  const std::size_t at = filtered ? 2 : 1;
  if (at + 1 != clauses.size()) return std::nullopt;
  const auto* projection = clauses[at].as<Clause::Return>();
  if (projection == nullptr || !counts_rows(projection->clause)) return std::nullopt;
  const MatchClause& clause = match->clause;
  if (!one_row_per_match(clause)) return std::nullopt;
  const std::vector<PatternElement>& elements = clause.patterns.front().elements;

  // A WHERE that the pattern's own conditions already say (what the pushdown left behind) tests
  // nothing more.
  if (predicate != nullptr &&
      where_restates_pattern(*predicate, clause.patterns, executor.params())) {
    predicate = nullptr;
  }
  std::optional<PairEdgeSplit> split;
  if (predicate != nullptr) {
    split = split_pair_edge_filters(*predicate, elements);
    if (!split || split->rest) return std::nullopt;
  }
  ResultRow anchors;
  if (auto merged = merge_node_anchors(clause.node_anchors, anchors.node_bindings)) {
    anchors.node_bindings = std::move(*merged);
  }
  PatternExecutor record;
  fill_pattern_executor(executor, record, &anchors, "MATCH expansion");
  if (split) record.pair_filters = &split->filters;
  // A count past what the general path may hold is not needed: that path gives its refusal.
  const WorkBudget& budget = *executor.work_budget;
  const std::uint64_t allowed = rows_allowed(budget);
  if (allowed < std::numeric_limits<std::uint64_t>::max()) record.count_limit = allowed + 1;
  auto counted = count_pattern_matches(record, elements);
  if (!counted) return std::unexpected(EngineError::execution(std::move(counted).error()));
  if (*counted > allowed) {
    // The general path stops at one match past the budget and refuses with that figure; it
    // would hold all those matches first.
    if (!budget.max_work_units) return std::nullopt;
    return std::unexpected(
        EngineError::execution(*budget_check_work_units(budget, allowed + 1, "MATCH expansion")));
  }
  return single_count_result(return_item_name(projection->clause.items.front()), *counted);
}

}  // namespace tarnel::engine::cypher
