/*
 * Turns the rows that reach a MATCH clause into the rows that leave it. `execute_match` builds one
 * run object per call, which picks one of three ways: a shortest-path start, a fresh start from
 * the whole graph, or a join onto each incoming row. Within a run, rows travel as working rows, a
 * result row paired with the edges it has used so far, and lose that list once the last pattern is
 * joined. Limits are pushed down into the matcher before it runs, while budget, deadline and
 * cancel checks are made around its results. Each way that matches patterns ends in one final row
 * check.
 */
#include "engine/graph/cypher/exec/match/match_execution.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/match/bound_start_join.h"
#include "engine/graph/cypher/exec/match/closed_triangle.h"
#include "engine/graph/cypher/exec/match/match_indexed_join.h"
#include "engine/graph/cypher/exec/match/match_paths.h"
#include "engine/graph/cypher/exec/match/match_row_bindings.h"
#include "engine/graph/cypher/exec/match/match_start.h"
#include "engine/graph/cypher/exec/match/matcher.h"
#include "engine/graph/cypher/exec/match/row_conditions.h"
#include "engine/graph/cypher/exec/match/shortest_path_match.h"
#include "engine/graph/cypher/exec/match/variable_mentions.h"
#include "engine/graph/cypher/exec/where/row_filter.h"

