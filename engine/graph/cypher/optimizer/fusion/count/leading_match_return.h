#pragma once
// The start both count fusions read: MATCH with one pattern followed by RETURN, and the swap of
// those two clauses for the fused clause that answers them.
//
// The RETURN must keep every row it counts (no DISTINCT, no HAVING), and the MATCH must carry
// nothing the fused clause would drop: no path variable, no own WHERE and no element-id anchors.

#include <optional>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

struct LeadingMatchReturn {
  const Pattern* pattern = nullptr;
  const ReturnClause* ret = nullptr;
};

// None unless clause 0 and clause 1 have that shape.
[[nodiscard]] std::optional<LeadingMatchReturn> leading_match_return(const CypherQuery& query);

// Replaces clauses 0 and 1 by `fused`. Requires: the query has at least two clauses.
void replace_leading_match_return(CypherQuery& query, Clause fused);

}  // namespace tarnel::engine::cypher
