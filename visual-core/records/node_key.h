#pragma once
// The key of a loaded node: its own "id" field (the value a query names the node by, not the
// engine's node index), in the two forms a slice node carries.
//
// `plain_key_of` gives the id's plain JSON form, or nothing where a plain reader could not take it
// back exactly or it would be too large: an integer of magnitude 2^53 or more, null, node
// references, graph entities, lists and maps, a string over 4096 bytes, or a JSON text over 4096
// bytes. `node_typed_key` gives the id as a bounded cell (the stored id, else a columnar node's id
// column), and the missing cell for a node storage does not hold. Reads only.

#include <cstdint>
#include <optional>

#include "engine/base/json/value_tree.h"
#include "engine/datatypes/value.h"
#include "visual-core/view/record_cell.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::uint64_t kPlainKeyMaxBytes = 4096;

[[nodiscard]] std::optional<engine::json::Value> plain_key_of(const engine::Value& value);

[[nodiscard]] RecordCell node_typed_key(const engine::DirGraph& graph, std::uint32_t node);

// The node's id value as `node_typed_key` reads it, or none for a node storage does not hold.
[[nodiscard]] std::optional<engine::Value> node_id_value(const engine::DirGraph& graph,
                                                         std::uint32_t node);

}  // namespace tarnel::visual
