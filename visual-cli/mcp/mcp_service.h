#pragma once
// The agent endpoint `/mcp`: the Model Context Protocol's streamable HTTP transport, as a small
// layer over the server's connections, with sessions held in memory.
//
//   POST    one JSON-RPC message. Content-Type application/json (else 415); Accept naming both
//           application/json and text/event-stream (else 406); at most 16 MiB (the server's
//           body limit answers 413 before the endpoint is reached). A
//           request is answered as an event stream: "retry: 3000", one "message" event with the
//           response, end of stream. A notification or a response is answered 202 without body.
//   GET     the session's standalone event stream (one at a time: a second is 409).
//   DELETE  ends the session and closes its stream.
//
// `initialize` opens a session and names it in "Mcp-Session-Id" (128 random bits, hex); every
// other request carries that header: without it 400, unknown or ended 404. A request naming an
// "MCP-Protocol-Version" other than the five known revisions is 400. An open stream gets a comment
// line every 15 s. A session idle for 300 s with no open stream is dropped.
//
// Every answer is the server's own response (mcp_http.h) and closes its connection when done;
// only the standalone event stream takes its connection over (mcp_event_stream.h). Each JSON-RPC
// request runs as a task of its own on the runtime: the requests of one session never wait for
// each other. When the server drains every open stream ends, so the runtime can stop.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/server/app_state.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {

// Makes the handler of a new session; `mcp_tool_router` in the server.
using McpSessionFactory =
    std::function<std::expected<std::shared_ptr<McpToolServer>, McpError>(const AppState&)>;

// The `/mcp` route handler over `state`.
[[nodiscard]] RouteHandler mcp_service_new(AppState state);

// The intervals of the endpoint.
struct McpServiceTimes {
  // Between comment lines on an open stream.
  std::chrono::milliseconds keep_alive{15'000};
  // How long a session without open streams is kept after its last request.
  std::chrono::milliseconds idle_limit{300'000};
  // How often idle sessions are looked for.
  std::chrono::milliseconds sweep{30'000};
};

// The same with another session factory and intervals (tests build catalogues of their own).
[[nodiscard]] RouteHandler mcp_service_with_factory(AppState state, McpSessionFactory factory,
                                                    McpServiceTimes times = {});

}  // namespace tarnel::server
