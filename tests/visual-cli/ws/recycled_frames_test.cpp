// Large frames on a real server whose sockets hand their written snapshots back to the buffers the
// next records are written into: several browsers attach to a view whose record is over a
// megabyte, one reading slowly through a small receive buffer and one closing part way through an
// update, and every browser that reads on gets every later update whole, in revision order and
// byte for byte the same as every other.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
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
#include "visual-core/protocol/frame_sink.h"
#include "visual-core/session/session_open.h"

namespace tarnel::server {
namespace recycled_frames_test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;

using ws_test_client::attach;
using ws_test_client::Message;
using ws_test_client::read_message;
using ws_test_client::revision_in;
using ws_test_client::Socket;

constexpr std::uint32_t kSharedUpdate = 18;

// The sync: session info, meta graph, then the view's SHARED_UPDATE.
Message read_sync(Socket& ws) {
  EXPECT_EQ(read_message(ws).type, 4u);
  EXPECT_EQ(read_message(ws).type, 1u);
  Message view = read_message(ws);
  EXPECT_EQ(view.type, kSharedUpdate);
  return view;
}

// Empties the kept buffers: each large sink takes one or lets one go.
void drain_kept_buffers() {
  for (std::size_t i = 0; i <= visual::kKeptFrameCount; ++i) {
    visual::FrameSink sink(visual::MessageType::SharedUpdate,
                           std::numeric_limits<std::uint64_t>::max(), 64 * 1024 * 1024);
  }
}

enum class Reader { Steady, Slow, Dropping };

TEST(RecycledFrames, EveryReaderGetsTheSameBytesOfEveryLaterUpdate) {
  constexpr std::uint32_t kPeople = 5000;
  const std::string graph = fixture_graphs::crowd_graph_file(kPeople);
  auto session =
      visual::session_open_bytes(fixtures::byte_span(graph), "crowd.trn", std::nullopt, 30);
  ASSERT_TRUE(session.has_value());
  AppState state = app_state_new(std::move(*session), "crowd.trn");
  ServingServer server(build_router(state, cli::serve_routes(state)));
  net::io_context context;

  // One browser fills the view, so that every record from now on is over the kept size.
  auto driver = attach(context, server.port(), false);
  read_sync(*driver);
  driver->write(net::buffer(std::string(
      R"({"type":"browse-type","node_type":"Person","limit":5000,"request_id":"fill"})")));
  const Message filled = read_message(*driver);
  ASSERT_EQ(filled.type, kSharedUpdate) << filled.json.substr(0, 200);
  ASSERT_GE(filled.bytes.size(), visual::kKeptFrameMin);

  // Browsers attach one after the other: each snapshot is a large frame of the socket's own. The
  // slow browser has only begun reading its own when the changes start: the server is still
  // writing it while their records are written.
  const std::vector<Reader> kinds = {Reader::Steady, Reader::Steady, Reader::Dropping,
                                     Reader::Steady, Reader::Steady, Reader::Slow};
  std::vector<std::unique_ptr<Socket>> sockets;
  std::vector<Message> views(kinds.size());
  for (std::size_t r = 0; r < kinds.size(); ++r) {
    // None kept when the last browser attaches: the buffer the next record lands in is one let go
    // after this point.
    if (kinds[r] == Reader::Slow) drain_kept_buffers();
    sockets.push_back(attach(context, server.port(), kinds[r] != Reader::Steady));
    if (kinds[r] == Reader::Slow) {
      ASSERT_EQ(read_message(*sockets.back()).type, 4u);
    } else {
      views[r] = read_sync(*sockets.back());
      ASSERT_GE(views[r].bytes.size(), visual::kKeptFrameMin);
    }
  }

  constexpr int kChanges = 4;
  std::vector<std::vector<Message>> seen(kinds.size());
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < kinds.size(); ++r) {
    readers.emplace_back([&, r] {
      Socket& ws = *sockets[r];
      if (kinds[r] == Reader::Dropping) {
        // The first frame of the first update, then the connection goes without a Close.
        beast::flat_buffer buffer;
        ws.read(buffer);
        beast::error_code ignored;
        ws.next_layer().close(ignored);
        return;
      }
      const bool slow = kinds[r] == Reader::Slow;
      if (slow) {
        EXPECT_EQ(read_message(ws, true).type, 1u);
        views[r] = read_message(ws, true);
      }
      for (int i = 0; i < kChanges; ++i) seen[r].push_back(read_message(ws, slow));
    });
  }
  // Changes one after the other, each awaited by the browser that asked for it.
  std::vector<Message> sent;
  for (int i = 0; i < kChanges; ++i) {
    const std::string id = "change-" + std::to_string(i);
    driver->write(net::buffer(std::string(R"({"type":"presentation","label_density":)") +
                              (i % 2 == 0 ? "0.25" : "0.75") + R"(,"request_id":")" + id + "\"}"));
    sent.push_back(read_message(*driver));
    ASSERT_EQ(sent.back().type, kSharedUpdate);
    ASSERT_GE(sent.back().bytes.size(), visual::kKeptFrameMin);
    ASSERT_NE(sent.back().json.find("\"request_id\":\"" + id + "\""), std::string::npos);
  }
  for (std::thread& reader : readers) reader.join();

  const std::uint64_t first = revision_in(sent.front().json);
  for (std::size_t r = 0; r < kinds.size(); ++r) {
    SCOPED_TRACE(r);
    if (kinds[r] == Reader::Dropping) continue;
    // Every browser attached at the same revision: their snapshots are the same bytes.
    EXPECT_EQ(revision_in(views[r].json) + 1, first);
    EXPECT_TRUE(views[r].bytes == views.front().bytes);
    ASSERT_EQ(seen[r].size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(revision_in(seen[r][i].json), first + i);
      EXPECT_TRUE(seen[r][i].bytes == sent[i].bytes) << "update " << i;
    }
  }
  EXPECT_TRUE(server.stop());
}

}  // namespace
}  // namespace recycled_frames_test
}  // namespace tarnel::server
