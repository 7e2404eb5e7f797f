// Frames written through the frame-limited transport with their payload named reach a real
// WebSocket client on 127.0.0.1 byte for byte, in order, with the client's ping answered between
// frames and not inside one; frames not named pass through as before.
#include "visual-cli/ws/frame_limited_stream.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

namespace tarnel::server {
namespace gathered_write_test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

std::string pattern(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

struct Client {
  std::vector<std::string> messages;
  int pongs = 0;
  std::string failure;
};

// Connects, sends a ping at once, reads `count` binary messages and closes.
void run_client(unsigned short port, std::size_t count, Client& client) {
  try {
    net::io_context context;
    websocket::stream<beast::tcp_stream> ws(context);
    ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    ws.handshake("127.0.0.1", "/ws");
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) ++client.pongs;
    });
    ws.ping("p");
    for (std::size_t i = 0; i < count; ++i) {
      beast::flat_buffer buffer;
      ws.read(buffer);
      if (!ws.got_binary()) client.failure = "a text message";
      client.messages.push_back(beast::buffers_to_string(buffer.data()));
    }
    ws.close(websocket::close_code::normal);
  } catch (const std::exception& error) {
    client.failure = error.what();
  }
}

TEST(GatheredFrameWrite, NamedFramesArriveWholeAndInOrderWithThePingAnsweredBetweenFrames) {
  // Large frames of many slices, a small one, and one that is not named.
  const std::vector<std::string> payloads = {pattern(3 * 1024 * 1024 + 17, 1), pattern(100, 2),
                                             pattern(200 * 1024, 3), pattern(65536, 4),
                                             pattern(1024 * 1024, 5)};
  const std::vector<bool> named = {true, true, false, true, true};

  net::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  Client client;
  std::thread client_thread(run_client, acceptor.local_endpoint().port(), payloads.size(),
                            std::ref(client));

  websocket::stream<FrameLimitedStream> ws(
      FrameLimitedStream(beast::tcp_stream(acceptor.accept())));
  ws.binary(true);
  ws.auto_fragment(false);
  // The client closes once it has read the last frame, and a pong still on its way then is
  // discarded: the last frame waits until the ping has been read, so that its pong goes out
  // before that frame.
  bool ping_read = false;
  ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::ping) ping_read = true;
  });
  std::size_t written = 0;
  std::function<void()> write_next = [&] {
    if (written == payloads.size()) return;
    if (written + 1 == payloads.size() && !ping_read) {
      net::post(context, write_next);
      return;
    }
    const std::string& payload = payloads[written];
    if (named[written]) ws.next_layer().gather_frame(payload.data(), payload.size());
    ws.async_write(net::buffer(payload), [&](beast::error_code ec, std::size_t bytes) {
      ASSERT_FALSE(ec) << ec.message();
      EXPECT_EQ(bytes, payloads[written].size());
      ++written;
      write_next();
    });
  };
  // Reads run beside the writes, as in a session: the ping is read (and its pong written by the
  // WebSocket layer) while a frame is being written.
  beast::flat_buffer read_buffer;
  beast::error_code read_end;
  std::function<void()> read_next = [&] {
    ws.async_read(read_buffer, [&](beast::error_code ec, std::size_t) {
      if (ec) {
        read_end = ec;
        return;
      }
      read_buffer.consume(read_buffer.size());
      read_next();
    });
  };
  ws.async_accept([&](beast::error_code ec) {
    ASSERT_FALSE(ec) << ec.message();
    read_next();
    write_next();
  });
  context.run();
  client_thread.join();

  EXPECT_EQ(client.failure, "");
  EXPECT_EQ(written, payloads.size());
  EXPECT_EQ(read_end, websocket::error::closed);
  EXPECT_EQ(client.pongs, 1);
  ASSERT_EQ(client.messages.size(), payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_TRUE(client.messages[i] == payloads[i]) << i;
  }
}

}  // namespace
}  // namespace gathered_write_test
}  // namespace tarnel::server
