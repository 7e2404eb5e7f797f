#pragma once
// The property statistics of one node type, for the appearance menus and the caption picker: per
// property its value type, fill and distinct counts and a role, the names offered for colour
// (categorical) and for size (numeric), and the property to caption the type's nodes by when one
// stands out. Types of more than 200,000 nodes are described from an evenly strided sample of
// 20,000 nodes (`describe_node_type`), whose distinct counts are then lower bounds.
//
// Roles: "id", "type" and "title" are unsuitable, as is a property no node fills or with fewer
// than 2 distinct values; "uniqueid", "Float64" and "Int64" values are numeric; any other property
// is categorical when its exact distinct count is at most 32, else unsuitable.
//
// Thread safety: reads a shared graph; any thread may call it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/introspection/describe_node_type.h"
#include "visual-core/model/core_error.h"
#include "visual-core/model/property_stats_record.h"

namespace tarnel::engine {
struct DirGraph;
}

namespace tarnel::visual {

inline constexpr std::size_t kPropertyStatValues = 32;
inline constexpr std::size_t kPropertyStatSample = 20'000;

// The role of one described property.
[[nodiscard]] PropertyRole property_role(const engine::PropertyDescription& description);

// The property proposed to caption nodes by, from statistics sorted as in the response: none when
// a diverse "title" fills at least 90 % of the nodes, else the best text property that fills at
// least 90 %, is diverse, has an example of at most 40 characters and whose lowercased name holds
// "name", "navn", "title", "label", "tittel" or "caption" (more filled first, then by name).
[[nodiscard]] std::optional<std::string> caption_candidate(
    const std::vector<PropertyStat>& properties, std::uint32_t node_count);

// The statistics of `node_type`; "no node type named '{}' in this graph" for an unknown type, or
// the engine's failure of the description as the Query kind.
[[nodiscard]] std::expected<PropertyStatsResponse, CoreError> query_property_stats(
    const engine::DirGraph& graph, std::string_view node_type);

}  // namespace tarnel::visual
