/*
 * Runs the `/mcp` service behind a listening server and talks raw HTTP to it over loopback
 * sockets. A test starts a `ServingServer`, posts `kInitialize` from one `Client`, takes the
 * session id from the reply's header and gives it to further clients, with a new connection for
 * each request. Some tests put their own tools or a failing factory behind the route, and others
 * shorten the service's times so that keep-alive lines and idle sessions can be seen within
 * seconds. Waiting for a known piece of a stream is what puts the steps of different connections
 * in order.
 */
#include "visual-cli/mcp/mcp_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/visual-cli/server/fixture_graphs.h"
#include "tests/visual-cli/server/serving_server.h"
#include "visual-cli/mcp/tool_catalogue.h"
#include "visual-cli/server/connection_limits.h"
#include "visual-cli/server/route_table.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {
namespace mcp_service_test {

// A client socket that sends one request and reads what comes back.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A receive that waits 20 seconds fails, so a server that does not answer makes a test fail
    // instead of hang.
    timeval timeout{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // A failed connection is only remembered here, since gtest's ASSERT macros cannot be used in a
    // constructor. `post` and `get` then return false, and the caller asserts on that.
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  // The destructor closes the descriptor, so a copy would close the same number twice.
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() { ::close(fd_); }

  // An empty `session` leaves the header out, which is how `initialize` is sent before any session
  // exists.
  bool post(std::uint16_t port, std::string_view body, std::string_view session = {}) {
    std::string text = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Type: application/json\r\n"
                       "Accept: application/json, text/event-stream\r\n";
    if (!session.empty()) text += "Mcp-Session-Id: " + std::string(session) + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
    // test program. A partial send counts as a failure too.
    return connected_ &&
           ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  bool get(std::uint16_t port, std::string_view session) {
    const std::string text =
        "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nAccept: text/event-stream\r\nMcp-Session-Id: " + std::string(session) + "\r\n\r\n";
    return connected_ &&
           ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // Reads until `marker` has arrived (or the peer closed); what has been read so far.
  const std::string& read_until(std::string_view marker) {
    // The search covers all the text received so far, so a marker split over two receives is still
    // found. The result may lack the marker if the connection ended or the wait ran out, so
    // callers search it again.
    while (received_.find(marker) == std::string::npos && fill()) {
    }
    return received_;
  }

  // Reads until the peer closes.
  const std::string& read_all() {
    while (fill()) {
    }
    return received_;
  }

 private:
  bool fill() {
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Zero means the peer has closed and a negative value an error, the receive timeout included.
    // Both end the reading loops, so `read_all` can return while the connection is still open if
    // nothing arrives for 20 seconds.
    if (n <= 0) return false;
    received_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  // Holds everything received on this connection, status line and headers included. The read
  // methods return a reference to it, so that text grows with later reads and is gone once the
  // `Client` is.
  std::string received_;
};

// Returns an empty string when the header is missing, which tests use to see that no session was
// made. The length is the distance to the line end less the 16 characters of the header name: a
// header at 100 with its line end at 148 gives 148 - 100 - 16 = 32 characters.
std::string session_id_of(const std::string& reply) {
  const std::string header = "Mcp-Session-Id: ";
  const std::size_t at = reply.find(header);
  if (at == std::string::npos) return {};
  return reply.substr(at + header.size(), reply.find("\r\n", at) - at - header.size());
}

ToolRoute test_route(std::string_view name, CallAdapter adapter) {
  return ToolRoute{ToolEntry{name, "a test tool", no_argument_schema()},
                   std::make_shared<const CallAdapter>(std::move(adapter))};
}

// The failed-initialize test expects the id 0 of this request in its reply, so the two have to
// change together.
constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

// The name is pasted in without escaping, so it must hold nothing that JSON would escape.
std::string call_body(int id, std::string_view name) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":")" + std::string(name) + R"("}})";
}

// A router whose `/mcp` serves the real catalogue at the intervals `times`.
Router timed_mcp_router(McpServiceTimes times) {
  // The router and the service get the same state. The members of `times` are, in order, the
  // interval between keep-alive lines, the idle time after which a session may go, and the
  // interval between sweeps.
  AppState state = app_state_new(fixture_graphs::bare_session(), "small.trn");
  return build_router(
      state,
      {{kMcpRoute, mcp_service_with_factory(
                       state, [](const AppState& kept) { return mcp_tool_router(kept); }, times)}});
}

}  // namespace mcp_service_test

using namespace mcp_service_test;

TEST(McpService, AFastCallSentSecondAnswersWhileASlowCallOfTheSameSessionWaits) {
  // The handlers below use these locals by reference from the server's threads. They are declared
  // before `serving`, so they are destroyed after it.
  std::promise<void> slow_started;
  std::promise<void> fast_answered;
  std::shared_future<void> released = fast_answered.get_future().share();
  std::thread slow_worker;
  // Guards `slow_worker`, which a server thread assigns and the test thread joins. The slow reply
  // can arrive before the assignment is finished, and the lock makes the join wait for it.
  std::mutex worker_lock;

  AppState state = app_state_new(fixture_graphs::bare_session(), "small.trn");
  auto factory =
      [&](const AppState& kept) -> std::expected<std::shared_ptr<McpToolServer>, McpError> {
    auto server = std::make_shared<McpToolServer>();
    server->state = kept;
    server->routes.emplace(
        "slow", test_route("slow", [&](const auto&, const ToolCall&, ToolDone done) {
          std::lock_guard lock(worker_lock);
          // A promise can be set only once, so the slow tool may be called only once in this test.
          slow_started.set_value();
          // The waiting is done on a thread of its own, so the handler returns at once and does
          // not hold the server thread that called it.
          slow_worker = std::thread([released, done = std::move(done)] {
            // This is ready only after the fast reply has been read. If calls of one session were
            // queued, the fast call would stay behind this one, the wait would run out after 20
            // seconds and the text would show it.
            const bool released_in_time =
                released.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            done(mcp_text_result(json::Value(released_in_time ? "slow" : "slow gave up waiting")));
          });
        }));
    server->routes.emplace("fast",
                           test_route("fast", [](const auto&, const ToolCall&, ToolDone done) {
                             done(mcp_text_result(json::Value("fast")));
                           }));
    return server;
  };
  Router router = build_router(state, {{kMcpRoute, mcp_service_with_factory(state, factory)}});
  ServingServer serving(std::move(router));
  const std::uint16_t port = serving.port();

  Client opener(port);
  ASSERT_TRUE(opener.post(port, kInitialize));
  const std::string session = session_id_of(opener.read_all());
  ASSERT_EQ(session.size(), 32u);

  Client slow(port);
  ASSERT_TRUE(slow.post(port, call_body(1, "slow"), session));
  // The slow call runs before the fast call is sent.
  ASSERT_EQ(slow_started.get_future().wait_for(std::chrono::seconds(20)),
            std::future_status::ready);

  Client fast(port);
  ASSERT_TRUE(fast.post(port, call_body(2, "fast"), session));
  const std::string fast_reply = fast.read_all();
  EXPECT_NE(fast_reply.find(R"("id":2,"result":{"content":[{"type":"text","text":"\"fast\""}])"),
            std::string::npos)
      << fast_reply;
  // Releases the slow call. Doing this before the fast reply is read would let the test pass even
  // if the calls ran one after the other.
  fast_answered.set_value();

