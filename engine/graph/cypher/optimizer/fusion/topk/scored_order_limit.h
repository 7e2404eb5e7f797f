#pragma once
// The shape RETURN ... ORDER BY score LIMIT k, where the score is a call of a scoring function
// (vector_score or text_bm25) written as the ORDER BY key or as the RETURN item the key names,
// which the retrieval top-k fusions answer from an index instead of scoring every row.
//
// Pure functions over the clause list.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

struct ScoredOrderLimit {
  Expression score_call;
  std::optional<std::uint64_t> score_item_index;  // none: the ORDER BY key is the call itself
  std::int64_t limit = 0;                         // greater than 0
  bool descending = false;
  bool nulls_last = false;
};

// The shape at clauses `index`, `index` + 1 and `index` + 2: a RETURN that is not DISTINCT and does
// not aggregate, an ORDER BY of one key that is (or names an item that is) a call of
// `function_name`, and a LIMIT of a positive integer literal.
[[nodiscard]] std::optional<ScoredOrderLimit> match_scored_order_limit(
    const std::vector<Clause>& clauses, std::size_t index, std::string_view function_name);

// Removes the three clauses from `index` on and returns the RETURN. Requires the shape
// `match_scored_order_limit` accepted; otherwise answers none and leaves the clauses unchanged.
[[nodiscard]] std::optional<ReturnClause> take_scored_return(std::vector<Clause>& clauses,
                                                             std::size_t index);

}  // namespace tarnel::engine::cypher
