/*
 * Checks the server from the outside, over real loopback sockets: binding, routing, refusals by
 * host and origin, the body limit, shutdown, failing handlers and many clients at once. Most tests
 * start a ServingServer, open raw connections to its port and compare status, body and chosen
 * headers with exact values. Tests that need a handler of their own build a Router, replace one
 * handler in it and only then move it into the server. The expected fallback page is taken from
 * serve_asset, so the suite follows whatever this build embeds.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/visual-cli/server/fixture_graphs.h"
#include "tests/visual-cli/server/raw_http.h"
#include "tests/visual-cli/server/serving_server.h"
#include "visual-cli/assets/serve_asset.h"
#include "visual-cli/server/bind_server.h"
#include "visual-cli/server/route_table.h"
#include "visual-cli/server/router.h"

namespace tarnel::server {
namespace server_test {
namespace {

using raw_http::Connection;
using raw_http::request_text;

// What every path without a route of its own answers: the client's page when this build embeds
// the client, else the explanation of its absence ("no frontend bundle is embedded ...").
const AssetResponse kClient = serve_asset("/");
// Namespace-scope values in one source file are initialised in the order they are declared, so
// kClient has to stay above the values read from it.
const unsigned kClientStatus = kClient.status;
// A page served with 200 carries its body in `bytes`, any other answer in `text`; the status
// decides which of the two is read.
const std::string kClientBody =
    kClient.status == 200
        ? std::string(reinterpret_cast<const char*>(kClient.bytes.data()), kClient.bytes.size())
        : kClient.text;
const std::string kClientType(kClient.content_type);

std::string host(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port); }

TEST(BindServer, BindsTheLoopbackAddressOnAPortTheSystemChose) {
  auto session = fixture_graphs::bare_session();
  ASSERT_NE(session, nullptr);
  // Port 0 leaves the choice to the system, and the chosen port has to show up again in both URLs.
  // The session is passed as a copy of the pointer, so the state can be checked below for holding
  // the very same object.
  auto bound = bind_server(session, 0, "graphs/small.trn");
  ASSERT_TRUE(bound.has_value()) << bound.error().message();
  const std::uint16_t port = bound->port;
  EXPECT_NE(port, 0);
  EXPECT_EQ(bound->url, "http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(bound->mcp, "http://127.0.0.1:" + std::to_string(port) + "/mcp");
  EXPECT_EQ(bound->graph, "graphs/small.trn");
  EXPECT_EQ(bound->pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(bound->state.session, session);
  EXPECT_GE(bound->listener.fd(), 0);

  // Bound and listening before anything serves: a connection is queued.
  Connection queued(port);
  EXPECT_TRUE(queued.connected());
  // Another loopback address of the machine does not reach it.
  Connection other(port, "127.0.0.2");
  EXPECT_FALSE(other.connected());
  // Nor does IPv6's loopback.
  const int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // On a machine without IPv6 the socket cannot be made, and this check is skipped rather than
  // failed.
  if (v6 >= 0) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(port);
    to.sin6_addr = in6addr_loopback;
    EXPECT_NE(::connect(v6, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    ::close(v6);
  }
}

TEST(BindServer, AReusedPortReachesTheCallerAndNoStateIsMade) {
  auto session = fixture_graphs::bare_session();
  ASSERT_NE(session, nullptr);
  // `first` lives to the end of the test, so its listener still holds the port when the second
  // bind asks for it.
  auto first = bind_server(fixture_graphs::bare_session(), 0, "a");
  ASSERT_TRUE(first.has_value());
  // The call gets its own copy of the pointer. A state left behind by the failed bind would keep
  // that copy alive and show up in the use count below.
  auto second = bind_server(session, first->port, "b");
  ASSERT_FALSE(second.has_value());
  // This is the system's own text for EADDRINUSE, passed through unchanged.
  EXPECT_EQ(second.error().message(), "Address already in use");
  // The session handed over was dropped again: nothing holds it but this test.
  EXPECT_EQ(session.use_count(), 1);
}

TEST(ServeBound, ReturnsTheErrorWhenTheListenerCannotBeRegistered) {
  auto bound = bind_server(fixture_graphs::bare_session(), 0, "small.trn");
  ASSERT_TRUE(bound.has_value());
  // No descriptor at all: the runtime's I/O driver refuses it.
  bound->listener = ListeningSocket(-1);
  auto runtime = runtime_new(RuntimeOptions{1});
  ASSERT_TRUE(runtime.has_value());
  // Nothing ever fires this signal, so the return has to come from the failed registration and not
  // from a shutdown.
  const auto served = serve_bound(**runtime, std::move(*bound), {}, ShutdownSignal());
  ASSERT_FALSE(served.has_value());
  EXPECT_FALSE(served.error().message().empty());
}

// One request on a connection of its own, with the answer it must get.
struct ExchangeCase {
  const char* name;
  std::string request;
  unsigned status;
  std::string body;
  // Only the headers listed are compared; others in the reply are ignored. Names are given in
  // lower case.
  std::vector<std::pair<std::string, std::string>> headers;
  // Whether the server must end the connection after this answer; if not, the connection has to
  // take another request.
  bool closes = false;
  // Set for a HEAD request, whose answer may announce a content-length although no body follows;
  // the reader has to know this to find the end of the reply.
  bool head = false;
};

// Runs the cases one after another, each on a new connection so that one which closes cannot
// disturb the next. A failed ASSERT returns from this helper only: the remaining cases are
// skipped, but the calling test goes on.
void expect_exchanges(std::uint16_t port, const std::vector<ExchangeCase>& cases) {
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection(port);
    ASSERT_TRUE(connection.connected());
    const auto reply = connection.exchange(c.request, c.head);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(reply->header(name), value) << name;
    if (c.closes) {
      EXPECT_TRUE(connection.closed_by_peer());
    } else {
      // Still open: a second request is answered on it.
      const auto next = connection.exchange(request_text("GET", "/api/cypher", {host(port)}));
      ASSERT_TRUE(next.has_value());
      // A GET of a POST route is refused without running a handler, so this follow-up changes
      // nothing on the server. It also shows that the first request was consumed whole: an unread
      // "{}" would stand in front of this one and spoil it.
      EXPECT_EQ(next->status, 405u);
    }
  }
}

// Covers each kind of answer a path can lead to. A known route asked with the wrong method gives
// an empty 405 with its Allow list, an unknown path under /api/ a JSON 404, and a missing file
// such as /x.js a plain text 404. The other unmatched paths here give the client's page, even near
// misses such as /mcp/ and /API/session.
TEST(Serving, EveryPathReachesItsRoute) {
  ServingServer server;
  const std::uint16_t port = server.port();
  const std::string h = host(port);
  const std::string client_length = std::to_string(kClientBody.size());
  expect_exchanges(
      port,
      {
          {"a POST route asked with GET",
           request_text("GET", "/api/cypher", {h}),
           405,
           "",
           {{"allow", "POST"}, {"content-length", "0"}}},
          {"a GET route asked with POST",
           request_text("POST", "/api/export", {h}, "{}"),
           405,
           "",
           {{"allow", "GET,HEAD"}}},
          {"a missing file",
           request_text("GET", "/x.js", {h}),
           404,
           "no embedded asset at /x.js\n",
           {{"content-type", "text/plain; charset=utf-8"}}},
          {"the page",
           request_text("GET", "/", {h}),
           kClientStatus,
           kClientBody,
           {{"content-type", kClientType}, {"content-length", client_length}}},
          {"an unknown api path",
           request_text("GET", "/api/nothing", {h}),
           404,
           R"({"error":"no API route at /api/nothing"})",
           {{"content-type", "application/json"}}},
          {"below the agent endpoint",
           request_text("POST", "/mcp/x", {h}, "{}"),
           kClientStatus,
           kClientBody,
           {}},
          {"the agent endpoint with a slash",
           request_text("GET", "/mcp/", {h}),
           kClientStatus,
           kClientBody,
           {}},
          {"capitals", request_text("GET", "/API/session", {h}), kClientStatus, kClientBody, {}},
          {"HEAD of a GET route",
           request_text("HEAD", "/api/session?x=1", {h}),
           200,
           "",
           {{"content-type", "application/json"}},
           false,
           true},
          {"HTTP/1.0 closes",
           "GET /x.css HTTP/1.0\r\n" + h + "\r\n\r\n",
           404,
           "no embedded asset at /x.css\n",
           {},
           true},
          {"asked to close",
           request_text("GET", "/y.js", {h, "Connection: close"}),
           404,
           "no embedded asset at /y.js\n",
           {},
           true},
      });
}

TEST(Serving, KeepsAConnectionOpenAcrossRequests) {
  ServingServer server;
  Connection connection(server.port());
  // Three rounds of HEAD and GET put six requests on a single socket.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto head =
        connection.exchange(request_text("HEAD", "/api/meta-graph", {host(server.port())}), true);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->status, kClientStatus);
    // Had the HEAD answer carried a body, this answer would not parse.
    const auto get = connection.exchange(request_text("GET", "/api/cypher", {host(server.port())}));
    ASSERT_TRUE(get.has_value());
    EXPECT_EQ(get->status, 405u);
  }
}

// The order of the checks is what matters here: host first, then origin, then the route and its
// method. A refused GET of /api/cypher therefore shows 403 and not 405. The origin is checked on
// the api, the agent endpoint and the socket handshake, but not on the page itself, which a link
// from another site may open. Each 403 also closes its connection.
TEST(Serving, RefusesForeignHostsAndOriginsBeforeAnythingElse) {
  ServingServer server;
  const std::uint16_t port = server.port();
  const std::string p = std::to_string(port);
  // Both refusal texts name the port actually bound, so they have to be built after the server has
  // started.
  const std::string host_refusal =
      "this server answers only requests addressed to 127.0.0.1:" + p + " or localhost:" + p + "\n";
  const std::string origin_refusal =
      "cross-origin requests are refused; open http://127.0.0.1:" + p + "/ instead\n";
  const std::string upgrade =
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==";
  // With version 8 the handshake passes the origin test and then ends in an ordinary 400 that can
  // be read as a reply. The current version, 13, would switch the connection to WebSocket frames
  // instead.
  const std::string old_upgrade =
      "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 8\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==";
  const std::string own = "Origin: http://127.0.0.1:" + p;
  expect_exchanges(
      port,
      {
          {"another host name",
           request_text("GET", "/", {"Host: evil.example:" + p}),
           403,
           host_refusal,
           {{"content-type", "text/plain; charset=utf-8"}},
           true},
          {"another port",
           request_text("GET", "/api/session", {"Host: 127.0.0.1:" + std::to_string(port + 1)}),
           403,
           host_refusal,
           {},
           true},
          {"the short address form",
           request_text("GET", "/", {"Host: 127.1:" + p}),
           403,
           host_refusal,
           {},
           true},
          {"no host", "GET / HTTP/1.1\r\n\r\n", 403, host_refusal, {}, true},
          {"two hosts",
           request_text("GET", "/", {host(port), host(port)}),
           403,
           host_refusal,
           {},
           true},
          {"a refused POST never reaches the 405",
           request_text("GET", "/api/cypher", {"Host: evil.example:" + p}),
           403,
           host_refusal,
           {},
           true},
          {"the agent endpoint's own refusal",
           request_text("POST", "/mcp", {"Host: evil.example:" + p}, "{}"),
           403,
           "Forbidden: Host header is not allowed",
           {},
           true},
          {"the host in capitals passes",
           request_text("GET", "/x.js", {"Host: LOCALHOST:" + p}),
           404,
           "no embedded asset at /x.js\n",
           {}},
          {"a foreign origin on the api",
           request_text("POST", "/api/reset", {host(port), "Origin: http://evil.example"}, "{}"),
           403,
           origin_refusal,
           {},
           true},
          {"a foreign origin on the agent endpoint",
           request_text("POST", "/mcp", {host(port), "Origin: http://127.0.0.1:1"}, "{}"),
           403,
           origin_refusal,
           {},
           true},
          {"a foreign origin on a socket handshake",
           request_text("GET", "/ws", {host(port), "Origin: null", upgrade}),
           403,
           origin_refusal,
           {},
           true},
          {"no origin passes", request_text("GET", "/api/cypher", {host(port)}), 405, "", {}},
          {"the own origin passes",
           request_text("GET", "/api/cypher", {host(port), own}),
           405,
           "",
           {}},
          // An old protocol version reaches the socket's own checks, past the origin test; a
          // refused upgrade closes its connection.
          {"the own origin on a handshake is not refused",
           request_text("GET", "/ws", {host(port), own, old_upgrade}),
           400,
           "`Sec-WebSocket-Version` header did not include '13'",
           {},
           true},
          {"a foreign origin on the page passes",
           request_text("GET", "/", {host(port), "Origin: http://evil.example"}),
           kClientStatus,
           kClientBody,
           {}},
      });
}

TEST(Serving, RefusesABodyOverSixteenMebibytes) {
  ServingServer server;
  const std::uint16_t port = server.port();
  {
    Connection connection(port);
    // Declares 16777217 bytes, one over the limit, but sends only 4096 of them. The 413 therefore
    // has to come from the declared length, without waiting for the rest.
    const std::string head = "POST /api/reset HTTP/1.1\r\n" + host(port) +
                             "\r\nContent-Length: " + std::to_string(16 * 1024 * 1024 + 1) +
                             "\r\n\r\n";
    const auto reply = connection.exchange(head + std::string(4096, ' '));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 413u);
    EXPECT_EQ(reply->body, "Failed to buffer the request body: length limit exceeded");
    EXPECT_TRUE(connection.closed_by_peer());
  }
  {
    Connection connection(port);
    // 16777216 bytes, the largest body accepted, this time sent in full.
    const auto reply = connection.exchange(
        request_text("POST", "/api/reset", {host(port)}, std::string(16 * 1024 * 1024, ' ')));
    ASSERT_TRUE(reply.has_value());
    // Exactly at the limit the body is taken; the reset without a Content-Type ignores it.
    EXPECT_EQ(reply->status, 200u);
  }
}

// Expect: 100-continue makes a client hold back its body until the server sends an interim 100.
// That answer may only follow a head that passed the checks, so the test tries one head that
// passes and one that does not.
TEST(Serving, TellsAWaitingClientToSendItsBodyOnlyOnceTheHeadPassed) {
  ServingServer server;
  const std::uint16_t port = server.port();
  Connection connection(port);
  const std::string head = "POST /api/reset HTTP/1.1\r\n" + host(port) +
                           "\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
  // Only the head is sent, so the reply read here is the interim one; the final answer comes after
  // the two body bytes below.
  const auto interim = connection.exchange(head);
  ASSERT_TRUE(interim.has_value());
  EXPECT_EQ(interim->status, 100u);
  const auto reply = connection.exchange("{}");
  ASSERT_TRUE(reply.has_value());
  // Without a Content-Type the reset reads no body and resets the view.
  EXPECT_EQ(reply->status, 200u);
  // The reply names the collapse, which shows that the reset handler itself ran and that the 200
  // is not just a generic answer.
  EXPECT_NE(reply->body.find(R"("kind":"collapse")"), std::string::npos) << reply->body;

  Connection refused(port);
  // The first reply on this connection is already the final 403. Had a 100 been sent first, it
  // would be read here instead.
  const auto refusal = refused.exchange(
      "POST /api/reset HTTP/1.1\r\n" + host(port) +
      "\r\nOrigin: http://evil.example\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->status, 403u);
}

// Holds one request open inside a handler while the signal fires, so that an idle and a busy
// connection can be watched through the same shutdown.
TEST(Serving, ShutdownAnswersTheRequestInFlightClosesIdleConnectionsAndReturns) {
  // The handler captures these three by reference and runs on the server's side. They are declared
  // before the server so that they outlive it, and `held` is touched by two threads, hence the
  // mutex.
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Responder> held;
  // The router's routes stand in the order of the route table, so index 1 is /api/session.
  Router router = build_router(app_state_new(fixture_graphs::bare_session(), "small.trn"), {});
  // /api/session answers only when the test says so.
  router.routes[1].handler.answer = [&](const AppState&, HttpRequest, Responder respond) {
    const std::lock_guard lock(mutex);
    // Keeping the Responder lets the handler return without answering; the request stays in flight
    // until someone calls it.
    held = std::move(respond);
    arrived.notify_all();
  };
  ServingServer server(std::move(router));
  const std::uint16_t port = server.port();

  Connection idle(port);
  // A completed exchange makes sure the server has taken this connection and that it now waits
  // between requests, instead of still being queued.
  ASSERT_TRUE(idle.exchange(request_text("GET", "/x.js", {host(port)})).has_value());
  Connection busy(port);
  ASSERT_TRUE(busy.send(request_text("GET", "/api/session", {host(port)})));
  {
    std::unique_lock lock(mutex);
    // The signal must not fire before the request has reached the handler, or `busy` could be
    // closed as just another idle connection. The predicate also covers a handler that ran before
    // this wait began.
    arrived.wait(lock, [&] { return held.has_value(); });
  }
  server.shutdown().fire();
  // The idle connection is closed; no new connection is taken.
  EXPECT_TRUE(idle.closed_by_peer());
  // The request in flight is still answered, then its connection closes.
  std::thread answering([&] {
    // The answer is given from a thread of the test, long after the handler returned.
    HttpResponse response = plain_text_response(200, "late\n");
    (*held)(std::move(response));
  });
  const auto reply = busy.read_reply();
  answering.join();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200u);
  EXPECT_EQ(reply->body, "late\n");
  // The client did not ask for this; the server announces the close because it is shutting down.
  EXPECT_EQ(reply->header("connection"), "close");
  EXPECT_TRUE(busy.closed_by_peer());
  EXPECT_TRUE(server.stop());
  // Once serving has ended the listener is gone too, so a new connection is refused outright.
  Connection after(port);
  EXPECT_FALSE(after.connected());
}

TEST(Serving, AResponderDroppedUnansweredAnswers500) {
  Router router = build_router(app_state_new(fixture_graphs::bare_session(), "small.trn"), {});
  // The Responder is taken by value and left unused, so it is destroyed when the call ends. That
  // destruction without an answer is what has to produce the 500; otherwise the client would wait
  // in vain.
  router.routes[1].handler.answer = [](const AppState&, HttpRequest, Responder) {};
  ServingServer server(std::move(router));
  Connection connection(server.port());
  const auto reply =
      connection.exchange(request_text("GET", "/api/session", {host(server.port())}));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 500u);
  EXPECT_EQ(reply->body, "internal error: the request was dropped unanswered\n");
}

TEST(Serving, AHandlerThatThrowsIsReportedAndTheServerGoesOn) {
  Router router = build_router(app_state_new(fixture_graphs::bare_session(), "small.trn"), {});
  router.routes[1].handler.answer = [](const AppState&, HttpRequest, Responder) {
    throw std::runtime_error("boom");
  };
  // Capturing starts before the server exists, and the inner scope destroys the server before the
  // captured text is read.
  testing::internal::CaptureStderr();
  {
    ServingServer server(std::move(router));
    Connection connection(server.port());
    const auto reply =
        connection.exchange(request_text("GET", "/api/session", {host(server.port())}));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 500u);
    const auto next =
        connection.exchange(request_text("GET", "/api/cypher", {host(server.port())}));
    // The same connection is used again, so a throwing handler costs the client neither the
    // connection nor the server.
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->status, 405u);
  }
  // Compared whole: the failure is reported exactly once, with the exception's text, and the 405
  // after it adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tarnel-visual: internal error: a request handler failed: boom\n");
}

// Sixteen clients send fifty keep-alive requests each, of every kind the server answers without a
// handler; the one-shot signal is fired halfway. Every answer received must fit its request, and
// serving must return.
TEST(ServingStorm, EveryAnswerFitsItsRequestAndServingReturnsAfterTheSignal) {
  ServingServer server;
  const std::uint16_t port = server.port();
  const std::string p = std::to_string(port);
  // `closes` marks the kinds after which the server ends the connection, so that the client knows
  // to open a new one.
  struct Kind {
    std::string request;
    unsigned status;
    std::string body;
    bool head;
    bool closes;
  };
  const std::vector<Kind> kinds = {
      {request_text("GET", "/assets/a.js", {host(port)}), 404,
       "no embedded asset at /assets/a.js\n", false, false},
      {request_text("GET", "/api/cypher", {host(port)}), 405, "", false, false},
      {request_text("HEAD", "/api/session", {host(port)}), kClientStatus, "", true, false},
      {request_text("GET", "/", {"Host: evil.example:" + p}), 403,
       "this server answers only requests addressed to 127.0.0.1:" + p + " or localhost:" + p +
           "\n",
       false, true},
      {request_text("POST", "/api/reset", {host(port), "Origin: https://evil.example"}, "{}"), 403,
       "cross-origin requests are refused; open http://127.0.0.1:" + p + "/ instead\n", false,
       true},
  };
  constexpr int kClients = 16;
  constexpr int kRequests = 50;
  std::atomic<int> answered{0};
  std::atomic<int> misfits{0};
  // Starts at the full count instead of being raised by each thread, so the waiting loop below
  // cannot see zero before the clients have begun.
  std::atomic<int> running{kClients};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Lowers `running` however the thread's function ends, including the early returns. Without
      // it the main thread would spin forever if the clients gave up before half the answers were
      // in.
      struct Done {
        std::atomic<int>& running;
        ~Done() { --running; }
      } done{running};
      auto connection = std::make_unique<Connection>(port);
      for (int i = 0; i < kRequests; ++i) {
        if (!connection->connected()) return;
        // Each client starts at a different kind, so different requests overlap in time: client 3
        // begins with kind 3 and at i = 4 sends (3 + 4) % 5 = kind 2.
        const Kind& kind = kinds[(c + i) % kinds.size()];
        const auto reply = connection->exchange(kind.request, kind.head);
        // After the signal a connection may close before it answers.
        if (!reply) return;
        // Counted rather than asserted inside the thread; the main thread checks the total once
        // the clients have been joined.
        if (reply->status != kind.status || reply->body != kind.body) ++misfits;
        ++answered;
        // After the signal this new connection may be refused, which the check at the top of the
        // loop turns into a normal end.
        if (kind.closes) connection = std::make_unique<Connection>(port);
      }
    });
  }
  // Halfway is 16 * 50 / 2 = 400 answers. The second condition ends the wait if all clients have
  // stopped early, and the last check of the test then fails instead of the test hanging.
  while (answered.load() < kClients * kRequests / 2 && running.load() > 0) {
    std::this_thread::yield();
  }
  server.shutdown().fire();
  // The clients are joined before the counters are judged, so no thread can still change them.
  for (auto& t : clients) t.join();
  EXPECT_TRUE(server.stop());
  EXPECT_EQ(misfits.load(), 0);
  // Requests cut off by the shutdown are allowed, so only the 400 answers that came before the
  // signal can be demanded.
  EXPECT_GE(answered.load(), kClients * kRequests / 2);
}

}  // namespace
}  // namespace server_test
}  // namespace tarnel::server
