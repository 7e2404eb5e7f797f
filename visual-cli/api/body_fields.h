#pragma once
// Entry writers of the GET bodies (view state, meta-graph, session, describe, validate), written
// straight into the response body in field order, and their value-tree twins for the agent's
// `view_state` tool, which add the same entry to an object being built (keys then come out
// sorted). An entry writer writes the comma when the object already holds an entry, the key, the
// colon and the value; what it writes into is the server's body sink behind a `json::JsonWriter`.
//
//   "tier"               "full" | "compact" | "top-types" | "summary"
//   "stats"              {node_count, edge_count, node_type_count, relationship_type_count,
//                         core_type_count}
//   "bounds"             {max_expansion_nodes, max_query_rows, query_timeout_secs}
//   "geometry_caveat"    the caveat text the view state holds
//   "types"              [{slot, name, count, capabilities, supporting, instances_on_screen}]
//   "instances_by_type"  [[name, count]] in the order the view state holds
//
// 32-bit floats are written in their own shortest digits (slot 3 is 3.0), null when not finite.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/meta_graph.h"
#include "visual-core/model/view_state.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] json::WriteStatus write_detail_tier_json_response(json::JsonWriter& out,
                                                                visual::DetailTier tier);
[[nodiscard]] json::WriteStatus write_graph_stats_json_response(
    json::JsonWriter& out, const visual::MetaGraphStats& stats);
[[nodiscard]] json::WriteStatus write_bounds_json_response(json::JsonWriter& out,
                                                           const visual::ResponseBounds& bounds);
[[nodiscard]] json::WriteStatus write_geometry_caveat_json_response(json::JsonWriter& out,
                                                                    std::string_view caveat);
[[nodiscard]] json::WriteStatus write_meta_graph_types_json_response(
    json::JsonWriter& out, std::span<const visual::ViewStateType> types);
[[nodiscard]] json::WriteStatus write_instances_by_type_json_response(
    json::JsonWriter& out, std::span<const std::pair<std::string, std::uint32_t>> instances);

[[nodiscard]] json::WriteStatus write_string_list_field_json_response(
    json::JsonWriter& out, std::string_view key, std::span<const std::string> items);
[[nodiscard]] json::WriteStatus write_f32_list_field_json_response(json::JsonWriter& out,
                                                                   std::string_view key,
                                                                   std::span<const float> items);
[[nodiscard]] json::WriteStatus write_string_field_json_response(json::JsonWriter& out,
                                                                 std::string_view key,
                                                                 std::string_view value);
[[nodiscard]] json::WriteStatus write_optional_u32_field_json_response(
    json::JsonWriter& out, std::string_view key, std::optional<std::uint32_t> value);

void serialize_detail_tier_field_to_value(json::Object& object, visual::DetailTier tier);
void serialize_bounds_field_to_value(json::Object& object, const visual::ResponseBounds& bounds);
void serialize_geometry_caveat_field_to_value(json::Object& object, std::string_view caveat);
// The "types" array (no key).
[[nodiscard]] json::Value serialize_meta_graph_types_to_value(
    std::span<const visual::ViewStateType> types);
void serialize_instances_by_type_field_to_value(
    json::Object& object, std::span<const std::pair<std::string, std::uint32_t>> instances);

}  // namespace tarnel::server
