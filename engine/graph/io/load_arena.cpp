/*
 * Returns one function-local static arena, which concurrent first callers initialise exactly once.
 */
#include "engine/graph/io/load_arena.h"

#include "engine/graph/core/query_pool.h"

namespace tarnel::engine {

tbb::task_arena& load_arena() {
  ensure_engine_worker_stacks();
  static tbb::task_arena arena;
  return arena;
}

}  // namespace tarnel::engine
