#pragma once
// The MATCH (n) RETURN ... shapes whose counts the type index answers without matching: a count of
// every node, counts grouped by node type, a count of one label, and a count over a union of
// labels; and the tests that a typed relationship's recorded endpoint types make an edge count
// exact for the end nodes as written.
//
// The fused clauses name their columns as the RETURN would (the item's alias, else the column text
// of its expression), so a fused plan returns the same columns as the unfused one.
//
// Reads the graph's metadata tables only; pure otherwise.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

// FusedCountAll, FusedCountByType, FusedCountTypedNode or FusedCountLabelUnion for a one-node MATCH
// without property map and extra labels followed by `return_items`; none for any other shape.
[[nodiscard]] std::optional<Clause> node_count_shape(const NodePattern& node,
                                                     const std::vector<ReturnItem>& return_items,
                                                     bool secondary_labels, const DirGraph& graph);

// The labels without repeats, in order; none for an empty list or when a label is a secondary
// label of the graph.
[[nodiscard]] std::optional<std::vector<std::string>> label_union_types(
    const DirGraph& graph, const std::vector<std::string>& labels);

// A node without conditions fits any endpoint; a node with one label fits exactly the endpoint
// set {that label}; conditions, extra labels or alternatives never fit.
[[nodiscard]] bool node_pattern_fits_endpoint(const NodePattern& node,
                                              const std::unordered_set<std::string>& types);

[[nodiscard]] bool edge_endpoints_fit(const NodePattern& start, const NodePattern& end,
                                      PatternDirection direction,
                                      const std::unordered_set<std::string>& sources,
                                      const std::unordered_set<std::string>& targets);

}  // namespace tarnel::engine::cypher
