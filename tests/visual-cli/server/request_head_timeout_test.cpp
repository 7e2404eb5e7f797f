// The time limits of the server's connections: a head that does not arrive whole in time closes
// its connection, counted from the opening or from the previous answer; so does a body that does
// not arrive whole in time after its head. Nothing else on the server is held to them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "tests/visual-cli/server/raw_http.h"
#include "tests/visual-cli/server/serving_server.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/connection_limits.h"
#include "visual-cli/server/router.h"
#include "visual-core/session/session_open.h"

namespace tarnel::server {
namespace request_head_timeout_test {
namespace {

using namespace std::chrono_literals;
using raw_http::Connection;
using raw_http::request_text;

std::string host(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port); }

std::shared_ptr<visual::Session> small_session(const fixtures::FixtureDir& dir) {
  const auto root = fixture_graphs::write_small_graph_dir(dir.path() / "small");
  auto session = visual::session_open_path(root.string(), std::nullopt, 30);
  EXPECT_TRUE(session.has_value());
  return session ? std::move(*session) : fixture_graphs::bare_session();
}

// The serve form's routes over the small graph, on a server whose heads must arrive within
// `limit` (and bodies within `limits`).
class LimitedServer {
 public:
  explicit LimitedServer(std::chrono::milliseconds limit)
      : LimitedServer(ConnectionLimits{.request_head = limit}) {}
  explicit LimitedServer(ConnectionLimits limits)
      : state_(app_state_new(small_session(dir_), "small")),
        server_(build_router(state_, cli::serve_routes(state_)), limits) {}

  [[nodiscard]] std::uint16_t port() const { return server_.port(); }

