#pragma once
// Seeds for the door fuzz targets: the requests the test suites send to the server's doors, kept
// one per line in tests/fuzz/seeds/ (a line is one message; the suites' multi-line texts are
// joined with spaces), and the token lists the door mutators insert.
//
//   ws_requests.txt   WebSocket text messages and the bodies, references, filters and stamps
//                     the request readers' tests decode
//   mcp_messages.txt  JSON-RPC messages to /mcp, `tools/call` with the argument objects of the
//                     tool tests
//   api_bodies.txt    the bodies the JSON API's tests post (and the answers they expect, which
//                     a route must refuse)

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The lines of seeds/<name>, blank lines skipped; the run fails at once when the file is missing.
[[nodiscard]] std::vector<std::string> seed_lines(std::string_view name);

// The 22 WebSocket request kinds' names, and the keys and values their bodies read.
[[nodiscard]] const std::vector<std::string>& ws_request_tokens();

}  // namespace fuzz
