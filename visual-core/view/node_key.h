#pragma once
// The two forms of a loaded node's key, the node's own "id" value (what a query names the node
// by, unlike the engine's node index): a bounded typed cell, and the plain JSON value that a client
// can compare and send back as it is. The plain form exists only where it is exact: an integer that
// a JSON number cannot hold exactly (magnitude 2^53 or more), a graph entity, a collection, or a
// text or JSON form longer than 4096 bytes has none.
//
// Graph reads take no lock: the graph does not change while a session uses it.

#include <cstdint>
#include <optional>

#include "engine/base/json/value_tree.h"
#include "engine/datatypes/value.h"
#include "visual-core/model/record_cell.h"

namespace tarnel::engine {
struct DirGraph;
}  // namespace tarnel::engine

namespace tarnel::visual {

// The longest text, and the longest compact JSON text, that a plain key keeps.
inline constexpr std::uint64_t kPlainKeyMaxBytes = 4096;

// The value's JSON form (engine `value_to_json`), or none where it would not be exact or small.
[[nodiscard]] std::optional<engine::json::Value> plain_key_of(const engine::Value& value);

// The cell (`cell_from_value`) of the node's "id" (`view_node_id_value`): the stored id, or the id
// column of its type's column store when the stored one is null. A node that is not live (no type)
// gives the missing cell.
[[nodiscard]] RecordCell node_typed_key(const engine::DirGraph& graph, std::uint32_t node);

}  // namespace tarnel::visual