 private:
  fixtures::FixtureDir dir_;
  AppState state_;
  ServingServer server_;
};

TEST(RequestHead, IsAllowedThirtySecondsByDefault) {
  EXPECT_EQ(kRequestHeadTimeout, 30s);
  EXPECT_EQ(ConnectionLimits{}.request_head, kRequestHeadTimeout);
}

TEST(RequestHead, ATricklingHeadIsClosedWhileAWholeRequestIsAnswered) {
  LimitedServer server(1s);
  const std::uint16_t port = server.port();
  Connection trickle(port);
  ASSERT_TRUE(trickle.send("GET / HTTP/1.1\r\n" + host(port) + "\r\n"));
  // One more header line every 100 ms, never the blank line that ends the head, until the server
  // closes the connection (or long after the limit).
  std::atomic<bool> stop = false;
  std::thread trickling([&] {
    for (int i = 0; i < 300 && !stop; ++i) {
      std::this_thread::sleep_for(100ms);
      if (!trickle.send("X-Line-" + std::to_string(i) + ": still coming\r\n")) return;
    }
  });
  Connection whole(port);
  const auto reply = whole.exchange(request_text("GET", "/x.js", {host(port)}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, fallback_response("/x.js").status);
  EXPECT_TRUE(trickle.closed_by_peer());
  stop = true;
  trickling.join();
}

TEST(RequestHead, AKeptAliveConnectionIsClosedWhenNoNextHeadComes) {
  LimitedServer server(1s);
  const std::uint16_t port = server.port();
  Connection connection(port);
  const auto reply = connection.exchange(request_text("GET", "/x.js", {host(port)}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->header("connection"), "");
  EXPECT_TRUE(connection.closed_by_peer());
}

TEST(RequestHead, TheLimitRunsFromThePreviousAnswerOnAKeptAliveConnection) {
  LimitedServer server(4s);
  const std::uint16_t port = server.port();
  Connection connection(port);
  // Four requests 1.5 s apart: together longer than the limit, each within it of the last answer.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) std::this_thread::sleep_for(1500ms);
    const auto reply = connection.exchange(request_text("GET", "/x.js", {host(port)}));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, fallback_response("/x.js").status);
  }
}

TEST(RequestHead, ABodyStillComingIsNotHeldToTheLimit) {
  LimitedServer server(1s);
  const std::uint16_t port = server.port();
  Connection connection(port);
  ASSERT_TRUE(connection.send("POST /api/reset HTTP/1.1\r\n" + host(port) +
                              "\r\nContent-Length: 2\r\n\r\n{"));
  std::this_thread::sleep_for(1500ms);
  const auto reply = connection.exchange("}");
  ASSERT_TRUE(reply.has_value());
  // The reset route answers the whole request.
  EXPECT_EQ(reply->status, 200u);
}

TEST(RequestHead, AnUpgradedWebSocketIsNotHeldToTheLimit) {
  namespace websocket = boost::beast::websocket;
  LimitedServer server(1s);
  boost::asio::io_context context;
  websocket::stream<boost::asio::ip::tcp::socket> ws(context);
  ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
  ws.handshake("127.0.0.1:" + std::to_string(server.port()), "/ws");
  boost::beast::flat_buffer buffer;
  // The sync frames, then a quiet spell past the limit; the socket still answers.
  ws.read(buffer);
  std::this_thread::sleep_for(1500ms);
  ws.text(true);
  ws.write(boost::asio::buffer(std::string("not a request")));
  bool answered = false;
  for (int i = 0; i < 20 && !answered; ++i) {
    buffer.consume(buffer.size());
    ws.read(buffer);
    answered = boost::beast::buffers_to_string(buffer.data()).find("could not read that request") !=
               std::string::npos;
  }
  EXPECT_TRUE(answered);
}

TEST(RequestBody, IsAllowedThirtySecondsByDefault) {
  EXPECT_EQ(kRequestBodyTimeout, 30s);
  EXPECT_EQ(ConnectionLimits{}.request_body, kRequestBodyTimeout);
}

TEST(RequestBody, ABodyThatStopsComingIsClosedUnanswered) {
  struct Case {
    const char* name;
    std::string extra_header;
    // One more body byte every 100 ms, never the last.
    bool dribble;
  };
  const std::vector<Case> cases = {
      {"ten of a hundred bytes", "", false},
      {"a byte at a time", "", true},
      {"after the go-on answer", "Expect: 100-continue\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitedServer server(ConnectionLimits{.request_body = 1s});
    const std::uint16_t port = server.port();
    Connection connection(port);
    ASSERT_TRUE(connection.send("POST /api/cypher HTTP/1.1\r\n" + host(port) +
                                "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n" +
                                c.extra_header + "\r\n"));
    if (!c.extra_header.empty()) {
      const auto going_on = connection.read_reply();
      ASSERT_TRUE(going_on.has_value());
      EXPECT_EQ(going_on->status, 100u);
    }
    ASSERT_TRUE(connection.send(R"({"query":")"));
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> stop = false;
    std::thread dribbling([&] {
      for (int i = 0; c.dribble && i < 80 && !stop; ++i) {
        std::this_thread::sleep_for(100ms);
        if (!connection.send("x")) return;
      }
    });
    // Unanswered: the connection ends without a reply, within the limit and well before the
    // client's own 20 s give-up.
    EXPECT_FALSE(connection.read_reply().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    stop = true;
    dribbling.join();
  }
}

TEST(RequestBody, ABodyInPartsWithinTheLimitIsAnswered) {
  LimitedServer server(ConnectionLimits{.request_head = 1s, .request_body = 3s});
  const std::uint16_t port = server.port();
  Connection connection(port);
  // Past the head's limit after the head, within the body's.
  ASSERT_TRUE(connection.send("POST /api/cypher HTTP/1.1\r\n" + host(port) +
                              "\r\nContent-Type: application/json\r\nContent-Length: 20\r\n\r\n"
                              R"({"query":)"));
  std::this_thread::sleep_for(1500ms);
  const auto reply = connection.exchange(R"("RETURN 1"})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200u);
}

}  // namespace
}  // namespace request_head_timeout_test
}  // namespace tarnel::server
