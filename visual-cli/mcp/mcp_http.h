#pragma once
// The HTTP side of the agent endpoint, as the server's own responses: a refusal (a JSON-RPC error
// with a null id), and the answer to a request (an event stream of one message). Every answer
// closes its connection. The media types a request names are media_type.h's.

#include <cstdint>
#include <string_view>
#include <vector>

#include "visual-cli/server/http_message.h"

namespace tarnel::server {

// `status` with "content-type: application/json" and
// {"jsonrpc":"2.0","id":null,"error":{"code":code,"message":message}}.
[[nodiscard]] HttpResponse mcp_refusal(unsigned status, std::int32_t code,
                                       std::string_view message);

// 200 "text/event-stream", "cache-control: no-cache", then `headers`; the reconnect hint
// "retry: 3000" and one "message" event carrying `data`, open-ended (no length) as a stream is.
[[nodiscard]] HttpResponse mcp_event_answer(std::vector<HttpHeader> headers, std::string_view data);

// The headers that open an event stream ("text/event-stream", "no-cache"), then `headers`.
[[nodiscard]] std::vector<HttpHeader> event_stream_headers(std::vector<HttpHeader> headers);

}  // namespace tarnel::server
