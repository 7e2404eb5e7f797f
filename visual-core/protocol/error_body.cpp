/*
 * Renders errors in the forms clients receive: compact JSON text, a JSON tree for replies that may
 * carry a request id, and a frame group for the message stream. A conflict keeps its structured
 * fields in the tree form, while other errors become a single message. The frame functions push
 * one error frame and then mark the group terminal.
 */
#include "visual-core/protocol/error_body.h"

#include <utility>

#include "visual-core/protocol/message_type.h"
#include "visual-core/protocol/wire_references.h"
#include "visual-core/protocol/wire_tree.h"

namespace tarnel::visual {

namespace json = engine::json;

namespace {

// The id is added only when one is given and the body is an object; another kind of value comes
// back unchanged.
json::Value error_body_with_request_id(json::Value body,
                                       std::optional<std::string_view> request_id) {
  if (request_id && body.is_object()) {
    body.as_object().insert("request_id", json::Value(std::string(*request_id)));
  }
  return body;
}

}  // namespace

std::string write_error_message_json(std::string_view message) {
  return json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
    TARNEL_TRY_VOID(w.begin_object());
    TARNEL_TRY_VOID(w.field_string("message", message));
    return w.end_object();
  });
}

FrameGroup encode_error_message_frame(std::string_view message) {
  FrameGroup group;
  protocol_push_frame(group, MessageType::Error, write_error_message_json(message));
  protocol_mark_terminal(group);
  return group;
}

json::WriteStatus wire_write_revision_conflict(json::JsonWriter& out,
                                               const RevisionConflict& conflict) {
  TARNEL_TRY_VOID(out.begin_object());
  TARNEL_TRY_VOID(out.field_string("code", conflict.code));
  TARNEL_TRY_VOID(wire_write_field_revision_stamp(out, "expected", conflict.expected));
  TARNEL_TRY_VOID(wire_write_field_revision_stamp(out, "actual", conflict.actual));
  TARNEL_TRY_VOID(out.field_string("message", conflict.message));
  return out.end_object();
}

// Goes through the streaming writer above, so the tree and the written text get their fields from
// one place.
json::Value serialize_revision_conflict_to_value(const RevisionConflict& conflict) {
  return wire_tree([&](json::JsonWriter& w) { return wire_write_revision_conflict(w, conflict); });
}

json::Value serialize_error_reply_to_value(std::string_view message,
                                           std::optional<std::string_view> request_id) {
  json::Object body;
  body.insert("message", json::Value(std::string(message)));
  return error_body_with_request_id(json::Value(std::move(body)), request_id);
}

json::Value serialize_error_reply_to_value(const CoreError& error,
                                           std::optional<std::string_view> request_id) {
  // With request id "7", a plain error becomes an object of its message and that id, and a
  // conflict gets the same id beside its code, stamps and message.
  if (const RevisionConflict* conflict = error.as_conflict()) {
    return error_body_with_request_id(serialize_revision_conflict_to_value(*conflict), request_id);
  }
  return serialize_error_reply_to_value(core_error_display(error), request_id);
}

FrameGroup encode_error_body_frame(const json::Value& body) {
  FrameGroup group;
  protocol_push_frame(group, MessageType::Error, json::to_json_text(body));
  protocol_mark_terminal(group);
  return group;
}

}  // namespace tarnel::visual
