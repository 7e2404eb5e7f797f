/*
 * Joins each incoming row with the matches of the clause's patterns, and falls back to the row
 * itself with Null entries when nothing survives. The run object picks one of three routes to a
 * row's matches: the general MATCH for a shortest path, a set of matches made once from the far
 * end, or the matcher run per row and pattern. All three feed the same WHERE filter and the same
 * Null fallback. Rows are checked against the budget before they are added, and the first error
 * ends the run.
 */
#include "engine/graph/cypher/exec/match/optional_match.h"

#include <limits>
#include <utility>
#include <vector>

#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/expression/evaluate_predicate.h"
#include "engine/graph/cypher/exec/match/bound_start_join.h"
#include "engine/graph/cypher/exec/match/match_execution.h"
#include "engine/graph/cypher/exec/match/match_paths.h"
#include "engine/graph/cypher/exec/match/match_row_bindings.h"
#include "engine/graph/cypher/exec/match/match_start.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/match/row_conditions.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"

namespace tarnel::engine::cypher {
namespace {

// Keeps, in order, the rows for which the folded WHERE holds.
Status<EngineError> keep_passing(const CypherExecutor& executor, const Predicate& where,
                                 std::vector<ResultRow>& rows) {
  // Compacts in place: `kept` never runs ahead of `i`, so a passing row moves only into a slot
  // already dealt with. If rows 0 and 2 of three pass, row 2 moves to slot 1 and the resize drops
  // the tail.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    TARNEL_TRY(const TriBool holds, evaluate_predicate(executor, where, rows[i]));
    // A WHERE that evaluates to Null drops the row just as False does.
    if (holds != TriBool::True) continue;
    // A row already in its place is skipped, since moving it onto itself could empty it.
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return {};
}

// Null entries for the clause's node, edge and path variables that `row` does not hold yet.
void add_null_entries(const MatchClause& clause, ResultRow& row) {
  for (const Pattern& pattern : clause.patterns) {
    for (const PatternElement& element : pattern.elements) {
      if (const NodePattern* node = element.node()) {
        if (!node->variable) continue;
        // A variable may be held as a binding or as a projected value, so both are looked up; a
        // value the row brought in must not be overwritten by Null.
        if (row.node_binding(*node->variable) != nullptr) continue;
        if (row.projected_value(*node->variable) != nullptr) continue;
        bindings_insert_value(row.projected, *node->variable, Value::null());
      } else if (const EdgePattern* edge = element.edge()) {
        if (!edge->variable) continue;
        if (bindings_get_edge(row.edge_bindings, *edge->variable) != nullptr) continue;
        if (row.projected_value(*edge->variable) != nullptr) continue;
        bindings_insert_value(row.projected, *edge->variable, Value::null());
      }
    }
  }
  for (const PathAssignment& assignment : clause.path_assignments) {
    if (bindings_get_path(row.path_bindings, assignment.variable) != nullptr) continue;
    if (row.projected_value(assignment.variable) != nullptr) continue;
    bindings_insert_value(row.projected, assignment.variable, Value::null());
  }
}

// Serves one call: it keeps references to the executor, the clause and the budget, which must all
// outlive it, and `run` consumes the rows it is given.
class OptionalMatchRun {
 public:
  OptionalMatchRun(CypherExecutor& executor, const MatchClause& clause)
      : executor_(executor), clause_(clause), budget_(*executor.work_budget) {
    if (clause.where_clause) {
      // Folded once here, so the constant parts of the WHERE are not worked out again for every
      // row.
      where_ = fold_constant_predicate(executor, clause.where_clause->predicate);
    }
    const auto& max = budget_.max_work_units;
    // One more than the budget, so that an overrun shows: with a maximum of 100 the matcher may
    // return 101 matches, which the work-unit check then refuses instead of taking a cut-off list
    // for a full one. The largest 64-bit value sets no limit, as adding one would wrap to zero.
    if (max && *max != std::numeric_limits<std::uint64_t>::max()) match_limit_ = *max + 1;
  }

