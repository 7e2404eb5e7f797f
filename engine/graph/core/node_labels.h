#pragma once
// Node labels: a node's primary type (from the storage backend) followed by the graph's secondary
// labels that list it, and the node lists of a type name.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/datatypes/interner.h"
#include "engine/graph/core/dir_graph.h"

namespace tarnel::engine {

// The primary type then the secondary labels; empty when the node is not live.
[[nodiscard]] std::vector<InternedKey> node_label_keys(const DirGraph& g, std::uint32_t node);
// The secondary labels that list the node, sorted by label name.
[[nodiscard]] std::vector<InternedKey> node_secondary_labels(const DirGraph& g, std::uint32_t node);
// Whether the node's primary type is `type` or a secondary label `type` lists it.
[[nodiscard]] bool node_has_type(const DirGraph& g, std::uint32_t node, InternedKey type);
// The type index's list for the name, then the secondary label of that name's list (unchanged).
[[nodiscard]] std::vector<std::uint32_t> nodes_of_type(const DirGraph& g, std::string_view name);
// The length of `nodes_of_type`, without copying; saturating.
[[nodiscard]] std::uint64_t count_nodes_of_type(const DirGraph& g, std::string_view name);

}  // namespace tarnel::engine
