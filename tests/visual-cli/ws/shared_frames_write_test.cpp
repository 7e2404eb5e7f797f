// The frames of one shared group written through the frame-limited transport to several real
// WebSocket clients on 127.0.0.1 at once: every client that reads to the end gets every frame byte
// for byte and in order, a client reading slowly through a small receive buffer (so that the
// server's writes stop part way and resume) included, each client's ping is answered between
// frames, and a client that drops its connection part way ends only its own socket's writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include "visual-cli/ws/frame_limited_stream.h"
#include "visual-core/protocol/frame.h"

namespace tarnel::server {
namespace shared_frames_write_test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

visual::Frame pattern(std::size_t size, std::uint32_t seed) {
  visual::Frame out(size);
  std::uint32_t x = seed;
  for (std::uint8_t& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

enum class Reader { Steady, Slow, Dropping };

struct Client {
  Reader kind = Reader::Steady;
  std::vector<std::string> messages;
  int pongs = 0;
  std::string failure;
};

// Connects (a slow or dropping client with a small receive buffer), pings, then reads `count`
// binary messages and closes; a slow client pauses before each message, a dropping one closes its
// socket without a Close right after the first message.
void run_client(unsigned short port, std::size_t count, Client& client) {
  try {
    net::io_context context;
    websocket::stream<beast::tcp_stream> ws(context);
    tcp::socket& socket = ws.next_layer().socket();
    socket.open(tcp::v4());
    if (client.kind != Reader::Steady)
      socket.set_option(net::socket_base::receive_buffer_size(4096));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    ws.handshake("127.0.0.1", "/ws");
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) ++client.pongs;
    });
    ws.ping("p");
    for (std::size_t i = 0; i < count; ++i) {
      if (client.kind == Reader::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      beast::flat_buffer buffer;
      ws.read(buffer);
      if (!ws.got_binary()) client.failure = "a text message";
      client.messages.push_back(beast::buffers_to_string(buffer.data()));
      if (client.kind == Reader::Dropping) {
        beast::error_code ignored;
        socket.close(ignored);
        return;
      }
    }
    ws.close(websocket::close_code::normal);
  } catch (const std::exception& error) {
    client.failure = error.what();
  }
}

// One server socket writing every frame of the shared group in order, each named for gathering,
// with a read beside the writes as in a session.
struct ServerSocket : std::enable_shared_from_this<ServerSocket> {
  ServerSocket(tcp::socket socket, std::shared_ptr<const visual::FrameGroup> group)
      : ws(FrameLimitedStream(beast::tcp_stream(std::move(socket)))), frames(std::move(group)) {
    ws.binary(true);
    ws.auto_fragment(false);
  }

  void start() {
    ws.async_accept([self = shared_from_this()](beast::error_code ec) {
      if (ec) {
        self->write_error = ec;
        return;
      }
      self->read_next();
      self->write_next();
    });
  }

  void write_next() {
    if (written == frames->size()) return;
    const visual::Frame& frame = (*frames)[written];
    ws.next_layer().gather_frame(frame.data(), frame.size());
    ws.async_write(net::buffer(frame),
                   [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                     if (ec) {
                       self->write_error = ec;
                       return;
                     }
                     if (bytes != (*self->frames)[self->written].size()) {
                       self->write_error = net::error::message_size;
                       return;
                     }
                     ++self->written;
                     self->write_next();
                   });
  }

  void read_next() {
    ws.async_read(read_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->read_buffer.consume(self->read_buffer.size());
      self->read_next();
    });
  }

  websocket::stream<FrameLimitedStream> ws;
  std::shared_ptr<const visual::FrameGroup> frames;
  beast::flat_buffer read_buffer;
  std::size_t written = 0;
  beast::error_code write_error;
};

TEST(SharedFramesWrite, EveryReaderGetsTheSameBytesWhileOneReadsSlowlyAndOneDrops) {
  // A first frame larger than any socket buffer, small ones, and several more large ones: the
  // dropping client leaves more behind than its socket could ever hold.
  auto group = std::make_shared<visual::FrameGroup>();
  group->push_back(pattern(3 * 1024 * 1024 + 17, 1));
  group->push_back(pattern(100, 2));
  group->push_back(pattern(200 * 1024 + 3, 3));
  for (std::uint32_t seed = 4; seed < 7; ++seed) group->push_back(pattern(3 * 1024 * 1024, seed));
  const std::shared_ptr<const visual::FrameGroup> shared = group;

  std::vector<Client> clients(5);
  clients[1].kind = Reader::Slow;
  clients[3].kind = Reader::Dropping;

  net::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  const unsigned short port = acceptor.local_endpoint().port();
  std::vector<std::shared_ptr<ServerSocket>> sockets;
  std::vector<std::thread> threads;
  for (Client& client : clients) {
    threads.emplace_back(run_client, port, shared->size(), std::ref(client));
    // Accepted in the clients' order, so that each server socket faces its own client.
    auto socket = std::make_shared<ServerSocket>(acceptor.accept(), shared);
    socket->start();
    sockets.push_back(socket);
  }
  context.run();
  for (std::thread& thread : threads) thread.join();

  for (std::size_t c = 0; c < clients.size(); ++c) {
    const Client& client = clients[c];
    EXPECT_EQ(client.failure, "") << c;
    if (client.kind == Reader::Dropping) {
      ASSERT_EQ(client.messages.size(), 1u);
      EXPECT_TRUE(sockets[c]->write_error) << "the dropped socket's writes must end in an error";
      EXPECT_LT(sockets[c]->written, shared->size());
      continue;
    }
    EXPECT_FALSE(sockets[c]->write_error) << c << ": " << sockets[c]->write_error.message();
    EXPECT_EQ(sockets[c]->written, shared->size()) << c;
    EXPECT_EQ(client.pongs, 1) << c;
    ASSERT_EQ(client.messages.size(), shared->size()) << c;
    for (std::size_t i = 0; i < shared->size(); ++i) {
      const visual::Frame& frame = (*shared)[i];
      EXPECT_TRUE(client.messages[i] == std::string(frame.begin(), frame.end())) << c << " " << i;
    }
  }
}

}  // namespace
}  // namespace shared_frames_write_test
}  // namespace tarnel::server
