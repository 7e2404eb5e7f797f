#pragma once
// The JSON payloads of the private replies: the answer to one browser's read-only question goes to
// that socket alone as one message of the answer's kind, whose payload is one compact object:
//
//   "{", the record's members in field order, ,"request_id":"…" when the request carried an id
//   (the key is left out otherwise, never null), "}"
//
// written into one buffer in one pass, with no tree in between. The seven private kinds and their
// message types:
//
//   FieldDetailResponse    FIELD_DETAIL 19        ExpansionPreview       EXPANSION_PREVIEW 7
//   QueryTable             QUERY_TABLE 6          NodeDetail             NODE_DETAIL 9
//   RecordTable            RECORDS 17             SearchResponse         SEARCH_RESULT 10
//   PropertyStatsResponse  PROPERTY_STATS 12
//
// The shared answers (snapshot, slice, layout) have no private form: they reach browsers only
// through the ordered publication, and a sender handed one answers with an ERROR frame instead
// (error_body.h). A session reply of a private kind is encoded by visiting it with
// `encode_private_reply_frames`.
//
// Writing a record into memory cannot fail: the records hold only texts, numbers, booleans,
// arrays and JSON values. The payload is not size-checked here; its records are bounded where they
// are built.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/byte_sink.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/expansion_preview_record.h"
#include "visual-core/model/field_detail_response.h"
#include "visual-core/model/node_detail_record.h"
#include "visual-core/model/property_stats_record.h"
#include "visual-core/model/query_table_record.h"
#include "visual-core/model/record_table.h"
#include "visual-core/model/search_record.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/protocol/message_type.h"

namespace tarnel::visual {

// The record's members, in field order, into an object the caller has opened.
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const FieldDetailResponse& reply);
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const QueryTable& reply);
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const RecordTable& reply);
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const ExpansionPreview& reply);
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const NodeDetail& reply);
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const SearchResponse& reply);
[[nodiscard]] engine::json::WriteStatus write_ws_payload_json(engine::json::JsonWriter& out,
                                                              const PropertyStatsResponse& reply);

// The message type that carries the record.
[[nodiscard]] constexpr MessageType ws_private_message_type(const FieldDetailResponse&) {
  return MessageType::FieldDetail;
}
[[nodiscard]] constexpr MessageType ws_private_message_type(const QueryTable&) {
  return MessageType::QueryTable;
}
[[nodiscard]] constexpr MessageType ws_private_message_type(const RecordTable&) {
  return MessageType::Records;
}
[[nodiscard]] constexpr MessageType ws_private_message_type(const ExpansionPreview&) {
  return MessageType::ExpansionPreview;
}
[[nodiscard]] constexpr MessageType ws_private_message_type(const NodeDetail&) {
  return MessageType::NodeDetail;
}
[[nodiscard]] constexpr MessageType ws_private_message_type(const SearchResponse&) {
  return MessageType::SearchResult;
}
[[nodiscard]] constexpr MessageType ws_private_message_type(const PropertyStatsResponse&) {
  return MessageType::PropertyStats;
}

// A record that travels as a private reply.
template <class Record>
concept PrivateReplyRecord = requires(engine::json::JsonWriter& out, const Record& record) {
  { write_ws_payload_json(out, record) } -> std::same_as<engine::json::WriteStatus>;
  { ws_private_message_type(record) } -> std::same_as<MessageType>;
};

// The whole payload object of one private reply.
template <PrivateReplyRecord Record>
[[nodiscard]] std::string ws_private_payload_json(const Record& record,
                                                  std::optional<std::string_view> request_id) {
  engine::json::StringSink sink;
  engine::json::JsonWriter out(sink);
  // A growable buffer takes every write.
  (void)out.begin_object();
  (void)write_ws_payload_json(out, record);
  if (request_id) (void)out.field_string("request_id", *request_id);
  (void)out.end_object();
  return std::move(sink).take();
}

// The frames of one private reply: the payload above in one frame of the record's message type,
// marked terminal.
template <PrivateReplyRecord Record>
[[nodiscard]] FrameGroup encode_private_reply_frames(const Record& record,
                                                     std::optional<std::string_view> request_id) {
  FrameGroup group;
  protocol_push_frame(group, ws_private_message_type(record),
                      ws_private_payload_json(record, request_id));
  protocol_mark_terminal(group);
  return group;
}

}  // namespace tarnel::visual
