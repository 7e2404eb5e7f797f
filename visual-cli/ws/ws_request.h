#pragma once
// Resolving a viewer request from the entries of a WebSocket frame's object (every key but
// "request_id" and "expected", in text order, repeats kept):
//
// 1. The entries are scanned in order. The first "type" (exact, case-sensitive) is resolved the
//    moment it is met, so a bad first tag fails before any later entry is looked at:
//      one of the 22 names                  that kind (the names of request_kinds.h)
//      another string                       "unknown variant `x`, expected one of `calculate`,
//                                           ..., `layout`" (the 22 names in kind order)
//      an integer 0..21                     the kind with that index
//      an integer from 22                   "invalid value: integer `22`, expected variant index
//                                           0 <= i < 22"
//      anything else (null, a boolean, a    "invalid type: {found}, expected variant identifier"
//      negative or fractional number, an
//      array, an object)
//    A second "type" is "duplicate field `type`"; none at all is "missing field `type`".
// 2. Every other entry goes, in order and with its repeats, into the kind's body, an object that
//    the kind's record decodes (request_bodies.h, presentation_settings_reader.h,
//    appearance_input_reader.h): keys it does not define are ignored, a repeated key is "duplicate
//    field `k`", defaults are filled in, and an appearance body passes the appearance check and
//    arrives with its legacy names folded (appearance_input_reader.h).
//    "reset" has no body: its entries are read and ignored.
//
// Errors carry no position; the frame reader (shared_request.h) gives them the position just past
// the object's closing brace.

#include "engine/base/json/content.h"
#include "engine/base/json/messages.h"
#include "visual-core/model/request.h"
#include "visual-core/model/request_kind.h"

namespace tarnel::server {

namespace json = engine::json;

[[nodiscard]] json::DecodeResult<visual::Request> deserialize_ws_request(
    json::Content::Entries entries);

// Decodes `body` (an object's entries) as the record of `kind`.
[[nodiscard]] json::DecodeResult<visual::Request> deserialize_request_body(
    visual::RequestKind kind, json::Content::Entries body);

}  // namespace tarnel::server
