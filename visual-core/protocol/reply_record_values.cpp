/*
 * Turns the read-only answers into value trees by handing each record's wire writer to
 * `wire_tree`, so the tree and the text form share one definition of the members. The search mode
 * is the exception: it is a single string set directly on the caller's object.
 */
#include "visual-core/protocol/reply_record_values.h"

#include <string>

#include "visual-core/protocol/wire_reply_records.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::visual {

namespace json = engine::json;

json::Value serialize_expansion_preview_to_value(const ExpansionPreview& preview) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_expansion_preview(w, preview); });
}

json::Value serialize_node_detail_to_value(const NodeDetail& detail) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_node_detail(w, detail); });
}

json::Value serialize_search_response_to_value(const SearchResponse& response) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_search_response(w, response); });
}

json::Value serialize_property_stats_response_to_value(const PropertyStatsResponse& response) {
  return wire_tree(
      [&](json::JsonWriter& w) { return wire_write_property_stats_response(w, response); });
}

// The text comes from `search_mode_name`, so a renamed mode changes here along with it.
void serialize_search_mode_field_to_value(json::Object& object, SearchMode mode) {
  object.insert("mode", json::Value(std::string(search_mode_name(mode))));
}

}  // namespace tarnel::visual
