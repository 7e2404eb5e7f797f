#pragma once
// The start of a MATCH that receives no rows: its first pattern matched once against the whole
// graph, each match a fresh row, filtered by the WHERE the caller handed over (tested per row as
// the WHERE step would test it, row_filter.h), one row per node of the hinted variable when asked,
// and cut at the clause's `limit_hint`. The WHERE's conjuncts that only test an edge between two
// of the pattern's nodes are answered by the matcher as it matches (pair_edge_filter.h), so only
// the matches that pass them become rows.
//
// A hinted variable drops later matches of a node already emitted; that is sound only while every
// row passes. When the handed-over WHERE rejects a row under a hint, the call answers "undo"
// (none) and the caller runs it again without the hint.
//
// Under a budget, a pattern with a variable-length edge whose matches pass a quarter of the
// budget is not held on: its matches are counted, up to one past the budget, and past it the run
// is refused as it would be once it held them all; within it they are built once more.
//
// Also here: the filling of the matcher's record that every MATCH-like run shares.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"
#include "engine/graph/cypher/exec/query_result.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// Fills the graph, parameters, deadline, cancel flag and parallel switch of the executor, binds
// node variables as references, and sets the safety ceiling named `ceiling_label` when the run
// has no `max_work_units`.
void fill_pattern_executor(const CypherExecutor& executor, PatternExecutor& record,
                           const ResultRow* row, std::string_view ceiling_label);

// The rows of pattern `pattern_index` (the clause's first) in match order, or none for "undo".
// With `kept`, the rows past its limit pass the same tests but are only counted in its `unbuilt`;
// for a pattern of single hops without a hinted variable the matches are first counted against
// the budget without being built, then only the kept ones are listed (without a remaining WHERE)
// or each is handed over, made a row and tested in turn (with one), so that no list of every
// match is held.
[[nodiscard]] Result<std::optional<std::vector<ResultRow>>, EngineError> execute_match_start(
    const CypherExecutor& executor, const MatchClause& clause, std::size_t pattern_index,
    std::optional<std::uint64_t> match_limit, std::optional<std::uint64_t> limit_hint,
    const Predicate* predicate, const std::optional<std::string>& hinted, KeptRows* kept = nullptr);

}  // namespace tarnel::engine::cypher
