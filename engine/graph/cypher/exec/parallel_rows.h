#pragma once
// Whether row-wise work of a clause (ORDER BY keys, grouped aggregation's group rows) may run on
// the query pool: the executor's parallel switch is on, the graph is not read from a disk graph
// (whose reads share one arena cursor), no node type derives spatial properties (their geometry
// cache fills lazily) and there are at least `threshold` items.

#include <cstddef>

namespace tarnel::engine::cypher {

class CypherExecutor;

[[nodiscard]] bool parallel_rows_allowed(const CypherExecutor& executor, std::size_t count,
                                         std::size_t threshold);

}  // namespace tarnel::engine::cypher
