#pragma once
// The pass `fold_aliasing_with`: WITH aliases RETURN ... [ORDER BY] [SKIP] [LIMIT] becomes the
// RETURN tail written over the pre-WITH variables (MATCH (n) WITH n AS m RETURN m.name becomes
// MATCH (n) RETURN n.name AS m.name), so the top-k and aggregate fusions see a plain MATCH ...
// RETURN. Only the first clean WITH of the clause list is considered; when it cannot be folded,
// nothing changes.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/graph/cypher/optimizer/optimizer.h"

namespace tarnel::engine::cypher {

// The position of the first clean WITH (with_alias_map.h), if any.
[[nodiscard]] std::optional<std::size_t> first_clean_with(const std::vector<Clause>& clauses);

void fold_aliasing_with(CypherQuery& query, const OptimizerContext& context);

}  // namespace tarnel::engine::cypher