  Result<RowSet, EngineError> run(RowSet incoming) {
    if (incoming.rows.empty()) return run_without_rows(std::move(incoming));
    unique_edges_ = clause_needs_unique_edges(clause_);
    const bool shortest =
        !clause_.path_assignments.empty() && clause_.path_assignments.front().is_shortest_path;
    // Stays empty when the far-end route does not apply; each row then goes through `match_row`.
    std::optional<FarEndMatches> far;
    if (!shortest) {
      TARNEL_TRY(far,
                 match_from_far_end(executor_, clause_, incoming.rows, "OPTIONAL MATCH expansion"));
    }
    std::vector<ResultRow> out;
    for (std::size_t i = 0; i < incoming.rows.size(); ++i) {
      if (auto stop = check_deadline_or_cancel(executor_, i)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
      ResultRow& row = incoming.rows[i];
      std::vector<ResultRow> matched;
      if (shortest) {
        RowSet one;
        // The matcher gets a copy because the original row is still needed for the Null fallback.
        one.rows.push_back(clone_binding_row(row));
        TARNEL_TRY(RowSet found, execute_match(executor_, clause_, std::move(one), nullptr));
        for (ResultRow& r : found.rows) {
          TARNEL_TRY_VOID(check_produced(out.size() + matched.size()));
          matched.push_back(std::move(r));
        }
      } else if (far) {
        TARNEL_TRY(matched, join_far_matches(*far, row, out.size()));
      } else {
        TARNEL_TRY(matched, match_row(row, out.size()));
      }
      // Must come before the emptiness test: a row whose matches all fail the WHERE still has to
      // leave as a Null row.
      if (where_) TARNEL_TRY_VOID(keep_passing(executor_, *where_, matched));
      if (!matched.empty()) {
        for (ResultRow& r : matched) out.push_back(std::move(r));
        continue;
      }
      TARNEL_TRY_VOID(check_produced(out.size()));
      // The row can be changed and moved from here, since every route above worked on copies of
      // it.
      add_null_entries(clause_, row);
      out.push_back(std::move(row));
    }
    return RowSet{std::move(out), std::move(incoming.columns), std::nullopt};
  }

 private:
  // Asks whether one more row fits on top of `produced`, so callers pass the count before adding.
  // Rows are counted before the WHERE runs, so those it later drops still weigh while their
  // incoming row is handled.
  Status<EngineError> check_produced(std::uint64_t produced) const {
    if (auto error = budget_check_rows(budget_, produced, 1, "OPTIONAL MATCH")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    return {};
  }

  Result<RowSet, EngineError> run_without_rows(RowSet incoming) {
    // No row is there to extend, so the matches themselves become the result, and the Null row
    // below starts from an empty one.
    TARNEL_TRY(RowSet matched, execute_match(executor_, clause_, std::move(incoming), nullptr));
    if (where_) TARNEL_TRY_VOID(keep_passing(executor_, *where_, matched.rows));
    if (!matched.rows.empty()) return matched;
    ResultRow row;
    add_null_entries(clause_, row);
    matched.rows.push_back(std::move(row));
    return matched;
  }

  // The far-end matches that end at the row's node joined to it; `produced` rows are out already.
  Result<std::vector<ResultRow>, EngineError> join_far_matches(const FarEndMatches& far,
                                                               const ResultRow& incoming,
                                                               std::uint64_t produced) {
    const std::span<const PatternMatch> matches = far.ending_at(far.row_node(incoming));
    // Charges all matches that end at the node, including those the compatibility test below
    // passes over.
    if (auto error = budget_check_work_units(budget_, matches.size(), "OPTIONAL MATCH expansion")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    std::vector<ResultRow> rows;
    for (const PatternMatch& match : matches) {
      if (!row_compatible_with_match(incoming, match.bindings)) continue;
      TARNEL_TRY_VOID(check_produced(produced + rows.size()));
      ResultRow joined = clone_binding_row(incoming);
      row_bind_match(joined, match);
      rows.push_back(std::move(joined));
    }
    return rows;
  }

  // The rows of every pattern joined to `incoming` in turn; `produced` rows are out already.
  Result<std::vector<ResultRow>, EngineError> match_row(const ResultRow& incoming,
                                                        std::uint64_t produced) {
    // Starts from one copy with no used edges and widens it pattern by pattern: if the first
    // pattern joins 2 ways and the second 3 ways for each, 6 rows come out. The loop ends early
    // once a pattern leaves nothing, as later patterns could not bring a row back.
    std::vector<WorkingRow> current;
    current.push_back(WorkingRow{clone_binding_row(incoming), {}});
    for (std::size_t k = 0; k < clause_.patterns.size() && !current.empty(); ++k) {
      std::vector<WorkingRow> next;
      for (const WorkingRow& row : current) {
        TARNEL_TRY_VOID(join_row(k, row, produced, next));
      }
      current = std::move(next);
    }
    std::vector<ResultRow> rows;
    rows.reserve(current.size());
    for (WorkingRow& row : current) rows.push_back(std::move(row.row));
    return rows;
  }

  Status<EngineError> join_row(std::size_t k, const WorkingRow& current, std::uint64_t produced,
                               std::vector<WorkingRow>& next) {
    const Pattern& pattern = clause_.patterns[k];
    const ResultRow& row = current.row;
    TARNEL_TRY(const PatternRowRun run,
               prepare_pattern_row_run(executor_, pattern, clause_.node_anchors, row));
    // The matcher record borrows the elements and the row view from `run`, so `run` has to stay
    // alive until the matcher returns.
    const std::vector<PatternElement>* elements = &run.elements();
    const ResultRow* run_view = &run.row();
    PatternExecutor record;
    fill_pattern_executor(executor_, record, run_view, "OPTIONAL MATCH expansion");
    record.max_matches = match_limit_;
    auto matches = execute_pattern_with_fallback(record, *elements);
    if (!matches) return std::unexpected(EngineError::execution(std::move(matches).error()));
    if (auto error =
            budget_check_work_units(budget_, matches->size(), "OPTIONAL MATCH expansion")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    std::size_t cursor = 0;
    while (auto joinable =
               next_joinable_match(*matches, cursor, row, current.used_edges, unique_edges_)) {
      // Rows of an intermediate pattern count as well, but `next` starts empty for each pattern,
      // so the counts of successive patterns do not add up.
      TARNEL_TRY_VOID(check_produced(produced + next.size()));
      // The edges used so far travel with the row, so the next pattern can be tested against them
      // when the clause needs unique edges.
      WorkingRow joined{clone_binding_row(row), std::move(joinable->used_edges)};
      row_bind_match(joined.row, *joinable->match);
      bind_pattern_paths(executor_.graph(), clause_, k, joinable->match, joined.row);
      next.push_back(std::move(joined));
    }
    return {};
  }

  CypherExecutor& executor_;
  const MatchClause& clause_;
  const WorkBudget& budget_;
  std::optional<Predicate> where_;
  std::optional<std::uint64_t> match_limit_;
  bool unique_edges_ = false;
};

}  // namespace

Result<RowSet, EngineError> execute_optional_match(CypherExecutor& executor,
                                                   const MatchClause& clause, RowSet incoming) {
  OptionalMatchRun run(executor, clause);
  return run.run(std::move(incoming));
}

}  // namespace tarnel::engine::cypher
