#pragma once
// The utility family of scalar functions: the retrieval scores (vector_score, embedding_norm,
// text_bm25, score_fuse; text_score, which query preparation rewrites before it can arrive here),
// the validity intervals (valid_at, valid_during), random values (rand, random, randomuuid) and
// JSON parsing (parse_json, from_json); each lives in a file of its own.
//
// The family also claims the aggregate names that can reach the dispatcher (an aggregate in
// WHERE, or one the row does not hold): sum, avg, min, max, std, count, stdev, mean and collect
// fail with "Aggregate function '{}' cannot be used outside of RETURN/WITH". The other aggregate
// names of the catalog are claimed by no family.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

[[nodiscard]] FamilyOutcome utility_function(const CypherExecutor& executor, std::string_view name,
                                             std::span<const Expression> args,
                                             const ResultRow& row);

}  // namespace tarnel::engine::cypher
