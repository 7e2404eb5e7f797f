#pragma once
// A browser's side of the live socket in tests: attach to a real server on 127.0.0.1 and read
// whole protocol messages.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "visual-core/protocol/frame.h"

namespace tarnel::server::ws_test_client {

using Socket = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

struct Message {
  std::uint32_t type = 0;
  // The first frame's JSON, and every frame's bytes one after the other.
  std::string json;
  std::string bytes;
};

// The next whole protocol message; `slow` waits a while before each frame.
inline Message read_message(Socket& ws, bool slow = false) {
  Message message;
  for (bool first = true;; first = false) {
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    const auto* data = static_cast<const std::uint8_t*>(buffer.data().data());
    const visual::FrameHeader header = visual::frame_header({data, buffer.size()});
    if (first) {
      message.type = header.message_type;
      message.json.assign(reinterpret_cast<const char*>(data) + visual::kHeaderBytes,
                          header.payload_length);
    }
    message.bytes.append(reinterpret_cast<const char*>(data), buffer.size());
    if (header.flags & visual::kFlagTerminal) return message;
  }
}

// The "revision" of a message's JSON.
inline std::uint64_t revision_in(const std::string& json) {
  const auto at = json.find("\"revision\":\"") + 12;
  return std::stoull(json.substr(at));
}

// A socket attached to the server's "/ws"; `small_buffer` gives it a 4 KiB receive buffer.
inline std::unique_ptr<Socket> attach(boost::asio::io_context& context, std::uint16_t port,
                                      bool small_buffer = false) {
  namespace net = boost::asio;
  auto ws = std::make_unique<Socket>(context);
  net::ip::tcp::socket& socket = ws->next_layer();
  socket.open(net::ip::tcp::v4());
  if (small_buffer) socket.set_option(net::socket_base::receive_buffer_size(4096));
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  ws->handshake("127.0.0.1:" + std::to_string(port), "/ws");
  return ws;
}

}  // namespace tarnel::server::ws_test_client
