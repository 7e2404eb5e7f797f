#pragma once
// The start candidates of a pattern whose first hop is a typed single hop, less those that have no
// edge of its types in its direction, on a memory graph: such a node starts no match, yet the hop
// would walk its every edge (each of every type) to find none. The others keep their order, so the
// hop's results, its counts against a limit and its retries are those of the full list.
//
// The test reads the type's cached per-node edge counts (memory_graph.h), built on first use by
// one walk over all edges. It applies only from 4,096 candidates and when the types' nodes in that
// direction number less than half of them; otherwise, and on other backends (whose first hops start
// from the type's source lists, or walk only the type's part of a list), the candidates stay as
// they are.
//
// Failures: "Query timed out" when the deadline passes while the counts are built.
//
// Thread safety: reads a shared graph; the count cache locks itself.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/match/pattern_executor.h"

namespace tarnel::engine::cypher {

[[nodiscard]] Result<void, std::string> drop_edgeless_starts(
    const PatternExecutor& executor, const std::vector<PatternElement>& elements,
    std::vector<std::uint32_t>& candidates);

}  // namespace tarnel::engine::cypher
