#pragma once
// The inspector's answer about one node: its type, its title as display text (at most 4,096
// characters) and its first 32 properties, names in byte order, as bounded cells. Property names
// longer than 256 bytes are passed over and show only in `property_bound.total`. Oversized values
// become truncated cells; nothing about a property's size fails the answer.
//
// Thread safety: reads a shared graph; a disk graph's records are read under a read scope of its
// storage, held for the call.

#include <cstdint>
#include <expected>

#include "visual-core/model/core_error.h"
#include "visual-core/model/node_detail_record.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::size_t kNodeDetailProperties = 32;
inline constexpr std::size_t kNodeDetailTitleCharacters = 4096;

// The detail of node `node_id` (its index in the graph's storage); "node {} is not in this graph"
// when there is no such node.
[[nodiscard]] std::expected<NodeDetail, CoreError> query_node_lookup(const engine::DirGraph& graph,
                                                                     std::uint32_t slot,
                                                                     std::uint32_t node_id);

}  // namespace tarnel::visual
