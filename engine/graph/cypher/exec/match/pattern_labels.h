#pragma once

// The label test of a node pattern: one of the alternatives (`:A|B`), else the type, then every
// extra label (`:A:B`). A pattern without labels takes every node.

#include <cstdint>

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

struct NodePattern;

[[nodiscard]] bool node_carries_pattern_labels(const DirGraph& graph, std::uint32_t node,
                                               const NodePattern& pattern);

}  // namespace tarnel::engine::cypher
