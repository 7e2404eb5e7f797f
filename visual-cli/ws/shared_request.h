#pragma once
// Reading one WebSocket text frame into a `SharedRequest` (model/request.h): the request and the
// mutation options that travel with it. The frame holds exactly one JSON object whose keys all
// stand side by side: "request_id", "expected", "type" and the kind's own keys, in any order.
//
// The object is read in one pass:
// - "request_id": null is none, else a string; "expected": null is none, else a revision stamp
//   (revision_stamp_reader.h). Both are read where they stand, so their errors carry the position
//   of the reader there; each may stand once ("duplicate field `request_id`").
// - Every other key is set aside with its whole value buffered, in text order, repeats kept.
// - After the closing brace the set-aside entries are resolved by `deserialize_ws_request`; its
//   errors carry the position just past the brace (its own line, its column from 1).
// - Only whitespace may follow the object ("trailing characters").
//
// Other failures: an empty or blank frame is "EOF while parsing a value"; a frame that is not an
// object "invalid type: {found}, expected struct SharedRequest"; an unclosed object "EOF while
// parsing an object"; nesting deeper than 127 arrays and objects, the frame's own object counted,
// "recursion limit exceeded". Every error ends with " at line L column C". The function keeps no
// state and may run on any thread.

#include <string_view>

#include "engine/base/json/messages.h"
#include "visual-cli/ws/ws_request.h"
#include "visual-core/model/request.h"

namespace tarnel::server {

[[nodiscard]] json::DecodeResult<visual::SharedRequest> deserialize_shared_request(
    std::string_view text);

}  // namespace tarnel::server
