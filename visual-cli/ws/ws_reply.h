#pragma once
// The answers a socket session sends to the asking browser alone: the private answer to a
// read-only request, and the answer to a failed request. Each is exactly one terminal frame.
//
//   private answer   the reply record's own keys, then "request_id" when given, in one frame of
//                    the record's message type; a shared reply (snapshot, slice, layout, replaced
//                    view) reaches browsers only through the ordered publication, so here it
//                    becomes one ERROR "a shared response escaped the ordered publication path",
//                    without request id
//   error answer     one ERROR frame: {"message"} for an internal or non-conflict error, the
//                    conflict object {"actual","code","expected","message"} for a conflict, with
//                    "request_id" when given, keys in ascending byte order
//
// Both depend only on their arguments and cannot fail.

#include <optional>
#include <string_view>

#include "visual-cli/dispatch/dispatch_outcome.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::server {

inline constexpr std::string_view kSharedResponseEscaped =
    "a shared response escaped the ordered publication path";

[[nodiscard]] visual::FrameGroup ws_encode_private_reply(
    const SessionReply& reply, std::optional<std::string_view> request_id);

[[nodiscard]] visual::FrameGroup ws_encode_error_reply(const ApiError& error,
                                                       std::optional<std::string_view> request_id);

}  // namespace tarnel::server
