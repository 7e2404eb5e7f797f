#include "visual-cli/ws/websocket_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/server/fixture_graphs.h"
#include "tests/visual-cli/server/serving_server.h"
#include "tests/visual-cli/ws/ws_test_client.h"
#include "visual-cli/cli/serve_routes.h"
#include "visual-cli/server/router.h"
#include "visual-core/protocol/frame.h"
#include "visual-core/session/session_open.h"

namespace tarnel::server {
namespace websocket_session_test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;

using ws_test_client::attach;
using ws_test_client::Message;
using ws_test_client::read_message;
using ws_test_client::revision_in;
using ws_test_client::Socket;

// Four browsers change the view at once while each relays every publication: each sees every
// revision after its snapshot once and in order, its own changes carrying its request ids. The
// server then stops with the sockets still open.
TEST(WebSocketSessionConcurrency, EverySocketSeesEveryLaterRevisionInOrder) {
  const fixtures::FixtureDir dir;
  const auto root = fixture_graphs::write_small_graph_dir(dir.path() / "small");
  auto session = visual::session_open_path(root.string(), std::nullopt, 30);
  ASSERT_TRUE(session.has_value());
  AppState state = app_state_new(std::move(*session), root.string());
  ServingServer server(build_router(state, cli::serve_routes(state)));
  constexpr int kClients = 4;
  constexpr int kChangesEach = 10;
  constexpr std::uint64_t kFinal = kClients * kChangesEach;

  std::vector<std::vector<std::uint64_t>> seen(kClients);
  std::vector<std::uint64_t> snapshots(kClients);
  std::vector<int> own(kClients, 0);
  // The context outlives the sockets on it.
  net::io_context context;
  std::vector<std::unique_ptr<Socket>> sockets;
  for (int c = 0; c < kClients; ++c) sockets.push_back(attach(context, server.port()));
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      Socket& ws = *sockets[c];
      ASSERT_EQ(read_message(ws).type, 4u);
      ASSERT_EQ(read_message(ws).type, 1u);
      const Message view = read_message(ws);
      ASSERT_EQ(view.type, 18u);
      snapshots[c] = revision_in(view.json);
      // A change prepared while another committed is refused with a conflict, to the asker
      // alone; it is sent again until it is accepted.
      for (int i = 0, attempt = 0; i < kChangesEach; ++attempt) {
        const std::string id = "c" + std::to_string(c) + "-" + std::to_string(attempt);
        ws.write(net::buffer(std::string("{\"type\":\"presentation\",\"label_density\":") +
                             (i % 2 == 0 ? "0.25" : "0.75") + ",\"request_id\":\"" + id + "\"}"));
        const std::string tag = "\"request_id\":\"" + id + "\"";
        for (;;) {
          const Message message = read_message(ws);
          if (message.type == 5u) {
            ASSERT_NE(message.json.find("\"code\":\"revision-conflict\""), std::string::npos);
            ASSERT_NE(message.json.find(tag), std::string::npos) << message.json;
            break;
          }
          ASSERT_EQ(message.type, 18u) << message.json;
          seen[c].push_back(revision_in(message.json));
          if (message.json.find(tag) != std::string::npos) {
            ++own[c];
            ++i;
            break;
          }
        }
      }
      while (seen[c].empty() || seen[c].back() < kFinal) {
        const Message message = read_message(ws);
        ASSERT_EQ(message.type, 18u);
        seen[c].push_back(revision_in(message.json));
      }
    });
  }
  for (std::thread& client : clients) client.join();
  for (int c = 0; c < kClients; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(own[c], kChangesEach);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t r = snapshots[c] + 1; r <= kFinal; ++r) expected.push_back(r);
    EXPECT_EQ(seen[c], expected);
  }
  // Open sockets do not hold the server: it drains them and returns.
  EXPECT_TRUE(server.stop());
  for (auto& ws : sockets) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws->read(buffer, ec);
    EXPECT_TRUE(ec) << "the drained socket is closed";
  }
}

}  // namespace
}  // namespace websocket_session_test
}  // namespace tarnel::server
