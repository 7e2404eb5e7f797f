#pragma once
// The sort key that moves id-anchored MATCH clauses forward when no edge statistics rank them: a
// clause is anchored when each of its patterns starts or ends at a node whose inline map holds an
// "id" equality to a literal or a parameter, so the matcher starts from one node. A range, an IN
// list or an equality to another variable does not anchor; a clause without patterns is not
// anchored.
//
// Pure function; any thread may call it.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

[[nodiscard]] bool match_clause_id_anchored(const MatchClause& match);

// (not anchored, index) for the MATCH clause at `index`; sorting by it puts anchored clauses first
// and keeps the written order within each group. Requires: `clauses[index]` is a MATCH.
[[nodiscard]] std::pair<bool, std::uint64_t> match_anchor_sort_key(
    const std::vector<Clause>& clauses, std::size_t index);

}  // namespace tarnel::engine::cypher
