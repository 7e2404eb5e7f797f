#pragma once
// Row estimates the reordering passes compare: how many nodes a node pattern can match, how many
// a pattern start costs given the variables already bound, and how much relationship work an
// id-anchored MATCH clause does.
//
// Estimates are unsigned 64-bit and saturate; the largest value also stands for "unbounded". A
// node pattern's estimate follows its conditions in map (name) order: an id equality answers at
// once, a property index answers an equality or membership exactly, the distinct-value statistics
// of a (type, property) pair divide the type's count, and every other condition divides by 10.
// Nodes that carry a label as a secondary label are counted beside the type's own nodes.
//
// Reads the graph's type index, indexes and statistics (which may be computed on first use behind
// their own locks); any thread may call them.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/ast/clause.h"
#include "engine/graph/cypher/parser/variable_walkers.h"

namespace tarnel::engine::cypher {

inline constexpr std::uint64_t kUnboundedRows = ~std::uint64_t{0};

[[nodiscard]] std::uint64_t estimate_node_pattern_rows(const NodePattern& node,
                                                       const DirGraph& graph);

// 1 when the pattern's variable is already bound, else the node pattern's estimate.
[[nodiscard]] std::uint64_t estimate_start_node_rows(const NodePattern& node, const DirGraph& graph,
                                                     const NameSet& bound);

// The relationship work of a MATCH whose every pattern has an end node anchored by an id equality:
// per relationship type, the (source, type, target) connectivity counts of its end labels in
// both directions when known and non-zero, else the type's relationship count. None when a
// pattern is not anchored, a relationship is untyped, or a type has no count. A MATCH without
// patterns costs 0. `connectivity` may be absent.
[[nodiscard]] std::optional<std::uint64_t> estimate_match_clause_cost(
    const MatchClause& match, const NameTable<std::uint64_t>& type_counts,
    const std::vector<ConnectivityTriple>* connectivity);

// The relationship work of walking a chain of single-hop, single-type edges between plainly typed
// nodes from its first node (`from_front`) or from its last: the start node's estimate, then per
// hop the rows reached, each row fanning out by the hop's (source, type, target) connectivity
// count over its node type's count, and keeping the share of the far node's type that the far
// node's conditions match (all of a bound variable's one node). None for any other pattern.
[[nodiscard]] std::optional<double> estimate_walk_cost(
    const Pattern& pattern, bool from_front, const DirGraph& graph, const NameSet& bound,
    const std::vector<ConnectivityTriple>& connectivity);

}  // namespace tarnel::engine::cypher