  const std::string slow_reply = slow.read_all();
  EXPECT_NE(slow_reply.find(R"("text":"\"slow\"")"), std::string::npos) << slow_reply;
  {
    std::lock_guard lock(worker_lock);
    // A thread that is still joinable when destroyed ends the program, so it is joined here. The
    // check covers a handler that never started it.
    if (slow_worker.joinable()) slow_worker.join();
  }
  EXPECT_TRUE(serving.stop());
}

TEST(McpService, ShutdownEndsAnOpenStandaloneStream) {
  ServingServer serving;
  const std::uint16_t port = serving.port();
  Client opener(port);
  ASSERT_TRUE(opener.post(port, kInitialize));
  const std::string session = session_id_of(opener.read_all());
  ASSERT_FALSE(session.empty());

  Client stream(port);
  ASSERT_TRUE(stream.get(port, session));
  // Waiting for the first line of the stream makes sure that it is open on the server before
  // shutdown begins.
  ASSERT_NE(stream.read_until("retry: 3000").find("text/event-stream"), std::string::npos);

  // Serving returns although the stream was open, and the stream has ended.
  EXPECT_TRUE(serving.stop());
  stream.read_all();
  SUCCEED();
}

TEST(McpService, ASecondStandaloneStreamOfOneSessionIsRefused) {
  ServingServer serving;
  const std::uint16_t port = serving.port();
  Client opener(port);
  ASSERT_TRUE(opener.post(port, kInitialize));
  const std::string session = session_id_of(opener.read_all());

  Client first(port);
  ASSERT_TRUE(first.get(port, session));
  // The first stream must be known to be open before the second request goes out, or the server
  // could see the two in either order. `first` also stays in scope, so its connection is still
  // held when the second is refused.
  ASSERT_NE(first.read_until("retry: 3000").find("HTTP/1.1 200"), std::string::npos);
  Client second(port);
  ASSERT_TRUE(second.get(port, session));
  EXPECT_TRUE(second.read_all().starts_with("HTTP/1.1 409 Conflict\r\n"));
}

TEST(McpService, AStreamWhoseClientLeftMakesRoomForItsReconnection) {
  // No comment line is due while the test runs: only the client's leaving can end the stream.
  Router router = timed_mcp_router(
      McpServiceTimes{std::chrono::hours(1), std::chrono::minutes(5), std::chrono::seconds(30)});
  ServingServer serving(std::move(router));
  const std::uint16_t port = serving.port();
  Client opener(port);
  ASSERT_TRUE(opener.post(port, kInitialize));
  const std::string session = session_id_of(opener.read_all());
  {
    // The inner block is how the client leaves: its destructor closes the socket at the closing
    // brace.
    Client left(port);
    ASSERT_TRUE(left.get(port, session));
    ASSERT_NE(left.read_until("retry: 3000").find("HTTP/1.1 200"), std::string::npos);
  }
  // The server learns of the close on its own time; the reconnection is refused (409) until then.
  std::string status;
  // Tries up to 300 times with 100 ms between them, about 30 seconds of pauses, and makes the
  // first try at once.
  for (int attempt = 0; attempt < 300 && status != "HTTP/1.1 200"; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Client again(port);
    ASSERT_TRUE(again.get(port, session));
    // Twelve characters cover the version and the status code, so "HTTP/1.1 409 Conflict" becomes
    // "HTTP/1.1 409".
    status = again.read_until("\r\n").substr(0, 12);
  }
  EXPECT_EQ(status, "HTTP/1.1 200");
  EXPECT_TRUE(serving.stop());
}

TEST(McpService, ACatalogueThatCannotBeBuiltFailsThatInitializeAndTheServerGoesOn) {
  AppState state = app_state_new(fixture_graphs::bare_session(), "small.trn");
  auto factory = [](const AppState&) -> std::expected<std::shared_ptr<McpToolServer>, McpError> {
    // The factory's error is not raised while the router is built. It comes back to the client as
    // the answer to `initialize`.
    return std::unexpected(unusable_input_schema(ArgType::SharedSlot, "its root has no \"type\""));
  };
  Router router = build_router(state, {{kMcpRoute, mcp_service_with_factory(state, factory)}});
  ServingServer serving(std::move(router));
  const std::uint16_t port = serving.port();
  // The second round shows that the server still accepts connections after a failure and that the
  // factory's error is reported again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    Client opener(port);
    ASSERT_TRUE(opener.post(port, kInitialize));
    const std::string reply = opener.read_all();
    EXPECT_TRUE(session_id_of(reply).empty());
    // The error arrives as a `data:` line of an event stream, under code -32603 and with the id of
    // the request.
    EXPECT_NE(reply.find(R"(data: {"jsonrpc":"2.0","id":0,"error":{"code":-32603,"message":)"
                         R"("input schema of SharedArgs<SlotArgs> is not usable: its root has no )"
                         R"(\"type\""}})"),
              std::string::npos)
        << reply;
  }
  EXPECT_TRUE(serving.stop());
}