namespace tarnel::engine::cypher {
namespace {

using Limit = std::optional<std::uint64_t>;

// Tells whether a match must agree with a value the row already holds. A projected value counts as
// well as a node binding; edge and path bindings are not looked at. Callers turn off distinct-node
// skipping and the indexed lookup for a variable that is bound this way.
bool binds_variable(const ResultRow& row, const std::string& name) {
  return row.node_binding(name) != nullptr || row.projected_value(name) != nullptr;
}

// Keeps first-seen order and scans linearly, so it suits the short edge lists of single rows
// rather than large sets.
void add_once(std::vector<std::uint32_t>& ids, std::uint32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// Compares across the two lists; edges repeated inside `ids` alone do not count as shared.
bool shares_an_edge(const std::vector<std::uint32_t>& used, const std::vector<std::uint32_t>& ids) {
  return std::any_of(ids.begin(), ids.end(), [&](std::uint32_t id) {
    return std::find(used.begin(), used.end(), id) != used.end();
  });
}

// The edges a freshly built row uses: its edge bindings', then its paths' steps, each once.
std::vector<std::uint32_t> row_edge_ids(const ResultRow& row) {
  // An edge can be bound by name and also be a step of a bound path. With edge 5 bound and a path
  // over 5 and 9, the result is {5, 9}.
  std::vector<std::uint32_t> ids;
  for (const auto& entry : row.edge_bindings) add_once(ids, entry.second.edge);
  for (const auto& entry : row.path_bindings) {
    for (const PathStep& step : entry.second.steps) add_once(ids, step.edge);
  }
  return ids;
}

// The used edges of `row` extended by the match's, or none when the match reuses one.
std::optional<std::vector<std::uint32_t>> joined_edges(const PatternMatch& match,
                                                       const std::vector<std::uint32_t>& used,
                                                       bool unique_edges) {
  // With uniqueness off the answer is an empty list, not none: none means the match must be
  // dropped, so callers test the optional and not the list's size.
  if (!unique_edges) return std::vector<std::uint32_t>();
  std::vector<std::uint32_t> ids = match_edge_ids(match);
  if (shares_an_edge(used, ids)) return std::nullopt;
  // Copied rather than extended in place, because the same `used` is tested against the row's
  // other matches too.
  std::vector<std::uint32_t> extended = used;
  extended.insert(extended.end(), ids.begin(), ids.end());
  return extended;
}

std::optional<std::uint32_t> match_node_of(const PatternMatch& match, const std::string& name) {
  for (const MatchBinding& binding : match.bindings) {
    if (binding.name == name) return binding_node(binding.value);
  }
  return std::nullopt;
}

// One run of a MATCH clause.
class MatchRun {
 public:
  MatchRun(CypherExecutor& executor, const MatchClause& clause, const Predicate* predicate,
           KeptRows* kept)
      : executor_(executor),
        clause_(clause),
        predicate_(predicate),
        kept_(kept),
        budget_(*executor.work_budget),
        unique_edges_(clause_needs_unique_edges(clause)) {
    // The largest 64-bit value counts as no budget. Leaving it out here is also what keeps the `+
    // 1` in `first_limit` and `join_limit` from wrapping to 0, which would ask the matcher for no
    // matches.
    const auto& max = budget_.max_work_units;
    budget_limits_ = max && *max != std::numeric_limits<std::uint64_t>::max();
  }

  Result<RowSet, EngineError> run(RowSet incoming) {
    // Looks at the first path assignment alone; a shortest path further down the list does not
    // select this route.
    if (!clause_.path_assignments.empty() && clause_.path_assignments.front().is_shortest_path) {
      return run_shortest_paths(std::move(incoming));
    }
    if (clause_.patterns.empty()) return incoming;
    std::vector<ResultRow> out;
    // An empty incoming set is read as the start of a query part, not as "no rows to extend".
    // Telling the two apart is left to the caller.
    if (incoming.rows.empty()) {
      TARNEL_TRY(out, run_start());
    } else {
      TARNEL_TRY(out, run_rows(std::move(incoming.rows)));
    }
    return finish(std::move(out), std::move(incoming.columns));
  }

 private:
  // The match limit of the first pattern when no rows come in.
  Limit first_limit() const {
    // With a predicate the hint cannot bound the matcher: if 10 rows are wanted and the predicate
    // drops 4 of the first 10 matches, stopping at 10 would leave 6.
    const bool hint = clause_.limit_hint && predicate_ == nullptr;
    if (!budget_limits_) return hint ? clause_.limit_hint : std::nullopt;
    // One match more than the budget allows, so that going over it can be told from meeting it
    // exactly. With a budget of 1000 the limit is 1001; a hint of 10 lowers it to 10.
    std::uint64_t limit = *budget_.max_work_units + 1;
    if (hint) limit = std::min(limit, *clause_.limit_hint);
    return limit;
  }

  // The match limit of a join run, `produced` rows counting against the hint when it applies.
  Limit join_limit(bool hint_applies, std::uint64_t produced) const {
    Limit remaining;
    if (hint_applies && clause_.limit_hint) {
      // Clamped because the subtraction is unsigned. A hint of 10 with 7 rows made leaves 3; with
      // 12 made it leaves 0 instead of a huge number.
      remaining = *clause_.limit_hint > produced ? *clause_.limit_hint - produced : 0;
    }
    if (!budget_limits_) return remaining;
    std::uint64_t limit = *budget_.max_work_units + 1;
    if (remaining) limit = std::min(limit, *remaining);
    return limit;
  }

  // Without a hint this is never true; with a hint of 0 it is true before the first row, so the
  // loops that ask it first do no work.
  bool hint_reached(std::size_t rows) const {
    return clause_.limit_hint && rows >= *clause_.limit_hint;
  }

  Result<std::vector<ResultRow>, EngineError> run_start() {
    // Leaves before the general start and its joins; the rows it returns go straight to `finish`.
    if (closed_triangle_applies(clause_))
      return execute_closed_triangle(executor_, clause_, predicate_);
    std::optional<std::string> hinted;
    if (clause_.distinct_node_hint &&
        (predicate_ == nullptr ||
         !predicate_mentions_variable(*predicate_, clause_.distinct_node_hint->var))) {
      hinted = clause_.distinct_node_hint->var;
    }
    // With one pattern the start rows are the clause's rows; with several, the last pattern's
    // joins are.
    KeptRows* start_kept = clause_.patterns.size() == 1 ? kept_ : nullptr;
    TARNEL_TRY(auto first, execute_match_start(executor_, clause_, 0, first_limit(),
                                               clause_.limit_hint, predicate_, hinted, start_kept));
    // An empty result, as opposed to an error, says that skipping repeated nodes could not be kept
    // up for this clause. The start is then made again without the hint, and a second empty result
    // can only be an internal error, reported below.
    if (!first && hinted) {
      TARNEL_TRY(first, execute_match_start(executor_, clause_, 0, first_limit(), clause_.limit_hint,
                                            predicate_, std::nullopt, start_kept));
    }
    if (!first) {
      return std::unexpected(
          EngineError::internal("no matcher dedup leaves nothing to invalidate", "MATCH"));
    }
    std::vector<WorkingRow> current;
    current.reserve(first->size());
    for (ResultRow& row : *first) {
      // The start hands over built rows rather than matches, so the used edges are read back from
      // each row's bindings before the further patterns are joined.
      std::vector<std::uint32_t> used;
      if (unique_edges_) used = row_edge_ids(row);
      current.push_back(WorkingRow{std::move(row), std::move(used)});
    }
    TARNEL_TRY(current, join_further_patterns(std::move(current), 0,
                                              clause_.patterns.size() > 1 ? kept_ : nullptr));
    return take_rows(std::move(current));
  }

  // Joins every pattern but `skip` after the first rows of a clause that received none. With
  // `kept`, the last pattern's joins past its limit are counted in its `unbuilt` as they are made,
  // and dropped.
  Result<std::vector<WorkingRow>, EngineError> join_further_patterns(
      std::vector<WorkingRow> current, std::size_t skip, KeptRows* kept = nullptr) {
    // Starts as an index no pattern has, so it matches nothing in the loop below when the single
    // pattern is the skipped one.
    std::size_t last = clause_.patterns.size();
    for (std::size_t k = 0; k < clause_.patterns.size(); ++k) {
      if (k != skip) last = k;
    }
    for (std::size_t k = 0; k < clause_.patterns.size(); ++k) {
      if (k == skip) continue;
      if (current.empty()) break;
      std::vector<WorkingRow> next;
      // Runs on across the rows of this pattern, so that many rows with few matches each still
      // reach the polling stride.
      std::uint64_t checks = 0;
      if (kept != nullptr && k == last) {
        // The rows so far, built or counted; each row's joins are made in `joined`.
        std::uint64_t made = 0;
        std::vector<WorkingRow> joined;
        for (const WorkingRow& row : current) {
          if (hint_reached(made)) break;
          joined.clear();
          TARNEL_TRY(const bool stop,
                     join_row(k, row, joined, join_limit(true, made), std::nullopt, nullptr,
                              clause_.limit_hint, checks, made));
          // Counts built and dropped rows alike. With a hint of 250 and a `kept->limit` of 100,
          // `next` stops growing at 100 and `unbuilt` rises by 150, while `made` goes on to 250;
          // the hint and the row check therefore see the same number as if each row had been
          // stored.
          made += joined.size();
          for (WorkingRow& one : joined) {
            if (next.size() < kept->limit) {
              next.push_back(std::move(one));
            } else {
              ++kept->unbuilt;
            }
          }
          if (stop) break;
        }
        current = std::move(next);
        continue;
      }
      for (const WorkingRow& row : current) {
        if (hint_reached(next.size())) break;
        TARNEL_TRY(const bool stop, join_row(k, row, next, join_limit(true, next.size()),
                                             std::nullopt, nullptr, clause_.limit_hint, checks));
        if (stop) break;
      }
      current = std::move(next);
    }
    return current;
  }

  Result<std::vector<ResultRow>, EngineError> run_rows(std::vector<ResultRow> incoming) {
    const std::size_t patterns = clause_.patterns.size();
    std::vector<std::optional<IndexedJoinEntry>> entries(patterns);
    // Below this count no index is prepared and the entries stay empty; a pattern with an empty
    // entry is joined by a matcher run per row.
    if (incoming.size() >= kIndexedJoinMinRows) {
      for (std::size_t k = 0; k < patterns; ++k) {
        TARNEL_TRY(entries[k], prepare_indexed_join(executor_, clause_.patterns[k]));
      }
    }
    std::optional<std::string> hinted;
    const auto& hint = clause_.distinct_node_hint;
    // Skipping nodes already found drops rows, so it is allowed just where the hint says the
    // variable feeds aggregates alone, and where no second pattern, predicate or limit could
    // depend on the dropped rows.
    if (patterns == 1 && clause_.patterns.front().elements.size() >= 2 && predicate_ == nullptr &&
        !clause_.limit_hint && hint && hint->aggregate_only) {
      hinted = hint->var;
    }
    const bool hint_applies = patterns == 1;
    // Has to come before the loop below, which moves the rows out of `incoming` one by one.
    TARNEL_TRY(const std::optional<FarEndMatches> far,
               match_from_far_end(executor_, clause_, incoming, "MATCH join"));

    std::vector<ResultRow> out;
    std::uint64_t steps = 0;
    for (ResultRow& incoming_row : incoming) {
      // Counts finished rows, which no later pattern can drop, so this test holds for clauses of
      // several patterns too.
      if (hint_reached(out.size())) break;
      if (auto stop = check_deadline_or_cancel(executor_, steps++)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
      std::vector<WorkingRow> current;
      // Starts with no used edges even if the row already binds some: uniqueness spans the
      // patterns of this clause, not the clauses before it.
      current.push_back(WorkingRow{std::move(incoming_row), {}});
      for (std::size_t k = 0; k < patterns && !current.empty(); ++k) {
        std::vector<WorkingRow> next;
        std::uint64_t checks = 0;
        // `out` does not grow while one incoming row passes through its patterns, so one limit
        // serves the whole pattern. With several patterns the hint is left out, as a later pattern
        // may drop rows or multiply them.
        const Limit limit = join_limit(hint_applies, out.size());
        for (const WorkingRow& row : current) {
          if (far) {
            TARNEL_TRY_VOID(join_far_matches(*far, row, next, checks));
            continue;
          }
          const auto& entry = entries[k];
          // An index entry looks its variable up afresh. If the row already binds that variable,
          // the match has to agree with it, so the row goes through `join_row`.
          if (entry && !binds_variable(row.row, entry->variable)) {
            // `next` may already hold rows joined from earlier current rows, whose paths are
            // bound; only those appended from `base` on still need theirs.
            const std::size_t base = next.size();
            TARNEL_TRY_VOID(indexed_join_row(executor_, *entry, row, next, checks));
            if (pattern_has_path_variable(clause_, k)) {
              for (std::size_t i = base; i < next.size(); ++i) {
                bind_pattern_paths(executor_.graph(), clause_, k, nullptr, next[i].row);
              }
            }
            continue;
          }
          // The result can be ignored: without a `stop_at`, `join_row` never returns true. `seen_`
          // is passed along for each incoming row, so a node found for one row is skipped for
          // later ones when `hinted` is set.
          TARNEL_TRY([[maybe_unused]] const bool stop,
                     join_row(k, row, next, limit, hinted, &seen_, std::nullopt, checks));
        }
        current = std::move(next);
      }
      for (WorkingRow& row : current) {
        if (auto stop = check_deadline_or_cancel(executor_, steps++)) {
          return std::unexpected(EngineError::execution(std::move(*stop)));
        }
        // Checked before the row is added, so the row that would pass the budget is refused and
        // the whole clause fails.
        if (auto error = budget_check_rows(budget_, out.size(), 1, "MATCH join")) {
          return std::unexpected(EngineError::execution(std::move(*error)));
        }
        out.push_back(std::move(row.row));
        if (hint_reached(out.size())) break;
      }
    }
    return out;
  }

  // Joins pattern `k` to one current row, appending to `out`; true when `stop_at` rows are there.
  // `before` rows made earlier and no longer in `out` count with its own.
  Result<bool, EngineError> join_row(std::size_t k, const WorkingRow& current,
                                     std::vector<WorkingRow>& out, Limit limit,
                                     const std::optional<std::string>& hinted,
                                     std::unordered_set<std::uint32_t>* seen, Limit stop_at,
                                     std::uint64_t& checks, std::uint64_t before = 0) {
    const Pattern& pattern = clause_.patterns[k];
    const ResultRow& row = current.row;
    TARNEL_TRY(const PatternRowRun run,
               prepare_pattern_row_run(executor_, pattern, clause_.node_anchors, row));
    // `run` hands out both the elements and the row view, so it must stay in scope for the second
    // matcher run below as well as the first.
    const std::vector<PatternElement>* elements = &run.elements();
    const ResultRow* run_view = &run.row();
    // A variable the row already binds has its node fixed by the row, so distinct-node skipping is
    // dropped for that row.
    std::optional<std::string> row_hint;
    if (hinted && !binds_variable(row, *hinted)) row_hint = hinted;

    TARNEL_TRY(std::vector<PatternMatch> matches,
               run_match_join_pattern(executor_, limit, *run_view, seen, *elements, row_hint));
    // A distinct run keeps one match per node. If node 7 has matches A and B and just B fits the
    // row, the run may return A alone and node 7 would be lost. One misfit is therefore enough to
    // repeat the run without skipping, and clearing `row_hint` keeps this row from adding to
    // `seen`.
    if (row_hint && std::any_of(matches.begin(), matches.end(), [&](const PatternMatch& match) {
          return !row_compatible_with_match(row, match.bindings);
        })) {
      TARNEL_TRY(matches, run_match_join_pattern(executor_, limit, *run_view, nullptr, *elements,
                                                 std::nullopt));
      row_hint.reset();
    }
    // Charges every match the run returned, including those the row rejects below, since the
    // matching work was done for them as well.
    if (auto error = budget_check_work_units(budget_, matches.size(), "MATCH join")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }

    for (const PatternMatch& match : matches) {
      if (auto stop = check_deadline_or_cancel(executor_, checks++)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
      if (!row_compatible_with_match(row, match.bindings)) continue;
      auto used = joined_edges(match, current.used_edges, unique_edges_);
      if (!used) continue;
      // Recorded after the compatibility and edge tests, so that a node whose match was dropped
      // here can still be found for a later row.
      if (row_hint && seen != nullptr) {
        if (auto node = match_node_of(match, *row_hint)) seen->insert(*node);
      }
      // Cloned for each match, because one row may join many and each result needs bindings of its
      // own.
      WorkingRow joined{clone_binding_row(row), std::move(*used)};
      row_bind_match(joined.row, match);
      bind_pattern_paths(executor_.graph(), clause_, k, &match, joined.row);
      if (auto error = budget_check_rows(budget_, before + out.size(), 1, "MATCH join")) {
        return std::unexpected(EngineError::execution(std::move(*error)));
      }
      out.push_back(std::move(joined));
      // With 7 rows made before and a `stop_at` of 10, the third row appended here ends the join.
      // The test follows the append, so the row that reaches the limit is included.
      if (stop_at && before + out.size() >= *stop_at) return true;
    }
    return false;
  }

  // Joins to one row the far-end matches that end at its node, as `join_row` joins a run's.
  Status<EngineError> join_far_matches(const FarEndMatches& far, const WorkingRow& current,
                                       std::vector<WorkingRow>& out, std::uint64_t& checks) {
    const ResultRow& row = current.row;
    // One matcher result serves all incoming rows; this picks the part that ends at the row's
    // node, and the budget is charged for that part alone.
    const std::span<const PatternMatch> matches = far.ending_at(far.row_node(row));
    if (auto error = budget_check_work_units(budget_, matches.size(), "MATCH join")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    for (const PatternMatch& match : matches) {
      if (auto stop = check_deadline_or_cancel(executor_, checks++)) {
        return std::unexpected(EngineError::execution(std::move(*stop)));
      }
      if (!row_compatible_with_match(row, match.bindings)) continue;
      WorkingRow joined{clone_binding_row(row), current.used_edges};
      row_bind_match(joined.row, match);
      if (auto error = budget_check_rows(budget_, out.size(), 1, "MATCH join")) {
        return std::unexpected(EngineError::execution(std::move(*error)));
      }
      out.push_back(std::move(joined));
    }
    return {};
  }

  // A clause led by a shortest-path assignment: its rows, the handed-over WHERE, then the other
  // patterns and path variables as for any clause.
  Result<RowSet, EngineError> run_shortest_paths(RowSet incoming) {
    const PathAssignment& assignment = clause_.path_assignments.front();
    TARNEL_TRY(RowSet found,
               execute_shortest_path_match(executor_, clause_, assignment, std::move(incoming)));
    std::vector<WorkingRow> current;
    current.reserve(found.rows.size());
    std::optional<RowFilter> filter;
    if (predicate_ != nullptr) filter.emplace(*predicate_);
    for (ResultRow& row : found.rows) {
      // The predicate is applied before the other patterns are joined, so a dropped path costs no
      // join work.
      if (filter) {
        TARNEL_TRY(const bool keep, filter->keeps(executor_, row));
        if (!keep) continue;
      }
      std::vector<std::uint32_t> used;
      if (unique_edges_) {
        // The path's steps seed the used edges, so that the patterns joined next cannot take an
        // edge the shortest path runs over. A row without a binding for the variable starts with
        // none.
        if (const PathBinding* path = bindings_get_path(row.path_bindings, assignment.variable)) {
          for (const PathStep& step : path->steps) add_once(used, step.edge);
        }
      }
      current.push_back(WorkingRow{std::move(row), std::move(used)});
    }
    // An index past the end becomes the pattern count, which equals no pattern's index, so nothing
    // is skipped and each pattern is joined. Taking the minimum before the cast also keeps a large
    // index from being narrowed.
    const std::size_t skip = static_cast<std::size_t>(
        std::min<std::uint64_t>(assignment.pattern_index, clause_.patterns.size()));
    TARNEL_TRY(current, join_further_patterns(std::move(current), skip));
    TARNEL_TRY(std::vector<ResultRow> rows, take_rows(std::move(current)));
    return finish(std::move(rows), std::move(found.columns));
  }

  // The used-edge lists end here: they matter while patterns of this clause are still to be
  // joined.
  Result<std::vector<ResultRow>, EngineError> take_rows(std::vector<WorkingRow> current) {
    std::vector<ResultRow> rows;
    rows.reserve(current.size());
    for (WorkingRow& row : current) rows.push_back(std::move(row.row));
    return rows;
  }

  Result<RowSet, EngineError> finish(std::vector<ResultRow> rows,
                                     std::vector<std::string> columns) {
    // Rows counted but not built still meet the budget: 100 built and 150 unbuilt are checked as
    // 250, so keeping fewer rows does not let a clause pass a limit it would otherwise fail.
    const std::uint64_t unbuilt = kept_ != nullptr ? kept_->unbuilt : 0;
    if (auto error = budget_check_rows(budget_, 0, rows.size() + unbuilt, "MATCH")) {
      return std::unexpected(EngineError::execution(std::move(*error)));
    }
    return RowSet{std::move(rows), std::move(columns), std::nullopt};
  }

  // The references are borrowed, and the constructor dereferences the work budget, so it must be
  // set before a run is made. The object lives for one `execute_match` call.
  CypherExecutor& executor_;
  const MatchClause& clause_;
  const Predicate* predicate_;
  // Rows past the limit counted instead of built: a clause of one pattern's start rows, or the
  // last pattern's joins of a clause of several that starts the query.
  KeptRows* kept_;
  const WorkBudget& budget_;
  const bool unique_edges_;
  bool budget_limits_ = false;
  // Nodes already joined for the hinted variable. It grows through `join_row` and starts empty for
  // each clause run, so nothing carries over to another clause.
  std::unordered_set<std::uint32_t> seen_;
};

}  // namespace

// A pattern of one element is a lone node. `(a)-[r]->(b), (c)` counts one pattern with an edge and
// needs no check across patterns; `(a)-[r]->(b), (b)-[s]->(c)` counts two and does.
bool clause_needs_unique_edges(const MatchClause& clause) {
  const auto with_edges =
      std::count_if(clause.patterns.begin(), clause.patterns.end(),
                    [](const Pattern& pattern) { return pattern.elements.size() >= 2; });
  return with_edges >= 2;
}

Result<std::vector<PatternMatch>, EngineError> run_match_join_pattern(
    const CypherExecutor& executor, std::optional<std::uint64_t> match_limit, const ResultRow& row,
    const std::unordered_set<std::uint32_t>* seen, const std::vector<PatternElement>& elements,
    const std::optional<std::string>& hinted) {
  PatternExecutor record;
  fill_pattern_executor(executor, record, &row, "MATCH join");
  record.max_matches = match_limit;
  // The exclusion set is handed over together with the distinct variable, as it has no meaning
  // without one; `seen` is ignored when `hinted` is empty. The record borrows the set, which must
  // not change during the run.
  if (hinted) {
    record.distinct_node_var = hinted;
    record.exclude_nodes = seen;
  }
  auto matches = execute_pattern_with_fallback(record, elements);
  if (!matches) return std::unexpected(EngineError::execution(std::move(matches).error()));
  return std::move(*matches);
}

std::optional<JoinableMatch> next_joinable_match(const std::vector<PatternMatch>& matches,
                                                 std::size_t& cursor, const ResultRow& row,
                                                 const std::vector<std::uint32_t>& used_edges,
                                                 bool unique_edges) {
  while (cursor < matches.size()) {
    // The cursor moves before the tests, so a rejected match is not tried again and a later call
    // resumes after the one returned.
    const PatternMatch& match = matches[cursor++];
    if (!row_compatible_with_match(row, match.bindings)) continue;
    auto used = joined_edges(match, used_edges, unique_edges);
    if (!used) continue;
    // With uniqueness off `joined_edges` returns an empty list, so the row's own list is put back
    // instead of being lost to the caller.
    if (!unique_edges) used = used_edges;
    // Points into `matches`, so the result is valid just as long as that vector is neither
    // destroyed nor reallocated.
    return JoinableMatch{&match, std::move(*used)};
  }
  return std::nullopt;
}

Result<RowSet, EngineError> execute_match(CypherExecutor& executor, const MatchClause& clause,
                                          RowSet incoming, const Predicate* predicate,
                                          KeptRows* kept) {
  MatchRun run(executor, clause, predicate, kept);
  return run.run(std::move(incoming));
}

}  // namespace tarnel::engine::cypher
