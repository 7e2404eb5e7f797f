#pragma once
// The executor's run caches as the function families fill them. Evaluation holds the executor by
// const reference, yet its write-once retrieval slots and its warning list are made to be filled
// from many rows at once (once-fill cells and a mutex-guarded list); every executor is created
// non-const, so filling them through this view is sound.

#include "engine/graph/cypher/exec/cypher_executor.h"

namespace tarnel::engine::cypher {

[[nodiscard]] inline CypherExecutor& run_caches(const CypherExecutor& executor) {
  return const_cast<CypherExecutor&>(executor);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

}  // namespace tarnel::engine::cypher
