#pragma once
// The pool that graph loads run their independent pieces on (column sections and raw column
// sidecars decoded side by side): an arena of its own, so loads and queries never wait on each
// other's tasks. Created on first use, sized by the machine; a worker keeps the stack it starts
// with, so the engine-wide worker stack size is set before the arena starts any.

#include <oneapi/tbb/task_arena.h>

namespace tarnel::engine {

[[nodiscard]] tbb::task_arena& load_arena();

}  // namespace tarnel::engine