TEST(McpService, OpenStreamsGetACommentLineAtTheKeepAliveInterval) {
  Router router = timed_mcp_router(McpServiceTimes{
      std::chrono::milliseconds(20), std::chrono::minutes(5), std::chrono::seconds(30)});
  ServingServer serving(std::move(router));
  const std::uint16_t port = serving.port();
  Client opener(port);
  ASSERT_TRUE(opener.post(port, kInitialize));
  const std::string session = session_id_of(opener.read_all());
  Client stream(port);
  ASSERT_TRUE(stream.get(port, session));
  // The marker starts with the blank line that ends the `retry` event and then takes in two
  // comment lines, so more than one interval has to pass.
  const std::string& received = stream.read_until("\n\n:\n\n:\n\n");
  // The body starts directly after the headers and its pieces follow one another with nothing
  // between them, so the stream is sent without chunk sizes.
  EXPECT_NE(received.find("\r\n\r\nretry: 3000\n\n:\n\n:\n\n"), std::string::npos) << received;
  EXPECT_TRUE(serving.stop());
}

TEST(McpService, AStandaloneStreamIsNotHeldToTheRequestHeadLimit) {
  Router router = timed_mcp_router(McpServiceTimes{
      std::chrono::milliseconds(100), std::chrono::minutes(5), std::chrono::seconds(30)});
  // Ten lines at 100 ms take about 1000 ms, twice the 500 ms limit set here, so a stream held to
  // that limit would be cut before the last line.
  ServingServer serving(std::move(router), ConnectionLimits{std::chrono::milliseconds(500)});
  const std::uint16_t port = serving.port();
  Client opener(port);
  ASSERT_TRUE(opener.post(port, kInitialize));
  const std::string session = session_id_of(opener.read_all());
  Client stream(port);
  ASSERT_TRUE(stream.get(port, session));
  // Ten comment lines, 100 ms apart: the stream stays open well past the head limit.
  std::string comments = "retry: 3000\n\n";
  for (int i = 0; i < 10; ++i) comments += ":\n\n";
  EXPECT_NE(stream.read_until(comments).find(comments), std::string::npos);
  EXPECT_TRUE(serving.stop());
}

