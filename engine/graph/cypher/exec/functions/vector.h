#pragma once
// The vector family of scalar functions: dot (dot product), cosine (cosine similarity) and norm
// (Euclidean length) of vectors given in the query, as lists of numbers or as list-shaped text
// ("[0.1, 0.2]"). Elements are read as 64-bit floats (Int64 converted); sums run left to right in
// 64-bit floats. A Null vector gives Null; a vector of another kind, a non-number element and
// vectors of different lengths are errors that name the function and the argument. Independent
// of the vector index and its metrics.

#include <span>
#include <string_view>

#include "engine/graph/cypher/exec/functions/function_dispatch.h"

namespace tarnel::engine::cypher {

// None when `name` is not dot, cosine or norm.
[[nodiscard]] FamilyOutcome vector_function(const CypherExecutor& executor, std::string_view name,
                                            std::span<const Expression> args, const ResultRow& row);

}  // namespace tarnel::engine::cypher
