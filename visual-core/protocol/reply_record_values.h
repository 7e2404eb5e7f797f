#pragma once
// The value-tree forms of the read-only answers (expansion preview, node detail, search, property
// statistics), for the JSON API's replies and the agent tools' results. Each is the record's one
// wire serialization (wire_reply_records.h) run into the tree sink (wire_tree.h): the members and
// values of the private reply's text with every object's keys in ascending byte order. None of
// them can fail.

#include "engine/base/json/value_tree.h"
#include "visual-core/model/expansion_preview_record.h"
#include "visual-core/model/node_detail_record.h"
#include "visual-core/model/property_stats_record.h"
#include "visual-core/model/search_record.h"

namespace tarnel::visual {

[[nodiscard]] engine::json::Value serialize_expansion_preview_to_value(
    const ExpansionPreview& preview);
[[nodiscard]] engine::json::Value serialize_node_detail_to_value(const NodeDetail& detail);
[[nodiscard]] engine::json::Value serialize_search_response_to_value(
    const SearchResponse& response);
[[nodiscard]] engine::json::Value serialize_property_stats_response_to_value(
    const PropertyStatsResponse& response);

// The key "mode": "contains" or "starts-with".
void serialize_search_mode_field_to_value(engine::json::Object& object, SearchMode mode);

}  // namespace tarnel::visual
