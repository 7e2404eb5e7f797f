#pragma once
// Whether a node pattern's label test needs the graph's secondary labels: true when the graph has
// any and the pattern lists extra labels or label alternatives, or its one label is also a
// secondary label. The fusions that count straight from the type index leave such patterns alone,
// since the index lists only primary types.

#include "engine/graph/cypher/ast/pattern.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::engine::cypher {

[[nodiscard]] bool pattern_uses_secondary_labels(const DirGraph& graph, const NodePattern& node);

}  // namespace tarnel::engine::cypher
