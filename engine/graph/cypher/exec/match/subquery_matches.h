#pragma once
// What EXISTS { } and COUNT { } share: matching one of their patterns for the outer row, and
// joining the matches into working rows.
//
// A subquery imports the outer row's variables: its patterns are matched with the row as
// context (so a bound node anchors the pattern), after the conditions that read the row (such as
// {name: a.name}) are bound to the row's values. A match joins a working row only when every
// variable the row already binds (as a node, a relationship or a projected node or relationship
// value) names the same node or relationship in the match; within one pattern group a
// relationship is never used twice.
//
// Thread safety: pure reads of the graph and the row; callable from the query pool's workers.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/exec/work_budget.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// A row under construction, with the relationships its group's patterns have bound.
struct WorkingRow {
  ResultRow row;
  std::vector<std::uint32_t> used_edges;
};

// The matches of `pattern` for `row`, in the matcher's order, under the executor's deadline and
// cancel flag. Without a work budget the matcher reports its own size against the safety
// ceiling under `operation`; `max_matches` bounds the matches it returns.
[[nodiscard]] Result<std::vector<PatternMatch>, EngineError> match_subquery_pattern(
    const CypherExecutor& executor, const Pattern& pattern, const ResultRow& row,
    std::string_view operation, std::optional<std::uint64_t> max_matches);

// Whether a node or relationship of the pattern names a variable that `row` holds as null (an
// OPTIONAL MATCH that found nothing): no match can agree with it, so the pattern matches nothing
// for the row and need not be matched.
[[nodiscard]] bool pattern_meets_null(const Pattern& pattern, const ResultRow& row);

// False at the first binding of the match that disagrees with what `row` binds under its name.
[[nodiscard]] bool row_compatible_with_match(const ResultRow& row,
                                             const std::vector<MatchBinding>& bindings);

// The relationships a match uses, each once: its fixed path's steps, its relationship bindings
// and its paths' steps.
[[nodiscard]] std::vector<std::uint32_t> match_edge_ids(const PatternMatch& match);

// `row` with the match's fixed path and bindings added.
void row_bind_match(ResultRow& row, const PatternMatch& match);

// The group of pattern `index`: its entry of `groups`, 0 beyond the list.
[[nodiscard]] std::uint64_t pattern_group(const std::vector<std::uint64_t>& groups,
                                          std::size_t index);

// Joins `matches` into `rows`, rows outer, matches inner: each pair whose match is compatible
// with the row and, when `track_edges`, reuses none of the row's relationships gives a new row.
// With `budget` set, each new row is first counted against it as "COUNT subquery join" rows.
[[nodiscard]] Result<std::vector<WorkingRow>, EngineError> join_subquery_matches(
    const std::vector<WorkingRow>& rows, const std::vector<PatternMatch>& matches, bool track_edges,
    const WorkBudget* budget);

}  // namespace tarnel::engine::cypher