TEST(McpService, DropsIdleSessionsWithoutOpenStreamsOnly) {
  // Sessions may go after one idle second and a sweep runs every 10 ms, so a drop soon follows the
  // limit.
  Router router = timed_mcp_router(McpServiceTimes{
      std::chrono::seconds(15), std::chrono::seconds(1), std::chrono::milliseconds(10)});
  ServingServer serving(std::move(router));
  const std::uint16_t port = serving.port();
  // The opener's connection closes when the lambda returns, so the session has to outlive the
  // connection that made it.
  auto open_session = [&] {
    Client opener(port);
    EXPECT_TRUE(opener.post(port, kInitialize));
    return session_id_of(opener.read_all());
  };
  auto ping_status = [&](const std::string& session) {
    Client pinger(port);
    EXPECT_TRUE(pinger.post(port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", session));
    return pinger.read_all().substr(0, 12);
  };
  const std::string watched = open_session();
  Client stream(port);
  ASSERT_TRUE(stream.get(port, watched));
  // The stream has to be open before time passes, because it is what keeps `watched` from counting
  // as idle.
  ASSERT_NE(stream.read_until("retry: 3000").find("retry: 3000"), std::string::npos);
  const std::string idle = open_session();
  // The idle session goes at a sweep once a second has passed since its last request (each probe
  // is a request, so probes are further apart than that); the watched one, whose stream is open,
  // stays.
  std::string status;
  // Each probe restarts the idle time, so the pause of 1500 ms must stay longer than the limit of
  // one second. With shorter pauses the probes themselves would keep the session alive.
  for (int attempt = 0; attempt < 5 && status != "HTTP/1.1 404"; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    status = ping_status(idle);
  }
  EXPECT_EQ(status, "HTTP/1.1 404");
  // By now `watched` has had no request for at least 1.5 seconds, longer than the limit, so only
  // its open stream explains why it is still served.
  EXPECT_EQ(ping_status(watched), "HTTP/1.1 200");
  EXPECT_TRUE(serving.stop());
}

}  // namespace tarnel::server
