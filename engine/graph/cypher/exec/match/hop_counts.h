#pragma once
// Counting the matches of a short pattern that hangs off a node already bound, without building
// the matches: what OPTIONAL MATCH counts, COUNT subqueries, the parallel row expansion and the
// fused match aggregates need.
//
// `pattern_is_simple_hop`: whether a node-edge-node pattern is one plain hop that the row's
// bindings anchor: no variable length, no edge property map, an edge variable the row does not
// already bind, no row-dependent conditions, and a row-bound node written bare.
//
// `expand_one_hop_targets` counts a node-edge-node pattern from its bound end: edges (or distinct
// far nodes), walking the anchor's edges in the directions the pattern and the anchor's end ask
// for (both for a pattern without direction, a self-loop counted once). Without far conditions,
// labels beyond a primary type and compiled edge conditions the backend's own edge counters answer;
// otherwise each edge is tested: type, far labels, edge condition (flipped on incoming walks), far
// property conditions.
//
// `count_two_hop_paths` counts node-edge-node-edge-node walks from one end node (element 0, or
// element 4 in reverse) that do not use one edge twice, testing both edges' types and compiled
// conditions, the middle and far nodes' labels and the far node's property conditions. An edge
// without direction is walked both ways, its self-loops once.
//
// Failures: the 378-byte time-out text and "Query cancelled", tested every 1,048,576 edges of a
// one-hop walk and every 4,096 steps of a two-hop walk (the first included); the edge counters'
// and node tests' errors.
//
// Thread safety: pure reads of the graph; callable from many query-pool threads at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/pattern.h"
#include "engine/graph/cypher/exec/result_row.h"

namespace tarnel::engine::cypher {

class CypherExecutor;

// A count, or none when the pattern is not a countable shape.
using OneHopCount = Result<std::optional<std::uint64_t>, std::string>;

[[nodiscard]] bool pattern_is_simple_hop(const std::vector<PatternElement>& elements,
                                         const ResultRow& row);

// With `distinct`, counts distinct far nodes instead of edges.
[[nodiscard]] OneHopCount expand_one_hop_targets(const CypherExecutor& executor,
                                                 const std::vector<PatternElement>& elements,
                                                 const Bindings<std::uint32_t>& node_bindings,
                                                 bool distinct);

// A pattern that is not node-edge-node-edge-node counts 0.
[[nodiscard]] Result<std::uint64_t, std::string> count_two_hop_paths(
    const CypherExecutor& executor, const std::vector<PatternElement>& elements,
    std::uint32_t anchor, bool reverse);

}  // namespace tarnel::engine::cypher
