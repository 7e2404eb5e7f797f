#pragma once
// A MATCH or OPTIONAL MATCH that continues from a node an earlier clause bound, walked once from
// its far end for all its rows instead of once a row from the bound node.
//
// `MATCH (s)<-[:IN]-(p) MATCH (p)-[:USES]->(l)<-[:USES]-(q {size: 10})` starts its second clause
// at `p`, which every row binds: walked a row at a time, each row's walk runs from its `p` through
// whatever hub `l` is to all of its users before the far end's condition drops them, and the same
// `p` in several rows is walked again. The same chain in one MATCH is turned round to start at the
// cheap `q`. Here the clause's pattern is turned round the same way and walked once, from its far
// end, with the bound end left free; its matches are then joined to the rows by the node at that
// end: the distinct bound nodes stand for the rows as a set of allowed nodes.
//
// Taken when the clause has one pattern of at least one hop that starts and ends with a node, no
// path variable, no element-id anchor and no limit hint; every row binds the pattern's first node
// to a node, and no other of its variables; no condition of the pattern reads the row; and the walk
// from the far end is estimated cheaper than the walks from the distinct bound nodes: by the
// connectivity statistics for a chain they describe (less than half the relationship work of one
// walk per bound node), else by node counts (the far end more than five times cheaper than the
// number of bound nodes). Otherwise the clause walks a row at a time, as written.
//
// The rows are those of the row-at-a-time walk: each row gets, in the incoming rows' order, the
// matches that end at its node, in the far-end walk's order. The far-end walk is bounded as a
// row's walk would be (`max_work_units` + 1 matches, else the safety ceiling); a walk that reaches
// the bound leaves the clause to the row-at-a-time road, which then fails or answers as before.
//
// Runs on the clause's thread; the matcher may use the query pool.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/exec/match/pattern_match.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// The matches of the far-end walk, by the node they end at (the pattern's first node as written).
class FarEndMatches {
 public:
  // The node a row binds to the pattern's first node.
  [[nodiscard]] std::uint32_t row_node(const ResultRow& row) const;
  // The matches ending at `node`, in walk order; empty when none does.
  [[nodiscard]] std::span<const PatternMatch> ending_at(std::uint32_t node) const;

 private:
  friend Result<std::optional<FarEndMatches>, EngineError> match_from_far_end(
      const CypherExecutor&, const MatchClause&, std::span<const ResultRow>, std::string_view);
  std::string variable_;
  // Matches grouped by end node; `groups_` maps a node to its [begin, end) in `matches_`.
  std::vector<PatternMatch> matches_;
  std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> groups_;
};

// The far-end matches for `incoming`, or none when the clause walks a row at a time. `operation`
// names the clause in a budget refusal ("MATCH join", "OPTIONAL MATCH expansion").
[[nodiscard]] Result<std::optional<FarEndMatches>, EngineError> match_from_far_end(
    const CypherExecutor& executor, const MatchClause& clause, std::span<const ResultRow> incoming,
    std::string_view operation);

// What the clause makes of `incoming` when only counted: the matches of all rows together (each
// row's matches ending at its node), and the rows that have none.
struct FarEndCount {
  std::uint64_t matches = 0;
  std::uint64_t unmatched_rows = 0;
};

// The far-end walk's count for `incoming`, made without building a match: none when the clause
// walks a row at a time, a hop is of variable length, or the walk fails other than by the deadline
// or a cancel (the row-at-a-time road then answers or fails as before).
[[nodiscard]] Result<std::optional<FarEndCount>, EngineError> count_from_far_end(
    const CypherExecutor& executor, const MatchClause& clause, std::span<const ResultRow> incoming,
    std::string_view operation);

}  // namespace tarnel::engine::cypher
