#pragma once
// MATCH: the rows that leave a MATCH clause, built from the rows that reach it.
//
// Without incoming rows the clause starts its query part: the first pattern is matched once
// against the whole graph (match_start.h) and every further pattern is joined to those rows. With
// incoming rows every pattern is joined to each row in turn, consistently with what the row
// already binds; from 64 rows on, a single-node lookup by a row value goes through a hash index
// (match_indexed_join.h). A clause whose first path assignment is a shortest path starts from the
// shortest-path rows (shortest_path_match.h), then joins its other patterns.
//
// Joining: a match joins a row when every variable the row binds names the same node or edge in
// the match; when two or more patterns of the clause contain an edge, no edge is used twice in
// one row. Path variables are bound as their pattern is joined (match_paths.h).
//
// Limits: `limit_hint` and `max_work_units` + 1 bound the matcher's runs; each run, each joined
// row and the final row count are checked against the work budget (or the safety ceiling), and
// the deadline and cancel flag are polled every 4,096 steps. Rows keep the order of the incoming
// rows, then of the patterns, then of the matcher's matches. On error nothing is returned but the
// error.
//
// Runs on the clause's thread; only the pattern matcher may use the query pool.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/exec/match/subquery_matches.h"
#include "engine/graph/cypher/exec/query_result.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Runs the clause over the incoming rows (consumed; their columns are moved to the result).
// `predicate` is a WHERE handed over by the pipeline for a first single-pattern MATCH: applied
// while the first pattern starts the query, ignored with incoming rows (it then only stops
// `limit_hint` and the distinct-node hint from applying). With `kept`, a clause that starts the
// query builds only the first rows `kept` allows and counts the others, which still meet the row
// checks, in its `unbuilt` (with several patterns, as the last one's joins are made); it is for a
// caller that keeps no more rows.
[[nodiscard]] Result<RowSet, EngineError> execute_match(CypherExecutor& executor,
                                                        const MatchClause& clause, RowSet incoming,
                                                        const Predicate* predicate,
                                                        KeptRows* kept = nullptr);

// One matcher run of a join: `row` supplies the node bindings; with `hinted`, matches whose node
// for it is in `seen` (or repeats one) are skipped.
[[nodiscard]] Result<std::vector<PatternMatch>, EngineError> run_match_join_pattern(
    const CypherExecutor& executor, std::optional<std::uint64_t> match_limit, const ResultRow& row,
    const std::unordered_set<std::uint32_t>* seen, const std::vector<PatternElement>& elements,
    const std::optional<std::string>& hinted);

// A match that joins a row, with the row's used edges extended by the match's.
struct JoinableMatch {
  const PatternMatch* match = nullptr;
  std::vector<std::uint32_t> used_edges;
};

// The next match from `cursor` on that is compatible with `row` and, with `unique_edges`, uses
// none of `used_edges`; `cursor` moves past it. None when no match is left.
[[nodiscard]] std::optional<JoinableMatch> next_joinable_match(
    const std::vector<PatternMatch>& matches, std::size_t& cursor, const ResultRow& row,
    const std::vector<std::uint32_t>& used_edges, bool unique_edges);

// Whether the relationship-uniqueness rule spans the clause's patterns: two or more of them
// contain an edge.
[[nodiscard]] bool clause_needs_unique_edges(const MatchClause& clause);

}  // namespace tarnel::engine::cypher
