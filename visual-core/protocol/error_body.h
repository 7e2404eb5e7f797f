#pragma once
// The two bodies a failure travels in, and the ERROR frame that carries one to a browser:
//
//   ErrorMessage      {"message":"…"}: a complete English sentence
//   RevisionConflict  {"code","expected":RevisionStamp,"actual":RevisionStamp,"message"} in field
//                     order; as a value tree (every path that sends one) it reads "actual","code",
//                     "expected","message", so a client can read "actual" and retry against it
//
// The socket's own ERROR frames (a client fell behind, an unreadable request, a shared answer on
// the private path) carry the compact `ErrorMessage`. The answer to one failed request is a value
// tree written compactly into the frame: the message, or for a conflict the conflict object
// itself, plus "request_id" when the request carried one (left out otherwise, never null).
//
// Nothing here fails: every text is escaped and every shape has a form.

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json/value_tree.h"
#include "engine/base/json/writer.h"
#include "visual-core/model/core_error.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::visual {

// The compact {"message":"…"}.
[[nodiscard]] std::string write_error_message_json(std::string_view message);

// One ERROR frame (type 5, sequence 0, offset 0, terminal) whose payload is
// `write_error_message_json(message)`.
[[nodiscard]] FrameGroup encode_error_message_frame(std::string_view message);

// The conflict in field order: "code", "expected", "actual", "message".
[[nodiscard]] engine::json::WriteStatus wire_write_revision_conflict(
    engine::json::JsonWriter& out, const RevisionConflict& conflict);
// The conflict as a value tree: {"actual","code","expected","message"}.
[[nodiscard]] engine::json::Value serialize_revision_conflict_to_value(
    const RevisionConflict& conflict);

// The body answering one failed request: {"message": text}, plus "request_id" when given.
[[nodiscard]] engine::json::Value serialize_error_reply_to_value(
    std::string_view message, std::optional<std::string_view> request_id);
// The same for a viewer failure: the conflict object itself for a conflict, else
// {"message": its display text}; plus "request_id" when given.
[[nodiscard]] engine::json::Value serialize_error_reply_to_value(
    const CoreError& error, std::optional<std::string_view> request_id);

// One ERROR frame (type 5, terminal) whose payload is the body's compact text.
[[nodiscard]] FrameGroup encode_error_body_frame(const engine::json::Value& body);

}  // namespace tarnel::visual
