// What a client reads back when its request cannot be taken as HTTP/1.1: a head that does not
// parse, a head past the size the server reads, a body whose framing is broken. Each is answered
// with a status and a sentence, then the connection closes; a long but sane head (a browser's
// cookies for 127.0.0.1, which every local port shares) is served as usual.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/visual-cli/server/raw_http.h"
#include "tests/visual-cli/server/serving_server.h"
#include "visual-cli/server/http_session.h"

namespace tarnel::server {
namespace malformed_request_test {
namespace {

using raw_http::Connection;
using raw_http::request_text;

// Carries no line ending: request_text adds one to each header it is given, while the requests
// written out by hand append their own.
std::string host(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port); }

const std::string kNotHttp = "this request is not well-formed HTTP/1.1\n";
// The number is spelled out here, while the oversized requests are built from kRequestHeadLimit,
// so a new limit that shows in the server's sentence needs an edit here as well.
const std::string kHeadTooLarge = "this request's line and headers exceed 65536 bytes\n";

struct RefusedCase {
  const char* name;
  std::string request;
  unsigned status;
  // A reference, so it must be bound to a string that outlives the table, as the two constants
  // above do; a temporary would be gone by the time the loop compares bodies.
  const std::string& body;
};

TEST(MalformedRequest, IsAnsweredWithItsStatusAndASentenceThenClosed) {
  ServingServer server;
  const std::uint16_t port = server.port();
  // Ends after the Host line and leaves out the blank line that would finish the head, so that a
  // case can add a header line of its own and then close the head.
  const std::string session_head = "GET /api/session HTTP/1.1\r\n" + host(port) + "\r\n";
  // In the two oversized cases the filler alone is kRequestHeadLimit bytes long, so the request
  // line and Host header around it push the head past the limit whatever its value.
  const std::vector<RefusedCase> cases = {
      {"a request line that is not HTTP", "GARBAGE\r\n\r\n", 400, kNotHttp},
      {"a header line without a colon", session_head + "no colon here\r\n\r\n", 400, kNotHttp},
      {"a length that is not a number",
       "POST /api/reset HTTP/1.1\r\n" + host(port) + "\r\nContent-Length: -1\r\n\r\n", 400,
       kNotHttp},
      {"two lengths that disagree",
       "POST /api/reset HTTP/1.1\r\n" + host(port) +
           "\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       400, kNotHttp},
      {"a chunk size that is not hexadecimal",
       "POST /api/reset HTTP/1.1\r\n" + host(port) +
           "\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
       400, kNotHttp},
      {"a target past the head's size",
       "GET /api/session?x=" + std::string(kRequestHeadLimit, 'a') + " HTTP/1.1\r\n" + host(port) +
           "\r\n\r\n",
       431, kHeadTooLarge},
      {"headers past the head's size",
       session_head + "Cookie: " + std::string(kRequestHeadLimit, 'c') + "\r\n\r\n", 431,
       kHeadTooLarge},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A refused request ends its connection, so each case opens a new one.
    Connection connection(port);
    ASSERT_TRUE(connection.connected());
    const std::optional<raw_http::Reply> reply = connection.exchange(c.request);
    ASSERT_TRUE(reply.has_value()) << "the connection closed unanswered";
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    EXPECT_EQ(reply->header("content-type"), "text/plain; charset=utf-8");
    // Has to follow the exchange: it reports false while unread bytes are buffered, so it also
    // shows that nothing came after the reply's body. If the server kept the connection open, the
    // read would time out after 20 seconds and count as not closed.
    EXPECT_TRUE(connection.closed_by_peer());
  }
}

TEST(MalformedRequest, ALongButSaneHeadIsServed) {
  ServingServer server;
  const std::uint16_t port = server.port();
  // The long target and the cookies are 9,216 and 20,480 bytes, well above a few KiB yet under the
  // 65,536 that the refusal names.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a 9 KiB target",
       request_text("GET", "/api/session?x=" + std::string(9 * 1024, 'a'), {host(port)})},
      {"20 KiB of cookies",
       request_text("GET", "/api/session", {host(port), "Cookie: " + std::string(20 * 1024, 'c')})},
      {"200 header lines",
       [&] {
         std::vector<std::string> headers = {host(port)};
         // These lines add up to only 2,890 bytes (13 to 15 each with the line ending), so this
         // case tests the number of headers, 201 with Host, and not their size.
         for (int i = 0; i < 200; ++i) headers.push_back("X-Line-" + std::to_string(i) + ": y");
         return request_text("GET", "/api/session", headers);
       }()},
  };
  for (const auto& [name, request] : cases) {
    SCOPED_TRACE(name);
    Connection connection(port);
    // A failed connection needs no check of its own: the send fails, exchange returns nothing and
    // the assertion below stops the test.
    const std::optional<raw_http::Reply> reply = connection.exchange(request);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200u);
    EXPECT_EQ(reply->header("content-type"), "application/json");
  }
}

TEST(MalformedRequest, AClientThatHangsUpMidHeadLeavesTheServerServing) {
  ServingServer server;
  const std::uint16_t port = server.port();
  {
    // The text stops after the Host value, without even that line's ending. Leaving this scope
    // closes the socket, so the hang-up comes before the next client connects.
    Connection gone(port);
    ASSERT_TRUE(gone.send("GET /api/session HTTP/1.1\r\n" + host(port)));
  }
  Connection next(port);
  const auto reply = next.exchange(request_text("GET", "/api/session", {host(port)}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200u);
}

}  // namespace
}  // namespace malformed_request_test
}  // namespace tarnel::server
