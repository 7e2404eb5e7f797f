#include "engine/graph/cypher/exec/fused/match_start_count.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/fused_count_emit.h"
#include "engine/graph/cypher/exec/fused/single_count_result.h"
#include "engine/graph/cypher/exec/match/bound_start_join.h"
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

// For a projection of counts alone, each item's kind: count(*) (true), or count(v) of a variable
// that the clause's pattern binds past its first node (false), which every match binds and a row
// an OPTIONAL MATCH keeps without a match leaves null. None when an item is anything else.
std::optional<std::vector<bool>> row_counts(const ReturnClause& projection,
                                            const MatchClause& clause) {
  if (projection.items.empty() || projection.distinct || projection.having ||
      projection.group_limit_hint) {
    return std::nullopt;
  }
  const std::vector<PatternElement>& elements = clause.patterns.front().elements;
  const auto bound_past_start = [&](const std::string& name) {
    const NodePattern* first = elements.front().node();
    if (first != nullptr && first->variable && *first->variable == name) return false;
    return std::any_of(elements.begin() + 1, elements.end(), [&](const PatternElement& element) {
      if (const NodePattern* node = element.node()) return node->variable == name;
      const EdgePattern* edge = element.edge();
      return edge != nullptr && edge->variable == name;
    });
  };
  std::vector<bool> stars;
  for (const ReturnItem& item : projection.items) {
    const auto* call = item.expression.as<Expression::FunctionCall>();
    if (call == nullptr || call->name != "count" || call->distinct || call->args.size() != 1) {
      return std::nullopt;
    }
    const Expression& argument = call->args.front();
    if (argument.is<Expression::Star>()) {
      stars.push_back(true);
      continue;
    }
    const auto* variable = argument.as<Expression::Variable>();
    if (variable == nullptr || !bound_past_start(variable->name)) return std::nullopt;
    stars.push_back(false);
  }
  return stars;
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

std::optional<RowSetResult> count_continued_match(const CypherExecutor& executor,
                                                  std::span<const Clause> clauses,
                                                  std::span<const ResultRow> incoming) {
  using namespace match_start_count;
  if (clauses.size() < 2) return std::nullopt;
  const MatchClause* match = nullptr;
  if (const auto* m = clauses[0].as<Clause::Match>()) match = &m->clause;
  const auto* optional = clauses[0].as<Clause::OptionalMatch>();
  if (optional != nullptr) match = &optional->clause;
  if (match == nullptr || match->patterns.size() != 1 || !match->path_assignments.empty() ||
      match->limit_hint || match->distinct_node_hint) {
    return std::nullopt;
  }
  const auto restated = [&](const Predicate& predicate) {
    return where_restates_pattern(predicate, match->patterns, executor.params());
  };
  if (match->where_clause && !restated(match->where_clause->predicate)) return std::nullopt;
  std::size_t at = 1;
  if (const auto* where = clauses[1].as<Clause::Where>()) {
    if (optional != nullptr || !restated(where->clause.predicate)) return std::nullopt;
    at = 2;
  }
  if (at + 1 != clauses.size()) return std::nullopt;
  const auto* projection = clauses[at].as<Clause::Return>();
  if (projection == nullptr) return std::nullopt;
  const std::optional<std::vector<bool>> stars = row_counts(projection->clause, *match);
  if (!stars) return std::nullopt;
  auto counted = count_from_far_end(
      executor, *match, incoming, optional != nullptr ? "OPTIONAL MATCH expansion" : "MATCH join");
  if (!counted) return std::unexpected(std::move(counted).error());
  if (!*counted) return std::nullopt;
  // An OPTIONAL MATCH keeps a row without matches as one row whose pattern variables are null.
  std::uint64_t rows = (*counted)->matches;
  if (optional != nullptr && __builtin_add_overflow(rows, (*counted)->unmatched_rows, &rows)) {
    return std::nullopt;
  }
  // Past the budget the rows are left to the general path, which refuses them as it makes them.
  if (rows > rows_allowed(*executor.work_budget)) return std::nullopt;
  const ReturnClause& items = projection->clause;
  RowSet out;
  ResultRow row;
  row.projected = projected_with_capacity(items.items.size());
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    const std::string column = return_item_name(items.items[i]);
    bindings_insert_value(row.projected, column,
                          fused_count_value((*stars)[i] ? rows : (*counted)->matches));
    out.columns.push_back(column);
  }
  out.rows.push_back(std::move(row));
  return out;
}

}  // namespace tarnel::engine::cypher
