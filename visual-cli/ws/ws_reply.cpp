/*
 * Turns a dispatch result into frames for one socket by choosing the encoder that fits the value
 * held: replies are sorted by record type at compile time, errors by a check at run time.
 */
#include "visual-cli/ws/ws_reply.h"

#include <type_traits>
#include <variant>

#include "visual-core/protocol/error_body.h"
#include "visual-core/protocol/ws_payload.h"

namespace tarnel::server {

visual::FrameGroup ws_encode_private_reply(const SessionReply& reply,
                                           std::optional<std::string_view> request_id) {
  return std::visit(
      [&](const auto& record) -> visual::FrameGroup {
        using Record = std::decay_t<decltype(record)>;
        // The visitor is compiled for every alternative of the reply, so the choice must be `if
        // constexpr`: the private encoder is then instantiated only for records that satisfy
        // `PrivateReplyRecord`.
        if constexpr (visual::PrivateReplyRecord<Record>) {
          return visual::encode_private_reply_frames(record, request_id);
        } else {
          return visual::encode_error_message_frame(kSharedResponseEscaped);
        }
      },
      reply.value);
}

visual::FrameGroup ws_encode_error_reply(const ApiError& error,
                                         std::optional<std::string_view> request_id) {
  if (const std::string* text = error.as_internal()) {
    return visual::encode_error_body_frame(
        visual::serialize_error_reply_to_value(*text, request_id));
  }
  // Reached only when `as_internal()` gave null, so the error is read as a core one.
  return visual::encode_error_body_frame(
      visual::serialize_error_reply_to_value(*error.as_core(), request_id));
}

}  // namespace tarnel::server
