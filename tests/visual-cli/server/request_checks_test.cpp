/*
 * Calls refuse_request on requests built in memory, without a server or socket, and compares its
 * answer with tables of cases. One table varies the Host header over several paths; the other
 * keeps an accepted Host and varies Origin, so that only the origin can cause a refusal. Both
 * kinds of refusal are a 403 that sets close, and the body tells which check refused.
 */
#include "visual-cli/server/request_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnel::server {
namespace request_checks_test {
namespace {

// The refusal sentences and the case tables spell this port out as text, so they have to change
// along with it.
constexpr std::uint16_t kPort = 4321;
const std::string kHostRefusal =
    "this server answers only requests addressed to 127.0.0.1:4321 or localhost:4321\n";
const std::string kOriginRefusal =
    "cross-origin requests are refused; open http://127.0.0.1:4321/ instead\n";

// The method is GET even for targets such as /api/reset; the tables vary only the target and the
// headers.
HttpRequest request(std::string target, std::vector<HttpHeader> headers) {
  HttpRequest r;
  r.method = "GET";
  r.target = std::move(target);
  r.headers = std::move(headers);
  return r;
}

TEST(RefuseRequest, ChecksTheHostOnEveryPath) {
  struct Case {
    const char* name;
    std::string target;
    std::vector<HttpHeader> headers;
    // Holds the expected body, or nothing when the request is to be accepted. It is text and not a
    // flag because /mcp is refused with a different sentence from the other paths.
    std::optional<std::string> refusal;
  };
  // Hosts are compared as written, apart from letter case: 127.1 and port 04321 denote the same
  // address and port but are refused. Two Host headers are refused even when each alone would
  // pass. A query leaves /mcp with its own sentence, while /mcp/x gets the general one.
  const std::vector<Case> cases = {
      {"loopback address", "/", {{"Host", "127.0.0.1:4321"}}, std::nullopt},
      {"localhost", "/api/session", {{"Host", "localhost:4321"}}, std::nullopt},
      {"localhost in capitals", "/api/session", {{"host", "LOCALHOST:4321"}}, std::nullopt},
      {"IPv6 loopback", "/ws", {{"Host", "[::1]:4321"}}, std::nullopt},
      {"another name", "/", {{"Host", "evil.example:4321"}}, kHostRefusal},
      {"another port", "/", {{"Host", "127.0.0.1:4322"}}, kHostRefusal},
      {"short form of the address", "/", {{"Host", "127.1:4321"}}, kHostRefusal},
      {"port with a leading zero", "/", {{"Host", "127.0.0.1:04321"}}, kHostRefusal},
      {"bare name on another port", "/", {{"Host", "localhost"}}, kHostRefusal},
      {"empty", "/", {{"Host", ""}}, kHostRefusal},
      {"missing", "/x.js", {}, kHostRefusal},
      {"twice", "/", {{"Host", "127.0.0.1:4321"}, {"Host", "127.0.0.1:4321"}}, kHostRefusal},
      {"rebound name", "/api/reset", {{"Host", "rebind.test:4321"}}, kHostRefusal},
      {"agent endpoint",
       "/mcp",
       {{"Host", "evil.example:4321"}},
       "Forbidden: Host header is not allowed"},
      {"agent endpoint with a query", "/mcp?x=1", {}, "Forbidden: Host header is not allowed"},
      {"below the agent endpoint", "/mcp/x", {}, kHostRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = refuse_request(request(c.target, c.headers), kPort);
    // Once this holds, either both sides have a value or neither does, so after the continue below
    // c.refusal can be dereferenced.
    ASSERT_EQ(refusal.has_value(), c.refusal.has_value());
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, 403u);
    EXPECT_EQ(refusal->body, *c.refusal);
    EXPECT_TRUE(refusal->close);
    ASSERT_EQ(refusal->headers.size(), 1u);
    EXPECT_EQ(refusal->headers[0].name, "content-type");
    EXPECT_EQ(refusal->headers[0].value, "text/plain; charset=utf-8");
  }
}

// A Host without a port means HTTP's default, 80, so plain "localhost" passes here although the
// table above refuses it on port 4321. A port that is given must still match, as 81 shows.
TEST(RefuseRequest, AcceptsABareNameOnPortEighty) {
  EXPECT_FALSE(refuse_request(request("/", {{"Host", "localhost"}}), 80).has_value());
  EXPECT_TRUE(refuse_request(request("/", {{"Host", "localhost:81"}}), 80).has_value());
}

TEST(RefuseRequest, ChecksTheOriginOnTheApiTheSocketAndTheAgentEndpoint) {
  struct Case {
    const char* name;
    std::string target;
    std::vector<std::string> origins;
    // A flag is enough here, since an origin refusal has the same body on each path tested, /mcp
    // included.
    bool refused;
  };
  // An origin has to match as a whole: another scheme, another port or a trailing slash is
  // refused, and so are two identical headers. A request without Origin passes. Pages and assets
  // accept a foreign origin; /wsx shows that /ws is not matched as a bare prefix, and /api/nothing
  // that an unknown path under /api/ is still checked.
  const std::vector<Case> cases = {
      {"no origin", "/api/reset", {}, false},
      {"own origin", "/api/reset", {"http://127.0.0.1:4321"}, false},
      {"own origin by name", "/ws", {"http://localhost:4321"}, false},
      {"own origin over IPv6", "/mcp", {"http://[::1]:4321"}, false},
      {"foreign site", "/api/reset", {"http://evil.example"}, true},
      {"foreign site on the socket", "/ws", {"http://evil.example:4321"}, true},
      {"foreign site on the agent endpoint", "/mcp", {"https://evil.example"}, true},
      {"another local port", "/api/session", {"http://127.0.0.1:4322"}, true},
      {"opaque origin", "/api/reset", {"null"}, true},
      {"https on our port", "/api/reset", {"https://127.0.0.1:4321"}, true},
      {"trailing slash", "/api/reset", {"http://127.0.0.1:4321/"}, true},
      {"two origins", "/api/reset", {"http://127.0.0.1:4321", "http://127.0.0.1:4321"}, true},
      {"unknown api path", "/api/nothing", {"http://evil.example"}, true},
      {"page from a foreign site", "/", {"http://evil.example"}, false},
      {"asset from a foreign site", "/assets/index.js", {"null"}, false},
      {"path that only starts like the socket", "/wsx", {"http://evil.example"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HttpHeader> headers = {{"Host", "127.0.0.1:4321"}};
    // Each entry becomes a header of its own, so the case with two origins sends Origin twice and
    // not one joined value.
    for (const std::string& origin : c.origins) headers.push_back({"Origin", origin});
    const auto refusal = refuse_request(request(c.target, headers), kPort);
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, 403u);
    EXPECT_EQ(refusal->body, kOriginRefusal);
    EXPECT_TRUE(refusal->close);
  }
}

}  // namespace
}  // namespace request_checks_test
}  // namespace tarnel::server
