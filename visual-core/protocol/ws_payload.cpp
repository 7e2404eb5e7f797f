/*
 * Gives each private reply record one overload that forwards to the writer of its members.
 * ws_private_payload_json opens the object, calls the overload, adds any request id and closes the
 * object, so an overload must write members only, never the braces. A new reply kind needs an
 * overload here and one of ws_private_message_type, or it does not satisfy PrivateReplyRecord.
 */
#include "visual-core/protocol/ws_payload.h"

#include "visual-core/protocol/wire_query_table.h"
#include "visual-core/protocol/wire_record_table.h"
#include "visual-core/protocol/wire_reply_records.h"

namespace tarnel::visual {

namespace json = engine::json;

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const FieldDetailResponse& reply) {
  return wire_write_field_detail_response_members(out, reply);
}

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const QueryTable& reply) {
  return wire_write_query_table_members(out, reply);
}

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const RecordTable& reply) {
  return wire_write_record_table_members(out, reply);
}

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const ExpansionPreview& reply) {
  return wire_write_expansion_preview_members(out, reply);
}

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const NodeDetail& reply) {
  return wire_write_node_detail_members(out, reply);
}

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const SearchResponse& reply) {
  return wire_write_search_response_members(out, reply);
}

json::WriteStatus write_ws_payload_json(json::JsonWriter& out, const PropertyStatsResponse& reply) {
  return wire_write_property_stats_response_members(out, reply);
}

}  // namespace tarnel::visual
